#include "board/BoardServer.h"

#include "board/FixtureState.h"
#include "board/HttpConnection.h"
#include "board/HttpListener.h"
#include "board/Pacer.h"
#include "board/RecordsView.h"
#include "board/RecordsWatcher.h"
#include "board/WebSocketConnection.h"
#include "board/WebSocketHandshake.h"

#include <QFile>
#include <QTcpSocket>
#include <QUrlQuery>

#include <array>
#include <variant>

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

BoardServer::BoardServer(BoardSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)),
      refusals_(settings_.connections, settings_.events.maxClients, settings_.refusalIntervalMs),
      listener_(new HttpListener(settings_.connections, this)), events_(settings_.events)
{
    connect(listener_, &HttpListener::headRead, this, &BoardServer::serve);
    connect(listener_, &HttpListener::refused, &refusals_, &RefusalTally::note);
    connect(&refusals_, &RefusalTally::told, this, &BoardServer::refused);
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
}

BoardServer::~BoardServer() = default;

bool BoardServer::start(QString* error)
{
    if (!listener_->listen(settings_.address.host, settings_.address.port)) {
        *error = QStringLiteral("cannot serve the board on %1: %2")
                     .arg(settings_.address.text(), listener_->errorString());
        return false;
    }
    port_ = listener_->serverPort();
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

int BoardServer::connectionCount() const
{
    return listener_->connectionCount();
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
    records_->forget(); // before any page asks again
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

void BoardServer::serve(HttpConnection* connection, const HttpHead& head)
{
    if (head.asksForWebSocket())
        openEvents(connection, head);
    else
        connection->answer(route(head));
}

void BoardServer::openEvents(HttpConnection* connection, const HttpHead& head)
{
    const std::variant<QByteArray, HttpReply> handshake = WebSocketHandshake::answer(head);
    if (const auto* refusal = std::get_if<HttpReply>(&handshake)) {
        refusals_.note(Refusal::Malformed);
        connection->answer(*refusal);
        return;
    }
    auto socket =
        std::make_unique<WebSocketConnection>(connection->handOver(), std::get<QByteArray>(handshake));
    // A page of another site may open a WebSocket here; only the board's own page is served.
    const QByteArray host = head.value("host");
    const QByteArray origin = head.value("origin");
    const bool sameOrigin = origin.isEmpty() || origin == "http://" + host;
    if (head.url().path() != QLatin1String("/events") || !hostAllowed(host) || !sameOrigin) {
        events_.refuse(std::move(socket), QStringLiteral("only the board's own page, at /events"));
        refusals_.note(Refusal::OtherPage);
    } else if (!events_.take(std::move(socket))) {
        refusals_.note(Refusal::TooManyEventClients);
    }
}

HttpReply BoardServer::route(const HttpHead& head)
{
    if (!hostAllowed(head.value("host"))) {
        refusals_.note(Refusal::OtherHost);
        return HttpReply::error(403, QStringLiteral("open the board as %1").arg(url().toString()));
    }
    const QUrl requestUrl = head.url();
    const QString path = requestUrl.path();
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
        const QUrlQuery query(requestUrl);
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
