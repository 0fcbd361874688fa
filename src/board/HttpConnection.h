#pragma once

#include "board/ConnectionLimits.h"
#include "board/HeadScanner.h"
#include "board/HttpHead.h"
#include "board/RefusalTally.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

class QTcpSocket;

// One client connection of the board, for one request: its head is read
// within the size and time limits and nothing after it, body or not; a head
// too large or malformed is answered and closed as soon as it is in, any
// other is handed to whoever answers it. The answer ends the connection.
namespace ardenza::board {

struct HttpReply;

class HttpConnection : public QObject {
    Q_OBJECT
public:
    // Takes the socket; its whole head must be in by headDeadline.
    HttpConnection(QTcpSocket* socket, const ConnectionLimits& limits, QDeadlineTimer headDeadline,
                   QObject* parent = nullptr);

    // Sends the answer (without its body: to a HEAD) and ends the connection
    // once the client has it.
    void answer(const HttpReply& reply, bool withBody = true);
    // The socket, for another protocol, with what came after the head in
    // *early; the connection is over, the caller owns the socket.
    QTcpSocket* handOver(QByteArray* early);
    qintptr descriptor() const;
    qint64 bytesUnread() const; // in Qt's buffer

signals:
    void headRead(const HttpHead& head);
    void refused(Refusal refusal);

private:
    enum class Stage { ReadingHead, Handling, Answering, Closing, HandedOver };

    void readHead();
    void refuse(Refusal refusal, const HttpReply& reply);
    void refuseMalformed();
    void send(const QByteArray& bytes);
    void sent();
    void expire();
    void end();

    QTcpSocket* socket_;
    ConnectionLimits limits_;
    Stage stage_ = Stage::ReadingHead;
    QByteArray read_; // the head so far, and what came with its end
    HeadScanner scanner_;
    QTimer deadline_;
};

} // namespace ardenza::board
