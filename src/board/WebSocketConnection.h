#pragma once

#include "board/WebSocketFrame.h"

#include <QObject>
#include <QTimer>

class QTcpSocket;

// One event connection once its handshake is answered. The board sends it
// text messages; of what the page sends, a ping is answered with a pong and
// a close with a close, and any other frame ends the connection with the
// code that says why. While the client leaves the answers unread, nothing
// more of its is read. Once a close is sent the client has a few seconds to
// answer it and go. Kept alive, it is pinged and must answer.
namespace ardenza::board {

class WebSocketConnection : public QObject {
    Q_OBJECT
public:
    // Takes the socket, with what came after the handshake's head, and sends it the answer.
    WebSocketConnection(QTcpSocket* socket, QByteArray early, const QByteArray& handshakeAnswer,
                        QObject* parent = nullptr);

    // Nothing once a close has been sent or received.
    void sendText(const QByteArray& utf8);
    // What the client has not yet taken: Qt's buffer and the kernel's send queue.
    qint64 bytesToWrite() const;
    // What the client's side has acknowledged since the connection began.
    qint64 bytesTaken() const;
    QByteArray peer() const; // the client's address, as PeerTally counts it
    // A ping every interval; a client that has not answered one within the
    // timeout is cut off, as one that has gone without a word.
    void keepAlive(int intervalMs, int timeoutMs);
    // The page is told the reason.
    void close(CloseCode code, const QString& reason);
    void abort();

signals:
    void bytesWritten();
    void disconnected();

private:
    enum class State {
        Open,
        Closing, // the board's close is sent, the client's awaited
        Ending,  // the connection goes once the client has what was sent
    };

    void readFrames();
    void take(const WebSocketFrame& frame);
    void fail(CloseCode code);
    void end();
    void written();
    void ping();

    QTcpSocket* socket_;
    QByteArray unread_; // read from the socket, not yet taken: a frame or its start
    State state_ = State::Open;
    QTimer deadline_; // for a client that does not go
    QTimer pings_;
    QTimer pong_; // for the answer to the last ping
    int pongTimeoutMs_ = 0;
    QByteArray lastPing_;
};

} // namespace ardenza::board
