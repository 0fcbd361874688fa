#include "board/BoardServer.h"

#include "board/FixtureState.h"
#include "board/Pacer.h"
#include "board/RecordsView.h"
#include "board/RecordsWatcher.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

#include <array>

namespace ardenza::board {
namespace {

struct Page {
    const char* path;
    const char* resource;
    const char* type;
};

constexpr std::array<Page, 4> pages{{
    {"/", ":/board/board.html", "text/html; charset=utf-8"},
    {"/board.js", ":/board/board.js", "text/javascript; charset=utf-8"},
    {"/board.css", ":/board/board.css", "text/css; charset=utf-8"},
    {"/favicon.svg", ":/board/favicon.svg", "image/svg+xml"},
}};

const QString RecordPathPrefix = QStringLiteral("/api/records/");

// Nothing from elsewhere: no inline script or style, no other site, no frames.
constexpr char ContentSecurityPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

HttpReply resource(const Page& page)
{
    QFile file(QLatin1String(page.resource));
    if (!file.open(QIODevice::ReadOnly))
        return HttpReply::error(500,
                                QStringLiteral("the page %1 is missing from the program").arg(page.path));
    return {200, page.type, file.readAll(), {}};
}

// The host part of a Host header: "127.0.0.1" of "127.0.0.1:8080", "::1" of "[::1]:8080".
QString hostPart(const QByteArray& header)
{
    const QString text = QString::fromLatin1(header).trimmed().toLower();
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        return close < 0 ? QString() : text.mid(1, close - 1);
    }
    return text.section(QLatin1Char(':'), 0, 0);
}

} // namespace

// Qt's HTTP server, handing every request to the board.
class BoardServer::Front : public QAbstractHttpServer {
public:
    explicit Front(BoardServer* board) : board_(board) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        // Qt 6.4 shows the request that asks for a WebSocket here too, and
        // then hands the socket to the WebSocket server: nothing to answer.
        if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
            return true;
        const HttpReply reply = board_->route(request);
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
        responder.writeHeader("Content-Type", reply.contentType);
        responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        responder.writeHeader("Cache-Control", "no-store");
        responder.writeHeader("X-Content-Type-Options", "nosniff");
        responder.writeHeader("Referrer-Policy", "no-referrer");
        responder.writeHeader("Content-Security-Policy", ContentSecurityPolicy);
        for (const auto& [name, value] : reply.headers)
            responder.writeHeader(name, value);
        // A HEAD is refused like any other method, and its answer has no body.
        responder.writeBody(request.method() == QHttpServerRequest::Method::Head ? QByteArray() : reply.body);
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    BoardServer* board_;
};

BoardServer::BoardServer(BoardSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), front_(std::make_unique<Front>(this)),
      events_(settings_.events)
{
    if (settings_.records && settings_.records->kind != records::StoreKind::None) {
        records_ =
            std::make_unique<RecordsView>(*settings_.records, settings_.zone,
                                          [this](const QString& message) { emit storeFailed(message); });
        watcher_ = std::make_unique<RecordsWatcher>(*settings_.records, settings_.recordsIntervalMs);
        recordsPacer_ = new Pacer(
            settings_.recordsIntervalMs, [this] { publishRecords(); }, this);
        connect(watcher_.get(), &RecordsWatcher::changed, recordsPacer_, &Pacer::request);
    }
    if (settings_.fixture) {
        fixturePacer_ = new Pacer(
            settings_.fixtureIntervalMs, [this] { publishFixture(); }, this);
        // Queued when the loop changes the state from another thread: it only posts.
        connect(settings_.fixture, &FixtureState::changed, fixturePacer_, &Pacer::request);
    }
    connect(front_.get(), &QAbstractHttpServer::newWebSocketConnection, this,
            &BoardServer::acceptEventSockets);
}

BoardServer::~BoardServer() = default;

bool BoardServer::start(QString* error)
{
    auto* listener = new QTcpServer(front_.get());
    if (!listener->listen(settings_.address.host, settings_.address.port)) {
        *error = QStringLiteral("cannot serve the board on %1: %2")
                     .arg(settings_.address.text(), listener->errorString());
        delete listener;
        return false;
    }
    port_ = listener->serverPort();
    front_->bind(listener);
    if (watcher_)
        watcher_->start();
    if (fixturePacer_)
        publishFixture();
    return true;
}

