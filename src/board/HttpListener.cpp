#include "board/HttpListener.h"

#include "board/HttpConnection.h"

#include <QSocketNotifier>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace ardenza::board {
namespace {

// A child of the socket, counting it as long as it lives, whoever holds it
// once it has become an event connection.
class SocketCounter : public QObject {
public:
    SocketCounter(QObject* socket, std::shared_ptr<int> count) : QObject(socket), count_(std::move(count))
    {
        ++*count_;
    }
    ~SocketCounter() override { --*count_; }

private:
    std::shared_ptr<int> count_;
};

} // namespace

HttpListener::HttpListener(const ConnectionLimits& limits, QObject* parent)
    : QTcpServer(parent), limits_(limits)
{
    quietDeadline_.setSingleShot(true);
    connect(&quietDeadline_, &QTimer::timeout, this, &HttpListener::expireQuiet);
}

HttpListener::~HttpListener()
{
    for (const Quiet& quiet : quiet_)
        ::close(int(quiet.descriptor));
}

void HttpListener::incomingConnection(qintptr descriptor)
{
    if (*open_ >= limits_.maxConnections) {
        ::close(int(descriptor));
        emit refused(Refusal::TooManyConnections);
        return;
    }
    auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, descriptor] { spoke(descriptor); });
    quiet_.push_back({descriptor, notifier, QDeadlineTimer(limits_.headTimeoutMs)});
    ++*open_;
    armQuietDeadline();
}

void HttpListener::spoke(qintptr descriptor)
{
    char first = 0;
    const ssize_t peeked = ::recv(int(descriptor), &first, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    const auto quiet = std::find_if(quiet_.begin(), quiet_.end(),
                                    [descriptor](const Quiet& q) { return q.descriptor == descriptor; });
    const QDeadlineTimer headDeadline = quiet->headDeadline;
    // Off before the socket's own notifier takes the descriptor; gone once its signal is over.
    quiet->notifier->setEnabled(false);
    quiet->notifier->deleteLater();
    quiet_.erase(quiet);
    --*open_;
    armQuietDeadline();
    if (peeked <= 0) {
        // It left, or failed, without a word: nothing to read, nobody to answer.
        ::close(int(descriptor));
        return;
    }
    auto* socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    new SocketCounter(socket, open_);
    auto* connection = new HttpConnection(socket, limits_, headDeadline, this);
    connect(connection, &HttpConnection::headRead, this,
            [this, connection](const HttpHead& head) { emit headRead(connection, head); });
    connect(connection, &HttpConnection::refused, this, &HttpListener::refused);
}

void HttpListener::expireQuiet()
{
    while (!quiet_.empty() && quiet_.front().headDeadline.hasExpired()) {
        delete quiet_.front().notifier;
        ::close(int(quiet_.front().descriptor));
        quiet_.pop_front();
        --*open_;
        emit refused(Refusal::Idle);
    }
    armQuietDeadline();
}

void HttpListener::armQuietDeadline()
{
    if (quiet_.empty())
        quietDeadline_.stop();
    else
        quietDeadline_.start(std::chrono::ceil<std::chrono::milliseconds>(
            quiet_.front().headDeadline.remainingTimeAsDuration()));
}

} // namespace ardenza::board
