#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>

#include <memory>

// The board's sockets, counted in all and per peer address, so that no one
// address holds more than its share of a cap. A socket is counted from its
// accept until its last owner lets it go.
namespace ardenza::board {

struct PeerTally {
    int total = 0;
    QHash<QByteArray, int> perPeer;

    void add(const QByteArray& peer);
    void remove(const QByteArray& peer);
    int of(const QByteArray& peer) const { return perPeer.value(peer); }
};

// A child of a socket, counting it as long as it lives, whoever holds it.
class SocketCounter : public QObject {
public:
    SocketCounter(QObject* socket, std::shared_ptr<PeerTally> tally, QByteArray peer);
    ~SocketCounter() override;

private:
    std::shared_ptr<PeerTally> tally_;
    QByteArray peer_;
};

// The address a connected descriptor's peer has, as a key; empty when it has none.
QByteArray peerOf(qintptr descriptor);

} // namespace ardenza::board
