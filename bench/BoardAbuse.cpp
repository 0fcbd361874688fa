#include "BoardAbuse.h"

#include "support/BoardClient.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

namespace ardenza::bench {
namespace {

// The pauses before an idle or a streaming connection is opened again after it closed.
constexpr int ReopenIdleMs = 1000;
constexpr int ReopenStreamMs = 100;
constexpr qint64 StreamPendingBytes = 1024 * 1024; // the bench's own buffer per stream
const QByteArray Chunk(64 * 1024, 'x');
constexpr int OperatorIntervalMs = 250;
constexpr int ExportCheckMs = 1000;

// The board closed the connection: it waits for this side to close.
bool closedByPeer(int fd)
{
    // TCP_INFO reads the kernel's state for the socket; a getsockopt that fails counts as closed
    // too, so the export gets reopened.
    tcp_info info{};
    socklen_t size = sizeof info;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 || info.tcpi_state == TCP_CLOSE_WAIT ||
           info.tcpi_state == TCP_CLOSE;
}

} // namespace

BoardAbuse::BoardAbuse(AbuseCounts counts, QObject* parent) : QObject(parent), counts_(counts) {}

BoardAbuse::~BoardAbuse()
{
    // stop comes first, so sockets that close as the vectors are destroyed reach no handler of
    // this object.
    stop();
    for (const int fd : stalled_)
        ::close(fd);
    for (const int fd : exports_)
        ::close(fd);
}

void BoardAbuse::stop()
{
    for (const auto* clients : {&idle_, &streams_, &askers_})
        for (const auto& client : *clients)
            if (client->socket)
                client->socket->disconnect(this);
    if (exportCheck_)
        exportCheck_->stop();
}

void BoardAbuse::start(quint16 port)
{
    port_ = port;
    for (int n = 0; n < counts_.idle; ++n) {
        idle_.push_back(std::make_unique<Client>());
        Client& client = *idle_.back();
        client.socket = std::make_unique<QTcpSocket>();
        // The idle time is measured from the connection, not from the connect attempt that
        // openIdle starts it at.
        connect(client.socket.get(), &QTcpSocket::connected, this, [&client] { client.since.start(); });
        connect(client.socket.get(), &QTcpSocket::disconnected, this, [this, &client] {
            // Closed within a second: beyond the board's connections (late under load, at
            // times); later: kept until its head time.
            const double ms = double(client.since.nsecsElapsed()) / 1e6;
            // A close within 1000 ms counts as refused at once; a later one is a sample, so a
            // connection closed after 30500 ms adds 30500 to idleKeptMs_.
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
            // answered is reset on every connection so that the first answer of each one is timed;
            // the head announces a Content-Length of 100000000000, a body the stream never
            // finishes.
            client.answered = false;
            client.socket->write(
                "POST /api/fixture HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port_) +
                "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                "Content-Length: 100000000000\r\n\r\n");
            feedStream(client);
        });
        // Each batch the socket writes out makes room that feedStream fills again.
        connect(client.socket.get(), &QTcpSocket::bytesWritten, this,
                [this, &client] { feedStream(client); });
        connect(client.socket.get(), &QTcpSocket::readyRead, this, [this, &client] {
            client.socket->readAll();
            if (!client.answered) {
                client.answered = true;
                // Only the first read on a connection is timed, from the head's sending on connect
                // to the board's first bytes.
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
    // -1 marks a slot with no socket; reopenDroppedExports tries such a slot again on its next
    // check.
    exports_.assign(std::size_t(counts_.exports), -1);
    for (std::size_t n = 0; n < exports_.size(); ++n)
        openExport(n);
    exportCheck_ = new QTimer(this);
    connect(exportCheck_, &QTimer::timeout, this, &BoardAbuse::reopenDroppedExports);
    exportCheck_->start(ExportCheckMs);
    // The since parameter is 29 days before now in UTC ISO form, made anew for each request, so
    // every summary covers the same span up to the moment it is asked.
    const auto lastThirtyDays = [] {
        return "/api/summary?by=day&since=" +
               QDateTime::currentDateTimeUtc().addDays(-29).toString(Qt::ISODate).toLatin1();
    };
    for (int n = 0; n < counts_.summaryAskers; ++n) {
        askers_.push_back(std::make_unique<Client>());
        // A pause of 0 asks again as soon as the previous answer's connection closes.
        ask(
            *askers_.back(), lastThirtyDays, [this](double ms) { summaryMs_.append(ms); }, 0);
    }
    if (counts_.timeOperator) {
        // The operator's page as it opens: the records view's list, today's chart, the yields.
        for (const char* path : {"/api/records", "/api/summary?by=hour", "/api/yield"}) {
            askers_.push_back(std::make_unique<Client>());
            ask(
                *askers_.back(), [path] { return QByteArray(path); }, [](double) {}, AskOnce);
        }
        askers_.push_back(std::make_unique<Client>());
        // The operator's /api/info is asked again OperatorIntervalMs after each close, and every
        // answer's time is kept.
        ask(
            *askers_.back(), [] { return QByteArray("/api/info"); },
            [this](double ms) { operatorMs_.append(ms); }, OperatorIntervalMs);
    }
}

void BoardAbuse::ask(Client& client, const std::function<QByteArray()>& path,
                     const std::function<void(double)>& done, int pauseMs)
{
    // Every request gets a fresh socket; the previous one was released in its own disconnected
    // handler.
    client.socket = std::make_unique<QTcpSocket>();
    QTcpSocket* socket = client.socket.get();
    connect(socket, &QTcpSocket::connected, this, [this, socket, path] {
        socket->write("GET " + path() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port_) +
                      "\r\n\r\n");
    });
    // The answer is read and thrown away; only the time to the board's close matters.
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    connect(socket, &QTcpSocket::disconnected, this, [this, &client, path, done, pauseMs] {
        // The time from connectToHost to the board's close: the connection, the request and the
        // whole answer.
        done(double(client.since.nsecsElapsed()) / 1e6);
        // Cut before the release, so the old socket's remaining signals reach no handler that
        // refers to a client now holding a new socket.
        client.socket->disconnect(this);
        client.socket.release()->deleteLater(); // in its own signal
        if (pauseMs != AskOnce)
            QTimer::singleShot(pauseMs, this,
                               [this, &client, path, done, pauseMs] { ask(client, path, done, pauseMs); });
    });
    client.since.start();
    socket->connectToHost(QStringLiteral("127.0.0.1"), port_);
}

void BoardAbuse::openExport(std::size_t index)
{
    const QByteArray request =
        "GET /api/records.csv HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port_) + "\r\n\r\n";
    // A negative descriptor leaves the slot empty for the next check to retry.
    exports_[index] = testing::openStalledSocket(port_, request);
}

void BoardAbuse::reopenDroppedExports()
{
    for (std::size_t n = 0; n < exports_.size(); ++n)
        if (exports_[n] < 0 || closedByPeer(exports_[n])) {
            if (exports_[n] >= 0) {
                ::close(exports_[n]);
                ++exportsDropped_;
            }
            openExport(n);
        }
}

void BoardAbuse::openIdle(Client& client)
{
    client.since.start();
    // abort drops whatever the previous connection left at once, so connectToHost always starts
    // from an unconnected socket.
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
    // Feeding stops once the board has answered or the socket is no longer connected; the next
    // connection resumes it.
    if (client.answered || client.socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Whole chunks are queued until at least StreamPendingBytes wait: 16 chunks of 65536 bytes
    // reach 1048576 and stop. bodyBytesSent_ counts bytes queued, not bytes the board took.
    while (client.socket->bytesToWrite() < StreamPendingBytes) {
        client.socket->write(Chunk);
        bodyBytesSent_ += Chunk.size();
    }
}

void BoardAbuse::openStalled()
{
    // Only descriptors that actually opened are kept for the destructor to close.
    if (const int fd = testing::openStalledEventSocket(port_); fd >= 0)
        stalled_.push_back(fd);
}

} // namespace ardenza::bench
