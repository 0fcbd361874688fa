#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <functional>
#include <future>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Clients of the board over real sockets, waiting in an event loop so that
// a server in the same thread goes on serving.
namespace ardenza::testing {

// Runs the event loop until done() is true or the time is up.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.hasExpired(timeoutMs))
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

struct HttpAnswer {
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// The status and header fields of an answer's bytes; status 0 without a whole head.
inline HttpAnswer answerHead(const QByteArray& received, qsizetype* headerEnd = nullptr)
{
    HttpAnswer answer;
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (headerEnd)
        *headerEnd = end;
    if (end < 0)
        return answer;
    const QList<QByteArray> lines = received.left(end).split('\n');
    answer.status = lines.first().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        answer.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    return answer;
}

// The body of an answer sent in chunks, once its last chunk is in; nothing before.
inline std::optional<QByteArray> unchunked(const QByteArray& chunks)
{
    QByteArray body;
    qsizetype at = 0;
    for (;;) {
        const qsizetype lineEnd = chunks.indexOf("\r\n", at);
        if (lineEnd < 0)
            return std::nullopt;
        bool ok = false;
        const qsizetype size = chunks.mid(at, lineEnd - at).toLongLong(&ok, 16);
        if (!ok || chunks.size() < lineEnd + 2 + size + 2)
            return std::nullopt;
        if (size == 0)
            return body;
        body += chunks.mid(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
}

// Sends the bytes as they are and keeps what comes back until the board
// closes the connection; the answer's status is 0 when it never does.
inline HttpAnswer rawExchange(quint16 port, const QByteArray& bytes, int timeoutMs = 10000)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return {};
    socket.write(bytes);
    QByteArray received;
    if (!spinUntil(
            [&] {
                received += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs))
        return {};
    received += socket.readAll();
    qsizetype headerEnd = -1;
    HttpAnswer answer = answerHead(received, &headerEnd);
    answer.body = received.mid(headerEnd + 4);
    return answer;
}

// One request written as it goes over the wire, so that the method and the
// Host header are the test's own.
inline HttpAnswer httpRequest(quint16 port, const QByteArray& method, const QByteArray& path,
                              const QByteArray& host = {}, const QByteArray& body = {})
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return {};
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: " +
                         (host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host) + "\r\n";
    if (!body.isEmpty())
        request +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    socket.write(request + "\r\n" + body);
    QByteArray received;
    HttpAnswer answer;
    qsizetype headerEnd = -1;
    qint64 length = -1;
    const auto chunked = [&] { return answer.headers.value("transfer-encoding") == "chunked"; };
    const auto complete = [&] {
        received += socket.readAll();
        if (headerEnd < 0) {
            answer = answerHead(received, &headerEnd);
            length = method == "HEAD" ? 0 : answer.headers.value("content-length", "0").toLongLong();
        }
        if (headerEnd >= 0 && chunked())
            return unchunked(received.mid(headerEnd + 4)).has_value();
        return headerEnd >= 0 && received.size() - headerEnd - 4 >= length;
    };
    if (!spinUntil(complete))
        return {};
    answer.body = chunked() ? *unchunked(received.mid(headerEnd + 4)) : received.mid(headerEnd + 4, length);
    return answer;
}

inline HttpAnswer httpGet(quint16 port, const QByteArray& path)
{
    return httpRequest(port, "GET", path);
}

// A GET sent as a browser sends it, at once on connecting, from a thread of
// its own on a blocking socket while this thread's board goes on serving:
// the answer's status, 0 when none came within 10 s.
inline int statusOfBlockingGet(quint16 port, const QByteArray& path)
{
    std::future<int> status = std::async(std::launch::async, [port, path] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const timeval wait{10, 0};
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const QByteArray request =
            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
        QByteArray received;
        if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0 &&
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::send(fd, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
            char buffer[4096];
            for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                received.append(buffer, got);
        }
        if (fd >= 0)
            ::close(fd);
        return answerHead(received).status;
    });
    spinUntil([&] { return status.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000);
    return status.get();
}

// An event connection's handshake as a page on the board's own origin sends it.
inline QByteArray eventHandshake(quint16 port)
{
    const QByteArray host = "127.0.0.1:" + QByteArray::number(port);
    return "GET /events HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

// A connection that sends the request and never reads, with a small receive
// buffer (0: the system's own, as a browser has), as a browser tab that has
// stopped: its descriptor, or -1. The caller closes it.
inline int openStalledSocket(quint16 port, const QByteArray& request, int receiveBuffer = 4096)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if ((receiveBuffer > 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) != 0) ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// An event connection that never reads, with the handshake sent.
inline int openStalledEventSocket(quint16 port, int receiveBuffer = 4096)
{
    return openStalledSocket(port, eventHandshake(port), receiveBuffer);
}

// An event connection over a plain socket from a local address of the
// test's choosing (127.0.0.2 is another peer than 127.0.0.1), reading all it
// is sent and answering nothing, not even a ping.
class SilentEventSocket {
public:
    bool open(quint16 port, const QString& from = QStringLiteral("127.0.0.1"))
    {
        socket_.bind(QHostAddress(from));
        socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!spinUntil([&] { return socket_.state() == QAbstractSocket::ConnectedState; }))
            return false;
        socket_.write(eventHandshake(port));
        return spinUntil([&] { return received().startsWith("HTTP/1.1 101 "); });
    }

    // Every byte the board has sent so far.
    const QByteArray& received()
    {
        received_ += socket_.readAll();
        return received_;
    }
    // The board sent the close of a connection beyond its share.
    bool toldTooMany() { return received().contains(CloseOf1008); }
    // The board cut it off.
    bool gone()
    {
        received();
        return socket_.state() == QAbstractSocket::UnconnectedState;
    }

private:
    static constexpr char CloseOf1008[] = "\x03\xf0too many boards are open at this station";
    QTcpSocket socket_;
    QByteArray received_;
};

// A page's event connection: every message it was sent, in order.
class EventClient {
public:
    explicit EventClient(const QString& origin = {}) : socket_(origin)
    {
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
            messages.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QObject::connect(&socket_, &QWebSocket::disconnected, [this] {
            closed = true;
            closeCode = socket_.closeCode();
            closeReason = socket_.closeReason();
        });
    }

    bool open(quint16 port, const QString& path = QStringLiteral("/events"))
    {
        socket_.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port).arg(path)));
        return spinUntil([this] { return closed || socket_.state() == QAbstractSocket::ConnectedState; }) &&
               !closed;
    }

    // The newest fixture message's fixture, once one satisfies the test.
    bool waitForFixture(const std::function<bool(const QJsonObject&)>& wanted)
    {
        return spinUntil([&] {
            for (auto m = messages.crbegin(); m != messages.crend(); ++m)
                if (m->value(QStringLiteral("type")).toString() == QLatin1String("fixture"))
                    return wanted(m->value(QStringLiteral("fixture")).toObject());
            return false;
        });
    }

    int countOf(const QString& type) const
    {
        return int(std::count_if(messages.begin(), messages.end(), [&](const QJsonObject& m) {
            return m.value(QStringLiteral("type")).toString() == type;
        }));
    }

    QList<QJsonObject> messages;
    bool closed = false;
    QWebSocketProtocol::CloseCode closeCode = QWebSocketProtocol::CloseCodeNormal;
    QString closeReason;

private:
    QWebSocket socket_;
};

} // namespace ardenza::testing
