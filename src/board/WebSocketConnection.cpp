/*
 * Runs one WebSocket connection on a Qt socket once the handshake is done. The constructor writes
 * the 101 answer and queues a first read. readFrames cuts client frames out of unread_ with
 * ClientFrameRead::from and passes each to take, which answers pings, echoes closes and matches
 * pongs. Reading pauses while 64 KiB or more waits in Qt's write buffer, and each bytesWritten
 * runs readFrames again, so a client that leaves its answers unread is given no more of them. The
 * state goes from Open to Closing when the board sends a close, or to Ending, and deadline_ then
 * aborts a socket that has not gone within five seconds.
 */
#include "board/WebSocketConnection.h"

#include "board/PeerTally.h"

#include <QDateTime>
#include <QTcpSocket>

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>

namespace ardenza::board {
namespace {

constexpr int ClosingTimeMs = 5000;
// Pongs are answered while less than this waits to be sent; beyond it the
// client's pings wait in the kernel until it reads.
constexpr qint64 UnsentLimitBytes = 64 * 1024;
// A few of the largest frames a client may send.
constexpr qint64 ReadBufferBytes = 8 * WebSocketFrame::MaxClientFrameBytes;

} // namespace

WebSocketConnection::WebSocketConnection(QTcpSocket* socket, QByteArray early,
                                         const QByteArray& handshakeAnswer, QObject* parent)
    : QObject(parent), socket_(socket), unread_(std::move(early))
{
    // The socket becomes a Qt child of the connection, so it is deleted along with it.
    socket_->setParent(this);
    // Qt's buffer holds only 8 × 131 = 1048 bytes, so anything beyond that stays in the kernel
    // until readFrames takes it.
    socket_->setReadBufferSize(ReadBufferBytes);
    connect(socket_, &QTcpSocket::readyRead, this, &WebSocketConnection::readFrames);
    connect(socket_, &QTcpSocket::bytesWritten, this, &WebSocketConnection::written);
    connect(socket_, &QTcpSocket::disconnected, this, &WebSocketConnection::disconnected);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &WebSocketConnection::abort);
    // The answer is written before any pong or text frame can be queued behind it on the same
    // buffer.
    socket_->write(handshakeAnswer);
    // Frames that came with the head are in already.
    QMetaObject::invokeMethod(this, &WebSocketConnection::readFrames, Qt::QueuedConnection);
}

void WebSocketConnection::sendText(const QByteArray& utf8)
{
    if (state_ != State::Open)
        return;
    socket_->write(WebSocketFrame::textHeader(utf8.size()));
    socket_->write(utf8);
}

qint64 WebSocketConnection::bytesToWrite() const
{
    // The kernel takes megabytes before Qt's buffer grows: both count, or a
    // client that stopped reading would seem to keep up for minutes.
    int queued = 0;
    // SIOCOUTQ gives the bytes still in the kernel's send queue; if the call fails, only Qt's
    // buffer is counted.
    if (::ioctl(int(socket_->socketDescriptor()), SIOCOUTQ, &queued) != 0)
        queued = 0;
    return socket_->bytesToWrite() + queued;
}

