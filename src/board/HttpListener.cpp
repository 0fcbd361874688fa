#include "board/HttpListener.h"

#include "board/HttpConnection.h"

#include <QTcpSocket>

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
}

void HttpListener::incomingConnection(qintptr descriptor)
{
    if (*open_ >= limits_.maxConnections) {
        ::close(int(descriptor));
        emit refused(Refusal::TooManyConnections);
        return;
    }
    auto* socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    new SocketCounter(socket, open_);
    auto* connection = new HttpConnection(socket, limits_, this);
    connect(connection, &HttpConnection::headRead, this,
            [this, connection](const HttpHead& head) { emit headRead(connection, head); });
    connect(connection, &HttpConnection::refused, this, &HttpListener::refused);
}

} // namespace ardenza::board
