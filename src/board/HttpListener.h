#pragma once

#include "board/ConnectionLimits.h"
#include "board/HttpHead.h"
#include "board/RefusalTally.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTimer>

#include <deque>
#include <memory>

class QSocketNotifier;

// The board's listening socket: a connection beyond the limit is closed as
// it comes, every other one reads its request head (HttpConnection). Until
// its first byte a connection is only its descriptor and a notifier, so that
// idle ones cost next to nothing. Every socket it accepted counts until it is
// gone, also once it has become an event connection, so that the board never
// holds more descriptors than the limit.
namespace ardenza::board {

class HttpConnection;

class HttpListener : public QTcpServer {
    Q_OBJECT
public:
    explicit HttpListener(const ConnectionLimits& limits, QObject* parent = nullptr);
    ~HttpListener() override;

    int connectionCount() const { return *open_; }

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
    };
    void spoke(qintptr descriptor);
    void expireQuiet();
    void armQuietDeadline();

    ConnectionLimits limits_;
    std::deque<Quiet> quiet_;
    QTimer quietDeadline_;
    std::shared_ptr<int> open_ = std::make_shared<int>(0); // shared with the sockets' counters
};

} // namespace ardenza::board
