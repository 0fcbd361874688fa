#pragma once

#include "board/ConnectionLimits.h"
#include "board/HttpHead.h"
#include "board/PeerTally.h"
#include "board/RefusalTally.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTimer>

#include <deque>
#include <memory>
#include <vector>

class QSocketNotifier;

// The board's listening socket: every connection reads its request head
// (HttpConnection). Until its first byte a connection is only its descriptor
// and a notifier, so that idle ones cost next to nothing. Every socket it
// accepted counts until it is gone, also once it has become an event
// connection, so that the board never holds more descriptors than the limit.
// When all are taken, or the newcomer's address holds its half, the
// newcomer takes the place of the oldest connection that has not sent a
// whole head (of that address, in the second case); with none such it is
// closed as it comes. So a client that keeps connections open without a
// word cannot lock out one that asks.
namespace ardenza::board {

class HttpConnection;

class HttpListener : public QTcpServer {
    Q_OBJECT
public:
    // With halves, an address holds at most half of the connections.
    HttpListener(const ConnectionLimits& limits, bool halvesPerAddress, QObject* parent = nullptr);
    ~HttpListener() override;

    int connectionCount() const { return tally_->total; }

signals:
    void headRead(HttpConnection* connection, const HttpHead& head);
    void refused(Refusal refusal);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    // Accepted, nothing read yet; in the order they came, which is their deadlines' order.
    struct Quiet {
        qintptr descriptor;
        QSocketNotifier* notifier;
        QDeadlineTimer headDeadline;
        QByteArray peer;
    };
    // Reading its head.
    struct Reading {
        HttpConnection* connection;
        QDeadlineTimer headDeadline;
        QByteArray peer;
    };
    void spoke(qintptr descriptor);
    void expireQuiet();
    void armQuietDeadline();
    void closeQuiet(std::deque<Quiet>::iterator quiet);
    // Of the peer's, or of all with none: false when every connection has sent its head.
    bool closeOldestHeadless(const QByteArray* peer);
    void forget(HttpConnection* connection);

    ConnectionLimits limits_;
    bool halves_;
    std::deque<Quiet> quiet_;
    std::vector<Reading> reading_;
    QTimer quietDeadline_;
    std::shared_ptr<PeerTally> tally_ = std::make_shared<PeerTally>(); // shared with the sockets' counters
};

} // namespace ardenza::board
