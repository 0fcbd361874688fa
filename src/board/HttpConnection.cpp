#include "board/HttpConnection.h"

#include "board/HttpReply.h"

#include <QTcpSocket>

#include <chrono>

#include <sys/socket.h>

namespace ardenza::board {
namespace {

const QByteArray EndOfHead = QByteArrayLiteral("\r\n\r\n");

// After the answer the client is given this long to see it and close; what
// it still sends meanwhile is never read.
constexpr int ClosingTimeMs = 1000;

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, const ConnectionLimits& limits,
                               QDeadlineTimer headDeadline, QObject* parent)
    : QObject(parent), socket_(socket), limits_(limits)
{
    socket_->setParent(this);
    // The socket holds no more than a head; beyond it the peer waits on the kernel's buffers.
    socket_->setReadBufferSize(limits_.maxHeadBytes);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readHead);
    connect(socket_, &QTcpSocket::bytesWritten, this, &HttpConnection::sent);
    connect(socket_, &QTcpSocket::disconnected, this, &HttpConnection::end);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &HttpConnection::expire);
    deadline_.start(std::chrono::ceil<std::chrono::milliseconds>(headDeadline.remainingTimeAsDuration()));
}

void HttpConnection::answer(const HttpReply& reply, bool withBody)
{
    if (stage_ != Stage::Handling)
        return;
    send(reply.wire(withBody));
}

QTcpSocket* HttpConnection::handOver()
{
    stage_ = Stage::HandedOver;
    deadline_.stop();
    socket_->disconnect(this);
    socket_->setParent(nullptr);
    socket_->skip(headBytes_);
    QTcpSocket* socket = std::exchange(socket_, nullptr);
    deleteLater();
    return socket;
}

void HttpConnection::readHead()
{
    if (stage_ != Stage::ReadingHead)
        return;
    const QByteArray bytes = socket_->peek(socket_->bytesAvailable());
    const qsizetype end = bytes.indexOf(EndOfHead);
    if (end < 0 || end + EndOfHead.size() > limits_.maxHeadBytes) {
        if (bytes.size() >= limits_.maxHeadBytes)
            refuse(Refusal::HeadTooLarge,
                   HttpReply::error(431, QStringLiteral("a request's head is at most %1 KiB here")
                                             .arg(limits_.maxHeadBytes / 1024)));
        return;
    }
    const std::optional<HttpHead> head = HttpHead::parse(bytes.left(end));
    if (!head) {
        refuse(Refusal::Malformed,
               HttpReply::error(400, QStringLiteral("that is no HTTP request the board reads")));
    } else {
        stage_ = Stage::Handling;
        headBytes_ = end + EndOfHead.size();
        deadline_.start(limits_.replyTimeoutMs);
        emit headRead(*head);
    }
}

void HttpConnection::refuse(Refusal refusal, const HttpReply& reply)
{
    stage_ = Stage::Handling;
    emit refused(refusal);
    send(reply.wire());
}

void HttpConnection::send(const QByteArray& bytes)
{
    stage_ = Stage::Answering;
    deadline_.start(limits_.replyTimeoutMs);
    socket_->write(bytes);
}

void HttpConnection::sent()
{
    if (stage_ != Stage::Answering || socket_->bytesToWrite() > 0)
        return;
    // The answer is all out: the client sees its end after it, and has a
    // moment to read it before the connection goes.
    stage_ = Stage::Closing;
    ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
    deadline_.start(ClosingTimeMs);
}

void HttpConnection::expire()
{
    if (stage_ == Stage::ReadingHead)
        emit refused(Refusal::Idle);
    socket_->abort();
    end();
}

void HttpConnection::end()
{
    deadline_.stop();
    deleteLater();
}

} // namespace ardenza::board
