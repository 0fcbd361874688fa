#include "board/StreamedReply.h"

#include <QTcpSocket>

#include <sys/socket.h>

namespace ardenza::board {
namespace {

// As an answer of a whole body: the client has a moment to read its end.
constexpr int ClosingTimeMs = 1000;

} // namespace

StreamedReply::StreamedReply(QTcpSocket* socket, const HttpReply& head, Framing framing, int writeTimeoutMs,
                             QObject* parent)
    : QObject(parent), socket_(socket),
      head_(framing == Framing::Length ? head.wire(false) : head.streamedHead(framing == Framing::Chunked)),
      framing_(framing), writeTimeoutMs_(writeTimeoutMs)
{
    if (framing_ == Framing::Length) {
        whole_ = head.body;
        connect(this, &StreamedReply::wanted, this, &StreamedReply::writeSlice);
    }
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::bytesWritten, this, &StreamedReply::sent);
    connect(socket_, &QTcpSocket::disconnected, this, &StreamedReply::end);
    stalled_.setSingleShot(true);
    connect(&stalled_, &QTimer::timeout, this, &StreamedReply::abort);
}

void StreamedReply::start()
{
    socket_->write(head_);
    stalled_.start(writeTimeoutMs_);
    if (framing_ == Framing::Length)
        askWhenLow();
}

void StreamedReply::writeSlice()
{
    const QByteArray slice = whole_.mid(wholeAt_, LowWaterBytes);
    wholeAt_ += slice.size();
    write(slice, wholeAt_ == whole_.size());
}

void StreamedReply::write(const QByteArray& piece, bool last)
{
    asked_ = false;
    finished_ = last;
    const bool chunked = framing_ == Framing::Chunked;
    QByteArray bytes;
    if (chunked && !piece.isEmpty()) // an empty chunk would end the body
        bytes = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    else
        bytes = piece;
    if (chunked && last)
        bytes += "0\r\n\r\n";
    socket_->write(bytes);
    sent();
}

void StreamedReply::abort()
{
    // Reset, not closed: a close would leave the kernel sending what it holds to a
    // client that reads nothing, for minutes.
    const linger reset{1, 0};
    ::setsockopt(int(socket_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    socket_->abort();
    end();
}

void StreamedReply::sent()
{
    stalled_.start(writeTimeoutMs_); // the client takes it, or there is more for it
    if (!finished_) {
        askWhenLow();
        return;
    }
    if (socket_->bytesToWrite() > 0)
        return;
    ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
    stalled_.start(ClosingTimeMs);
}

void StreamedReply::askWhenLow()
{
    if (asked_ || finished_ || socket_->bytesToWrite() >= LowWaterBytes)
        return;
    asked_ = true;
    emit wanted();
}

void StreamedReply::end()
{
    stalled_.stop();
    socket_->disconnect(this);
    deleteLater();
}

} // namespace ardenza::board
