/*
 * Counts live sockets, in all and per peer-address key. A SocketCounter is a child of its socket:
 * it adds to the shared tally when made and removes when destroyed, so the count follows the
 * socket's lifetime. peerOf builds the key from a descriptor's peer address.
 */
#include "board/PeerTally.h"

#include <QHostAddress>

#include <sys/socket.h>

namespace ardenza::board {

void PeerTally::add(const QByteArray& peer)
{
    ++total;
    ++perPeer[peer];
}

void PeerTally::remove(const QByteArray& peer)
{
    --total;
    // A peer whose count reaches zero is dropped, so perPeer holds only peers with sockets and
    // of() gives 0 for the rest.
    if (--perPeer[peer] <= 0)
        perPeer.remove(peer);
}

SocketCounter::SocketCounter(QObject* socket, std::shared_ptr<PeerTally> tally, QByteArray peer)
    : QObject(socket), tally_(std::move(tally)), peer_(std::move(peer))
{
    tally_->add(peer_);
}

SocketCounter::~SocketCounter()
{
    tally_->remove(peer_);
}

QByteArray peerOf(qintptr descriptor)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return {};
    QHostAddress host(reinterpret_cast<const sockaddr*>(&address));
    // An IPv4 peer of a dual-stack socket is the same peer as over IPv4.
    bool isV4 = false;
    const quint32 v4 = host.toIPv4Address(&isV4);
    // An IPv4-mapped IPv6 peer (::ffff:a.b.c.d) is keyed by its plain IPv4 text, so both kinds of
    // socket share one key.
    return (isV4 ? QHostAddress(v4) : host).toString().toLatin1();
}

} // namespace ardenza::board