qint64 WebSocketConnection::bytesTaken() const
{
    tcp_info info{};
    socklen_t size = sizeof info;
    // A kernel whose tcp_info stops before tcpi_bytes_acked returns a shorter size, and that case
    // gives 0.
    if (::getsockopt(int(socket_->socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return 0;
    return qint64(info.tcpi_bytes_acked);
}

QByteArray WebSocketConnection::peer() const
{
    return peerOf(socket_->socketDescriptor());
}

void WebSocketConnection::keepAlive(int intervalMs, int timeoutMs)
{
    pongTimeoutMs_ = timeoutMs;
    pong_.setSingleShot(true);
    // The state is set to Ending before the abort, so sendText, ping and readFrames all stop for
    // this connection.
    connect(&pong_, &QTimer::timeout, this, [this] {
        pings_.stop();
        state_ = State::Ending;
        abort();
        emit disconnected();
    });
    connect(&pings_, &QTimer::timeout, this, &WebSocketConnection::ping);
    pings_.start(intervalMs);
}

void WebSocketConnection::ping()
{
    // Only one ping is outstanding at a time: an interval that falls while the pong timer runs
    // sends nothing.
    if (state_ != State::Open || pong_.isActive())
        return;
    // The payload is the current time in decimal ms, at most 20 bytes, well inside a control
    // frame's 125, and it differs from one ping to the next.
    lastPing_ = QByteArray::number(quint64(QDateTime::currentMSecsSinceEpoch()));
    socket_->write(WebSocketFrame::encode(WebSocketOpcode::Ping, lastPing_));
    pong_.start(pongTimeoutMs_);
}

void WebSocketConnection::close(CloseCode code, const QString& reason)
{
    if (state_ != State::Open)
        return;
    socket_->write(WebSocketFrame::close(code, reason));
    state_ = State::Closing;
    // The client has five seconds to answer the close and go; after that, deadline_ aborts the
    // socket.
    deadline_.start(ClosingTimeMs);
}

void WebSocketConnection::abort()
{
    socket_->abort();
}

void WebSocketConnection::readFrames()
{
    // The loop runs again from written() once Qt's buffer falls below 64 KiB.
    while (state_ != State::Ending && socket_->bytesToWrite() < UnsentLimitBytes) {
        // unread_ never grows past one whole client frame (131 bytes): holding 10 bytes, it reads
        // at most 121 more, since no frame it accepts can be larger.
        if (unread_.size() < WebSocketFrame::MaxClientFrameBytes)
            unread_ += socket_->read(WebSocketFrame::MaxClientFrameBytes - unread_.size());
        const ClientFrameRead read = ClientFrameRead::from(unread_);
        // It waits for the next readyRead or bytesWritten.
        if (read.outcome == ClientFrameRead::Outcome::Incomplete)
            return;
        if (read.outcome == ClientFrameRead::Outcome::Refused) {
            fail(read.refusal);
            return;
        }
        // The frame's bytes are dropped before take runs, so a close taken there leaves no stale
        // bytes behind.
        unread_.remove(0, read.size);
        take(read.frame);
    }
}

void WebSocketConnection::take(const WebSocketFrame& frame)
{
    switch (frame.opcode) {
    case WebSocketOpcode::Ping:
        // A ping that arrives once the board has sent or received a close gets no pong.
        if (state_ == State::Open)
            socket_->write(WebSocketFrame::encode(WebSocketOpcode::Pong, frame.payload));
        return;
    case WebSocketOpcode::Close:
        // Answered with the client's own code; an empty close with an empty one.
        if (state_ == State::Open)
            socket_->write(WebSocketFrame::encode(WebSocketOpcode::Close, frame.payload.left(2)));
        // Whether the close came first from the client or answers the board's own, the connection
        // now goes.
        end();
        return;
    case WebSocketOpcode::Pong:
        // A pong whose payload differs from the last ping is ignored, so the timeout still runs.
        if (frame.payload == lastPing_)
            pong_.stop();
        return;
    default: // nothing a client may send
        return;
    }
}

void WebSocketConnection::fail(CloseCode code)
{
    // The refusal's code is sent only if no close went out already.
    if (state_ == State::Open)
        socket_->write(WebSocketFrame::close(code));
    end();
}

void WebSocketConnection::end()
{
    state_ = State::Ending;
    // A deadline started by close() is kept as it is, so the five seconds still count from the
    // board's close.
    if (!deadline_.isActive())
        deadline_.start(ClosingTimeMs);
    // Qt closes the socket only after its buffer has been written out.
    socket_->disconnectFromHost();
}

void WebSocketConnection::written()
{
    emit bytesWritten();
    // Qt's buffer may now be below the limit, so frames that waited are read.
    readFrames();
}

} // namespace ardenza::board
