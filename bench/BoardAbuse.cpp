#include "BoardAbuse.h"

#include "support/BoardClient.h"

#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

namespace ardenza::bench {
namespace {

constexpr int ReopenIdleMs = 1000;
constexpr int ReopenStreamMs = 100;
constexpr qint64 StreamPendingBytes = 1024 * 1024; // the bench's own buffer per stream
const QByteArray Chunk(64 * 1024, 'x');

} // namespace

BoardAbuse::BoardAbuse(AbuseCounts counts, QObject* parent) : QObject(parent), counts_(counts) {}

BoardAbuse::~BoardAbuse()
{
    stop();
    for (const int fd : stalled_)
        ::close(fd);
}

void BoardAbuse::stop()
{
    for (const auto& client : idle_)
        client->socket->disconnect(this);
    for (const auto& client : streams_)
        client->socket->disconnect(this);
}

void BoardAbuse::start(quint16 port)
{
    port_ = port;
    for (int n = 0; n < counts_.idle; ++n) {
        idle_.push_back(std::make_unique<Client>());
        Client& client = *idle_.back();
        client.socket = std::make_unique<QTcpSocket>();
        connect(client.socket.get(), &QTcpSocket::connected, this, [&client] { client.since.start(); });
        connect(client.socket.get(), &QTcpSocket::disconnected, this, [this, &client] {
            // Closed within a second: beyond the board's connections (late under load, at
            // times); later: kept until its head time.
            const double ms = double(client.since.nsecsElapsed()) / 1e6;
            if (ms < 1000)
                ++idleRefusedAtOnce_;
            else
                idleKeptMs_.append(ms);
            QTimer::singleShot(ReopenIdleMs, this, [this, &client] { openIdle(client); });
        });
        openIdle(client);
    }
    for (int n = 0; n < counts_.streams; ++n) {
        streams_.push_back(std::make_unique<Client>());
        Client& client = *streams_.back();
        client.socket = std::make_unique<QTcpSocket>();
        connect(client.socket.get(), &QTcpSocket::connected, this, [this, &client] {
            client.since.start();
            client.answered = false;
            client.socket->write(
                "POST /api/fixture HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port_) +
                "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                "Content-Length: 100000000000\r\n\r\n");
            feedStream(client);
        });
        connect(client.socket.get(), &QTcpSocket::bytesWritten, this,
                [this, &client] { feedStream(client); });
        connect(client.socket.get(), &QTcpSocket::readyRead, this, [this, &client] {
            client.socket->readAll();
            if (!client.answered) {
                client.answered = true;
                refusalMs_.append(double(client.since.nsecsElapsed()) / 1e6);
            }
        });
        connect(client.socket.get(), &QTcpSocket::disconnected, this, [this, &client] {
            QTimer::singleShot(ReopenStreamMs, this, [this, &client] { openStream(client); });
        });
        openStream(client);
    }
    for (int n = 0; n < counts_.stalled; ++n)
        openStalled();
}

void BoardAbuse::openIdle(Client& client)
{
    client.since.start();
    client.socket->abort();
    client.socket->connectToHost(QStringLiteral("127.0.0.1"), port_);
}

void BoardAbuse::openStream(Client& client)
{
    client.socket->abort();
    client.socket->connectToHost(QStringLiteral("127.0.0.1"), port_);
}

void BoardAbuse::feedStream(Client& client)
{
    if (client.answered || client.socket->state() != QAbstractSocket::ConnectedState)
        return;
    while (client.socket->bytesToWrite() < StreamPendingBytes) {
        client.socket->write(Chunk);
        bodyBytesSent_ += Chunk.size();
    }
}

void BoardAbuse::openStalled()
{
    if (const int fd = testing::openStalledEventSocket(port_); fd >= 0)
        stalled_.push_back(fd);
}

} // namespace ardenza::bench