BoardAddress BoardServer::address() const
{
    return {settings_.address.host, port_};
}

QUrl BoardServer::url() const
{
    return QUrl(QStringLiteral("http://%1/").arg(address().text()));
}

int BoardServer::eventClientCount() const
{
    return events_.clientCount();
}

void BoardServer::publishFixture()
{
    const QJsonObject message{{QStringLiteral("type"), QStringLiteral("fixture")},
                              {QStringLiteral("fixture"), fixtureJson(settings_.fixture->snapshot())}};
    events_.publish(EventTopic::Fixture,
                    QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void BoardServer::publishRecords()
{
    events_.publish(EventTopic::Records, QStringLiteral("{\"type\":\"records\"}"));
}

bool BoardServer::hostAllowed(const QByteArray& host) const
{
    // A name that a web site made point here is no loopback name.
    if (!settings_.address.isLoopback())
        return true;
    const QString name = hostPart(host);
    return name == QLatin1String("localhost") || QHostAddress(name).isLoopback();
}

void BoardServer::acceptEventSockets()
{
    while (front_->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = front_->nextPendingWebSocketConnection();
        const QByteArray host = socket->request().rawHeader("Host");
        // A page of another site may open a WebSocket here; only the board's own page is served.
        const QString origin = socket->origin();
        const bool sameOrigin =
            origin.isEmpty() || origin == QLatin1String("http://") + QString::fromLatin1(host);
        if (socket->requestUrl().path() != QLatin1String("/events") || !hostAllowed(host) || !sameOrigin) {
            EventHub::refuse(std::move(socket), QStringLiteral("only the board's own page, at /events"));
            continue;
        }
        events_.take(std::move(socket));
    }
}

HttpReply BoardServer::route(const QHttpServerRequest& request)
{
    if (request.method() != QHttpServerRequest::Method::Get) {
        HttpReply reply = HttpReply::error(405, QStringLiteral("the board is read-only: GET only"));
        reply.headers.append(std::pair<QByteArray, QByteArray>("Allow", "GET"));
        return reply;
    }
    if (!hostAllowed(request.value("host")))
        return HttpReply::error(403, QStringLiteral("open the board as %1").arg(url().toString()));
    const QString path = request.url().path();
    for (const Page& page : pages)
        if (path == QLatin1String(page.path))
            return resource(page);
    if (path == QLatin1String("/api/info"))
        return HttpReply::json(QJsonDocument(
            QJsonObject{{QStringLiteral("fixture"), settings_.fixture != nullptr},
                        {QStringLiteral("records"), records_ != nullptr},
                        {QStringLiteral("recordsUpdates"),
                         !records_ ? QJsonValue(QJsonValue::Null)
                                   : QJsonValue(settings_.records->kind == records::StoreKind::Postgresql
                                                    ? QStringLiteral("notify")
                                                    : QStringLiteral("poll"))}}));
    if (path == QLatin1String("/api/fixture") && settings_.fixture)
        return HttpReply::json(QJsonDocument(fixtureJson(settings_.fixture->snapshot())));
    if (path == QLatin1String("/events"))
        return HttpReply::error(426, QStringLiteral("/events is a WebSocket"));
    if (path.startsWith(QLatin1String("/api/records")) || path == QLatin1String("/api/summary")) {
        if (!records_)
            return HttpReply::error(404, QStringLiteral("this board shows no records"));
        const QUrlQuery query(request.url());
        if (path == QLatin1String("/api/records"))
            return records_->list(query);
        if (path == QLatin1String("/api/records.csv"))
            return records_->csv(query);
        if (path == QLatin1String("/api/summary"))
            return records_->summary(query);
        if (path.startsWith(RecordPathPrefix))
            return records_->record(path.mid(RecordPathPrefix.size()));
    }
    return HttpReply::error(404, QStringLiteral("the board has no page %1").arg(path));
}

} // namespace ardenza::board
