#include "board/HttpConnection.h"

#include "board/HttpReply.h"

#include <QTcpSocket>

#include <chrono>

#include <sys/socket.h>

namespace ardenza::board {
namespace {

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

QTcpSocket* HttpConnection::handOver(QByteArray* early)
{
    stage_ = Stage::HandedOver;
    deadline_.stop();
    socket_->disconnect(this);
    socket_->setParent(nullptr);
    *early = read_.mid(scanner_.headSize());
    QTcpSocket* socket = std::exchange(socket_, nullptr);
    deleteLater();
    return socket;
}

qintptr HttpConnection::descriptor() const
{
    return socket_->socketDescriptor();
}

qint64 HttpConnection::bytesUnread() const
{
    return socket_->bytesAvailable();
}

void HttpConnection::readHead()
{
    if (stage_ != Stage::ReadingHead)
        return;
    // Only the new bytes are searched, so that a head sent a byte at a time costs no more than one sent
    // whole.
    read_ += socket_->read(limits_.maxHeadBytes - read_.size());
    switch (scanner_.scan(read_)) {
    case HeadScanner::Outcome::Incomplete:
        if (read_.size() >= limits_.maxHeadBytes)
            refuse(Refusal::HeadTooLarge,
                   HttpReply::error(431, QStringLiteral("a request's head is at most %1 KiB here")
                                             .arg(limits_.maxHeadBytes / 1024)));
        return;
    case HeadScanner::Outcome::BadLineEnd:
        refuseMalformed();
        return;
    case HeadScanner::Outcome::Ended:
        break;
    }
    const std::optional<HttpHead> head = HttpHead::parse(read_.left(scanner_.headSize() - 4));
    if (!head) {
        refuseMalformed();
        return;
    }
    stage_ = Stage::Handling;
    deadline_.start(limits_.replyTimeoutMs);
    emit headRead(*head);
}

void HttpConnection::refuseMalformed()
{
    refuse(Refusal::Malformed,
           HttpReply::error(400, QStringLiteral("that is no HTTP request the board reads")));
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
