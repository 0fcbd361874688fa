/*
 * Keeps each accepted connection as a bare descriptor with a read notifier in quiet_ until its
 * first byte, then as an HttpConnection in reading_ until its head is read, it is refused or it is
 * destroyed. Quiet connections are added to and removed from tally_ here, and a kept socket goes
 * to a SocketCounter that shares tally_. One timer serves all of quiet_ and is armed for its
 * front, since entries join in deadline order.
 */
#include "board/HttpListener.h"

#include "board/HttpConnection.h"

#include <QSocketNotifier>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>

#include <cerrno>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ardenza::board {
HttpListener::HttpListener(const ConnectionLimits& limits, bool halvesPerAddress, QObject* parent)
    : QTcpServer(parent), limits_(limits), halves_(halvesPerAddress)
{
    // The kernel holds as many newcomers as the board keeps, so that a flood
    // of them meets the board's own choice instead of dropped handshakes.
    setListenBacklogSize(std::max(listenBacklogSize(), limits_.maxConnections));
    quietDeadline_.setSingleShot(true);
    connect(&quietDeadline_, &QTimer::timeout, this, &HttpListener::expireQuiet);
}

// Quiet descriptors belong to no socket, so only this closes them; their notifiers are children
// and go with the listener.
HttpListener::~HttpListener()
{
    for (const Quiet& quiet : quiet_)
        ::close(int(quiet.descriptor));
}

void HttpListener::incomingConnection(qintptr descriptor)
{
    const QByteArray peer = peerOf(descriptor);
    // For example, maxConnections 10 gives a share of 5. With halves, an address already holding 5
    // can only displace one of its own headless connections, even when fewer than 10 are open.
    const int share = std::max(1, limits_.maxConnections / 2);
    const bool placed = halves_ && tally_->of(peer) >= share
                            ? closeOldestHeadless(&peer)
                            : tally_->total < limits_.maxConnections || closeOldestHeadless(nullptr);
    if (!placed) {
        ::close(int(descriptor));
        emit refused(Refusal::TooManyConnections);
        return;
    }
    // The deadline starts at accept and is handed on to the HttpConnection, so time spent quiet
    // counts against the head's time.
    auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, descriptor] { spoke(descriptor); });
    quiet_.push_back({descriptor, notifier, QDeadlineTimer(limits_.headTimeoutMs), peer});
    tally_->add(peer);
    armQuietDeadline();
}

void HttpListener::spoke(qintptr descriptor)
{
    char first = 0;
    // Peeks one byte without taking it, so the socket still reads it. A result of 0 means the peer
    // closed; a would-block or an interrupt means a spurious wake, and the connection stays quiet.
    const ssize_t peeked = ::recv(int(descriptor), &first, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    const auto quiet = std::find_if(quiet_.begin(), quiet_.end(),
                                    [descriptor](const Quiet& q) { return q.descriptor == descriptor; });
    const QDeadlineTimer headDeadline = quiet->headDeadline;
    const QByteArray peer = quiet->peer;
    // Off before the socket's own notifier takes the descriptor; gone once its signal is over.
    quiet->notifier->setEnabled(false);
    quiet->notifier->deleteLater();
    quiet_.erase(quiet);
    // It leaves the tally here on every path; a kept socket is counted again by the SocketCounter
    // below.
    tally_->remove(peer);
    armQuietDeadline();
    if (peeked <= 0) {
        // It left, or failed, without a word: nothing to read, nobody to answer.
        ::close(int(descriptor));
        return;
    }
    auto* socket = new QTcpSocket;
    // The socket never took the descriptor, so it is closed by hand.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    new SocketCounter(socket, tally_, peer);
    auto* connection = new HttpConnection(socket, limits_, headDeadline, this);
    reading_.push_back({connection, headDeadline, peer});
    // Each way out removes the connection from reading_. The destroyed signal covers one that ends
    // without either signal, and forget ignores one already gone.
    connect(connection, &HttpConnection::headRead, this, [this, connection](const HttpHead& head) {
        forget(connection);
        emit headRead(connection, head);
    });
    connect(connection, &HttpConnection::refused, this, [this, connection](Refusal refusal) {
        forget(connection);
        emit refused(refusal);
    });
    connect(connection, &QObject::destroyed, this, [this, connection] { forget(connection); });
}

void HttpListener::expireQuiet()
{
    while (!quiet_.empty() && quiet_.front().headDeadline.hasExpired()) {
        closeQuiet(quiet_.begin());
        emit refused(Refusal::Idle);
    }
    armQuietDeadline();
}

void HttpListener::armQuietDeadline()
{
    // Rounded up so the timer does not fire before the deadline has passed, which would expire
    // nothing and rearm.
    if (quiet_.empty())
        quietDeadline_.stop();
    else
        quietDeadline_.start(std::chrono::ceil<std::chrono::milliseconds>(
            quiet_.front().headDeadline.remainingTimeAsDuration()));
}

void HttpListener::closeQuiet(std::deque<Quiet>::iterator quiet)
{
    // The notifier is gone before its descriptor is closed, so it never watches a closed or reused
    // number.
    delete quiet->notifier;
    ::close(int(quiet->descriptor));
    tally_->remove(quiet->peer);
    quiet_.erase(quiet);
}

bool HttpListener::closeOldestHeadless(const QByteArray* peer)
{
    // One whose bytes wait in the kernel is sending now, and is read next.
    const auto idle = [peer](qintptr descriptor, const QByteArray& itsPeer) {
        // Bytes waiting in the kernel mean the client is sending; a failing ioctl also counts as
        // not idle.
        int waiting = 0;
        return (!peer || itsPeer == *peer) && ::ioctl(int(descriptor), FIONREAD, &waiting) == 0 &&
               waiting == 0;
    };
    // The deadlines are their starts' order.
    const auto quiet = std::find_if(quiet_.begin(), quiet_.end(),
                                    [&idle](const Quiet& q) { return idle(q.descriptor, q.peer); });
    // reading_ is in first-byte order rather than deadline order, so the earliest deadline is
    // searched for. Unread bytes in Qt's buffer also rule a connection out.
    auto reading = reading_.end();
    for (auto r = reading_.begin(); r != reading_.end(); ++r)
        if ((reading == reading_.end() || r->headDeadline < reading->headDeadline) &&
            r->connection->bytesUnread() == 0 && idle(r->connection->descriptor(), r->peer))
            reading = r;
    // On equal deadlines the reading connection goes.
    const bool quietIsOlder =
        quiet != quiet_.end() && (reading == reading_.end() || quiet->headDeadline < reading->headDeadline);
    if (quietIsOlder) {
        closeQuiet(quiet);
        armQuietDeadline();
    } else if (reading != reading_.end()) {
        // Not within any signal of its: it goes at once, and its socket with it.
        delete reading->connection;
    } else {
        return false;
    }
    emit refused(Refusal::Displaced);
    return true;
}

void HttpListener::forget(HttpConnection* connection)
{
    const auto found = std::find_if(reading_.begin(), reading_.end(),
                                    [connection](const Reading& r) { return r.connection == connection; });
    if (found != reading_.end())
        reading_.erase(found);
}

} // namespace ardenza::board
