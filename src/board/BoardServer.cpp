/*
 * Implements the board's request path. The listener hands each read head to serve, which checks,
 * in this order, the method, any body, a WebSocket upgrade, the asking page and the host, and only
 * then looks up the route table. A route with a handler answers at once. A route with an asker
 * sends a question to the query pool and answers from its callback, streaming long answers through
 * a StreamedReply that takes over the socket. Watcher changes and fixture changes are paced into
 * messages on the event hub.
 */
#include "board/BoardServer.h"

#include "board/FixtureJson.h"
#include "board/HttpConnection.h"
#include "board/HttpListener.h"
#include "board/Pacer.h"
#include "board/RecordsView.h"
#include "board/RecordsWatcher.h"
#include "board/StreamedReply.h"
#include "board/WebSocketConnection.h"
#include "board/WebSocketHandshake.h"
#include "station/FixtureState.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QUrlQuery>

#include <algorithm>
#include <iterator>
#include <variant>

namespace ardenza::board {
namespace {

// Maps a route path into the program's resources under :/board/, "/" to board.html and "/board.js"
// to board.js; only the page routes call it, and a file that cannot be opened is answered with
// 500.
HttpReply resource(const QString& path)
{
    QFile file(QStringLiteral(":/board/") +
               (path == QLatin1String("/") ? QStringLiteral("board.html") : path.mid(1)));
    if (!file.open(QIODevice::ReadOnly))
        return HttpReply::error(500, QStringLiteral("the page %1 is missing from the program").arg(path));
    return {200, {}, file.readAll(), {}};
}

// What the header calls a board of records alone: the file's or the
// database's name, never where it is or who reads it.
QString storeName(const records::StoreLocation& store)
{
    return store.kind == records::StoreKind::Sqlite ? QFileInfo(store.path).fileName() : store.database;
}

// True unless the board is on loopback with shares left at BeyondLoopback; the same answer sets
// the halving in both the listener and the event hub.
bool halvesPerAddress(const BoardSettings& settings)
{
    return settings.peerShares == PeerShares::Always || !settings.address.isLoopback();
}

} // namespace

BoardServer::BoardServer(BoardSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)),
      refusals_(settings_.connections, settings_.events.maxClients, settings_.refusalIntervalMs),
      listener_(new HttpListener(settings_.connections, halvesPerAddress(settings_), this)),
      events_(settings_.events, halvesPerAddress(settings_))
{
    connect(listener_, &HttpListener::headRead, this, &BoardServer::serve);
    // Refusals seen by the listener and those noted in serve go into one tally, whose told signal
    // is forwarded as refused.
    connect(listener_, &HttpListener::refused, &refusals_, &RefusalTally::note);
    connect(&refusals_, &RefusalTally::told, this, &BoardServer::refused);
    // A store of kind None counts as no records at all: queries_ stays null, so info reports no
    // records and every records route answers 404.
    if (settings_.records && settings_.records->kind != records::StoreKind::None) {
        kept_ = std::make_shared<KeptAnswers>();
        // Each of the pool's threads has a view of its own, which tells its failures in this one.
        const auto failed = [this](const QString& message) {
            QMetaObject::invokeMethod(
                this, [this, message] { emit storeFailed(message); }, Qt::QueuedConnection);
        };
        // The factory gives each pool thread its own RecordsView; all of them share kept_ and the
        // same statement time limit.
        queries_ = std::make_unique<QueryPool>(settings_.queries, [this, failed] {
            return std::make_unique<RecordsView>(
                *settings_.records, settings_.zone, failed, kept_,
                std::chrono::milliseconds(settings_.queries.statementLimitMs));
        });
        watcher_ = std::make_unique<RecordsWatcher>(*settings_.records, settings_.recordsIntervalMs);
        recordsPacer_ = new Pacer(
            settings_.recordsIntervalMs, [this] { publishRecords(); }, this);
        // A change the watcher cannot attribute to an id marks the next message as covering
        // unknown records.
        connect(watcher_.get(), &RecordsWatcher::changed, this, [this] {
            storedUnknown_ = true;
            recordsPacer_->request();
        });
        // Ids collect until the pacer runs publishRecords, which takes them all at once.
        connect(watcher_.get(), &RecordsWatcher::stored, this, [this](const QString& id) {
            storedIds_.append(id);
            recordsPacer_->request();
        });
    }
    if (settings_.fixture) {
        fixturePacer_ = new Pacer(
            settings_.fixtureIntervalMs, [this] { publishFixture(); }, this);
        // Queued when the loop changes the state from another thread: it only posts.
        connect(settings_.fixture, &station::FixtureState::changed, fixturePacer_, &Pacer::request);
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
    // With port 0 the system picks a free port; port_ holds the one actually bound, which
    // address() and url() report.
    port_ = listener_->serverPort();
    if (watcher_)
        watcher_->start();
    // The first fixture message goes out at start instead of waiting for the first change.
    if (fixturePacer_)
        publishFixture();
    return true;
}

BoardAddress BoardServer::address() const
{
    // Before start, port_ is still 0.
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

// Every message carries the whole snapshot, as {"type":"fixture","fixture":...}, not a difference
// from the last one.
void BoardServer::publishFixture()
{
    const QJsonObject message{{QStringLiteral("type"), QStringLiteral("fixture")},
                              {QStringLiteral("fixture"), fixtureJson(settings_.fixture->snapshot())}};
    events_.publish(EventTopic::Fixture,
                    QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void BoardServer::publishRecords()
{
    // What is kept of the records is forgotten before any page hears of them and asks again.
    const auto note = [ids = std::exchange(storedIds_, {}),
                       unknown = std::exchange(storedUnknown_, false)](RecordsView& view) {
        view.noteStored(ids, unknown);
        return true;
    };
    // The message names no ids; it carries only its type.
    queries_->ask<bool>(
        this, note,
        [this](bool) { events_.publish(EventTopic::Records, QStringLiteral("{\"type\":\"records\"}")); },
        QueryPool::Turn::Continued);
}

bool BoardServer::hostAllowed(const HttpHead& head) const
{
    // A name that a web site made point here is no loopback name.
    return !settings_.address.isLoopback() || (head.authority && head.authority->isLoopback());
}

bool BoardServer::isNavigation(const HttpHead& head)
{
    // A link of another site may open the page, as a bookmark would; the
    // page it opens is the board's own, and asks the rest itself.
    return head.value("sec-fetch-mode") == "navigate" && head.value("sec-fetch-dest") == "document";
}

bool BoardServer::fromOwnPage(const HttpHead& head)
{
    // What a browser says of the page that asks (Fetch's metadata, then the
    // origin); a client that says nothing is no other site's page.
    if (head.has("sec-fetch-site")) {
        const QByteArray site = head.value("sec-fetch-site");
        if (site != "same-origin" && site != "none")
            return false;
    }
    if (!head.has("origin"))
        return true;
    const std::optional<Authority> origin = Authority::ofOrigin(head.value("origin"));
    return origin && origin == head.authority;
}

// What the board serves, and nothing else. A path that ends in / stands
// for every path under it.
const BoardServer::Route BoardServer::routes_[] = {
    {"/", "GET", "text/html; charset=utf-8", &BoardServer::page},
    {"/board.js", "GET", "text/javascript; charset=utf-8", &BoardServer::page},
    {"/board.css", "GET", "text/css; charset=utf-8", &BoardServer::page},
    {"/favicon.svg", "GET", "image/svg+xml", &BoardServer::page},
    {"/api/info", "GET", "application/json", &BoardServer::info},
    {"/api/fixture", "GET", "application/json", &BoardServer::fixture},
    {"/api/records", "GET", "application/json", nullptr, &BoardServer::recordList},
    {"/api/records.csv", "GET", "text/csv; charset=utf-8", nullptr, &BoardServer::recordsCsv},
    {"/api/records/", "GET", "application/json", nullptr, &BoardServer::oneRecord},
    {"/api/summary", "GET", "application/json", nullptr, &BoardServer::summary},
    {"/api/yield", "GET", "application/json", nullptr, &BoardServer::yields},
    // A WebSocket's request is handed over before routing.
    {"/events", "GET", "application/json", &BoardServer::eventsWithoutUpgrade},
};

// "/api/records/" matches every path under it, such as "/api/records/42"; "/" is one character
// long and so matches only the root itself.
bool BoardServer::Route::matches(const QString& requestPath) const
{
    const QLatin1String own(path);
    return own.size() > 1 && own.endsWith(QLatin1Char('/')) ? requestPath.startsWith(own)
                                                            : requestPath == own;
}

// Every route here takes GET, so this yields either ["GET"] or, for a path no route matches,
// nothing.
QByteArrayList BoardServer::methodsFor(const QString& path)
{
    QByteArrayList methods;
    for (const Route& route : routes_)
        if ((path.isNull() || route.matches(path)) && !methods.contains(route.method))
            methods.append(route.method);
    return methods;
}

void BoardServer::serve(HttpConnection* connection, const HttpHead& head)
{
    const QUrl requestUrl = head.url();
    const QString path = requestUrl.path();
    // A HEAD is answered as the GET would be, without the body (RFC 9110 9.3.2).
    const bool withBody = head.method != "HEAD";
    // HEAD is routed as GET; withBody tells the connection to leave out the body when it answers.
    const QByteArray method = withBody ? head.method : QByteArray("GET");
    // A method no route of the path takes, or none at all.
    const QByteArrayList known = methodsFor(path);
    // An unknown path falls back to every route's methods. A GET of /nowhere passes here and later
    // gets 404, while a POST of /api/info gets 405 with Allow "GET, HEAD".
    const QByteArrayList allowed = known.isEmpty() ? methodsFor() : known;
    if (!allowed.contains(method)) {
        refusals_.note(Refusal::Method);
        const QByteArray allow = allowed.join(", ") + (allowed.contains("GET") ? ", HEAD" : "");
        HttpReply reply = HttpReply::error(
            405, QStringLiteral("the board is read-only: %1 only").arg(QString::fromLatin1(allow)));
        reply.headers.append({"Allow", allow});
        connection->answer(reply, withBody);
        return;
    }
    // A request that announces a body is refused before any route runs, since no route reads one.
    if (head.announcesBody()) {
        refusals_.note(Refusal::Body);
        connection->answer(HttpReply::error(413, QStringLiteral("the board reads no request body")),
                           withBody);
        return;
    }
    // An event connection is refused with a close the page can show.
    if (withBody && head.asksForWebSocket()) {
        // A HEAD never upgrades, since withBody is false for it; the page and host checks for an
        // upgrade run in openEvents after the handshake.
        openEvents(connection, head);
        return;
    }
    // This check comes before the host check, so a cross-site request counts as OtherSite even
    // when its Host is also wrong.
    if (!fromOwnPage(head) && !(path == QLatin1String("/") && isNavigation(head))) {
        refusals_.note(Refusal::OtherSite);
        connection->answer(HttpReply::error(403, QStringLiteral("only the board's own page may ask it")),
                           withBody);
        return;
    }
    if (!hostAllowed(head)) {
        refusals_.note(Refusal::OtherHost);
        connection->answer(
            HttpReply::error(403, QStringLiteral("open the board as %1").arg(url().toString())), withBody);
        return;
    }
    // The lookup uses the effective method, so HEAD /api/info finds the GET route.
    const auto route = std::find_if(std::begin(routes_), std::end(routes_),
                                    [&](const Route& r) { return r.method == method && r.matches(path); });
    if (route == std::end(routes_)) {
        connection->answer(noPage(requestUrl), withBody);
        return;
    }
    // An asker answers later by itself; the content type goes with it, since only the asker knows
    // when its answer is a 200.
    if (route->asker) {
        (this->*route->asker)(connection, head, route->contentType);
        return;
    }
    HttpReply reply = (this->*route->handler)(requestUrl);
    // Error replies keep their own type; only a 200 takes the route's type.
    if (reply.status == 200)
        reply.contentType = route->contentType;
    connection->answer(reply, withBody);
}

void BoardServer::openEvents(HttpConnection* connection, const HttpHead& head)
{
    // The handshake yields either the bytes of the accepting reply or an HTTP refusal for a
    // malformed upgrade.
    const std::variant<QByteArray, HttpReply> handshake = WebSocketHandshake::answer(head);
    if (const auto* refusal = std::get_if<HttpReply>(&handshake)) {
        refusals_.note(Refusal::Malformed);
        connection->answer(*refusal);
        return;
    }
    // Bytes already read past the head go along with the socket, so frames the client sent early
    // reach the WebSocket connection.
    QByteArray early;
    QTcpSocket* handedOver = connection->handOver(&early);
    auto socket =
        std::make_unique<WebSocketConnection>(handedOver, std::move(early), std::get<QByteArray>(handshake));
    // A page of another site may open a WebSocket here; only the board's own page is served.
    if (head.url().path() != QLatin1String("/events") || !hostAllowed(head) || !fromOwnPage(head)) {
        // After the handshake a refusal is a close carrying this reason; the tally counts it as
        // OtherPage.
        events_.refuse(std::move(socket), QStringLiteral("only the board's own page, at /events"));
        refusals_.note(Refusal::OtherPage);
    } else if (!events_.take(std::move(socket))) {
        // take returns false when the hub declines the client, which is counted as too many event
        // clients.
        refusals_.note(Refusal::TooManyEventClients);
    }
}

HttpReply BoardServer::page(const QUrl& requestUrl)
{
    return resource(requestUrl.path());
}

HttpReply BoardServer::info(const QUrl&)
{
    // Tells the page which views exist: the fixture and records flags, the station, the store's
    // file or database name, and whether records updates come by notify (PostgreSQL) or by
    // polling. Absent parts are null.
    return HttpReply::json(QJsonDocument(QJsonObject{
        {QStringLiteral("fixture"), settings_.fixture != nullptr},
        {QStringLiteral("records"), queries_ != nullptr},
        {QStringLiteral("station"), settings_.fixture ? QJsonValue(settings_.fixture->snapshot().station)
                                                      : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("store"),
         queries_ ? QJsonValue(storeName(*settings_.records)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("recordsUpdates"),
         !queries_ ? QJsonValue(QJsonValue::Null)
                   : QJsonValue(settings_.records->kind == records::StoreKind::Postgresql
                                    ? QStringLiteral("notify")
                                    : QStringLiteral("poll"))}}));
}

HttpReply BoardServer::fixture(const QUrl& requestUrl)
{
    // A board without a fixture view has no such page: 404, not an empty object.
    if (!settings_.fixture)
        return noPage(requestUrl);
    return HttpReply::json(QJsonDocument(fixtureJson(settings_.fixture->snapshot())));
}

bool BoardServer::refuseWithoutRecords(HttpConnection* connection)
{
    if (queries_)
        return false;
    connection->answer(noRecords());
    return true;
}

void BoardServer::askRecords(HttpConnection* connection, const HttpHead& head, const char* contentType,
                             std::function<HttpReply(RecordsView&)> answer)
{
    if (refuseWithoutRecords(connection))
        return;
    const bool withBody = head.method != "HEAD";
    // The question runs on a pool thread; this callback runs back on the board's thread with the
    // HttpReply.
    const bool asked = queries_->ask<HttpReply>(
        connection, std::move(answer), [this, connection, contentType, withBody](HttpReply reply) {
            if (reply.status == 200)
                reply.contentType = contentType;
            // A HEAD, or a body of at most LowWaterBytes, is answered on the connection directly;
            // only a larger GET body goes to a StreamedReply with length framing, parented to the
            // board.
            if (!withBody || reply.body.size() <= StreamedReply::LowWaterBytes) {
                connection->answer(reply, withBody);
                return;
            }
            // A long page, kept for other browsers: sent without a copy of its own.
            QByteArray early; // a GET has nothing after its head that the board reads
            (new StreamedReply(connection->handOver(&early), reply, StreamedReply::Framing::Length,
                               settings_.connections.replyTimeoutMs, this))
                ->start();
        });
    // ask returns false when too many questions wait; the client then gets 503 with Retry-After.
    if (!asked)
        connection->answer(busy(), withBody);
}

void BoardServer::recordList(HttpConnection* connection, const HttpHead& head, const char* contentType)
{
    // longList decides from the query alone whether the list is long. A long list is streamed
    // piece by piece; any other list is one ordinary question.
    if (std::optional<ListExport> page = RecordsView::longList(QUrlQuery(head.url()), settings_.zone)) {
        if (!refuseWithoutRecords(connection))
            streamList(connection, head, HttpReply{200, contentType, {}, {}}, std::move(*page));
        return;
    }
    askRecords(connection, head, contentType,
               [query = QUrlQuery(head.url())](RecordsView& view) { return view.list(query); });
}

void BoardServer::oneRecord(HttpConnection* connection, const HttpHead& head, const char* contentType)
{
    // For "/api/records/42" the id is "42"; for "/api/records/" it is empty, and the view decides
    // what that means.
    static const QString prefix = QStringLiteral("/api/records/");
    askRecords(connection, head, contentType,
               [id = head.url().path().mid(prefix.size())](RecordsView& view) { return view.record(id); });
}

void BoardServer::summary(HttpConnection* connection, const HttpHead& head, const char* contentType)
{
    askRecords(connection, head, contentType,
               [query = QUrlQuery(head.url())](RecordsView& view) { return view.summary(query); });
}

void BoardServer::recordsCsv(HttpConnection* connection, const HttpHead& head, const char* contentType)
{
    if (refuseWithoutRecords(connection))
        return;
    // csv checks the query without asking the store: a bad query gets its refusal at once, a good
    // one yields a ListExport to stream.
    std::variant<ListExport, HttpReply> asked = RecordsView::csv(QUrlQuery(head.url()), settings_.zone);
    if (const auto* refusal = std::get_if<HttpReply>(&asked)) {
        connection->answer(*refusal, head.method != "HEAD");
        return;
    }
    streamList(
        connection, head,
        HttpReply{200, contentType, {}, {{"Content-Disposition", "attachment; filename=\"records.csv\""}}},
        std::get<ListExport>(std::move(asked)));
}

void BoardServer::streamList(HttpConnection* connection, const HttpHead& head, const HttpReply& answer,
                             ListExport list)
{
    // Each call hands the connection's socket to a new StreamedReply, so it runs at most once per
    // request, and the connection is not used after it.
    const auto streamed = [this, connection, answer](StreamedReply::Framing framing) {
        QByteArray early; // a GET has nothing after its head that the board reads
        auto* reply = new StreamedReply(connection->handOver(&early), answer, framing,
                                        settings_.connections.replyTimeoutMs, this);
        reply->start();
        return reply;
    };
    if (head.method == "HEAD") { // the head alone, its length unknown without the list
        // An empty final write sends the head alone, and the store is never asked.
        streamed(StreamedReply::Framing::UntilClose)->write({}, true);
        return;
    }
    // The list state is shared by every question and callback of this export; finished() on it
    // tells whether the piece just read was the last.
    const auto shared = std::make_shared<ListExport>(std::move(list));
    const auto pieceOf = [shared](RecordsView& view) { return view.piece(*shared); };
    // Chunked framing needs HTTP/1.1; a 1.0 client gets a body that ends when the connection
    // closes.
    const StreamedReply::Framing framing =
        head.isHttp11() ? StreamedReply::Framing::Chunked : StreamedReply::Framing::UntilClose;
    // The first piece decides the answer: a store that cannot give it gets a 503.
    const auto first = [=, this](std::optional<QByteArray> piece) {
        if (!piece) {
            connection->answer(HttpReply::error(503, RecordsView::UnavailableMessage));
            return;
        }
        StreamedReply* reply = streamed(framing);
        // Each time the reply wants more, one more piece is asked for; a failed piece aborts the
        // reply, since its 200 head has already been sent.
        connect(reply, &StreamedReply::wanted, this, [this, reply, shared, pieceOf] {
            queries_->ask<std::optional<QByteArray>>(
                reply, pieceOf,
                [reply, shared](std::optional<QByteArray> next) {
                    if (next)
                        reply->write(*next, shared->finished());
                    else
                        reply->abort();
                },
                QueryPool::Turn::Continued);
        });
        reply->write(*piece, shared->finished());
    };
    // When even the first question is refused, the connection has not been handed over, so it can
    // still answer with the busy 503.
    if (!queries_->ask<std::optional<QByteArray>>(connection, pieceOf, first))
        connection->answer(busy());
}

// Of the fixture's station, whose records these are; of the whole store on a board of records alone.
void BoardServer::yields(HttpConnection* connection, const HttpHead& head, const char* contentType)
{
    // The station is read now, on the board's thread; the current time is taken later, when the
    // question runs on a pool thread.
    const std::optional<QString> station =
        settings_.fixture ? std::optional(settings_.fixture->snapshot().station) : std::nullopt;
    askRecords(connection, head, contentType, [station, query = QUrlQuery(head.url())](RecordsView& view) {
        return view.yields(query, station, QDateTime::currentMSecsSinceEpoch());
    });
}

HttpReply BoardServer::eventsWithoutUpgrade(const QUrl&)
{
    // A plain GET of /events, without an upgrade, is told to upgrade.
    return HttpReply::upgradeRequired(QStringLiteral("/events is a WebSocket"));
}

HttpReply BoardServer::noRecords()
{
    return HttpReply::error(404, QStringLiteral("this board shows no records"));
}

HttpReply BoardServer::busy()
{
    HttpReply reply = HttpReply::error(503, QStringLiteral("The records store has too many questions "
                                                           "waiting; ask again in a moment."));
    // Asks the client to try again after one second.
    reply.headers.append({QByteArray("Retry-After"), QByteArray("1")});
    return reply;
}

HttpReply BoardServer::noPage(const QUrl& requestUrl)
{
    // Also answers /api/fixture on a board that has no fixture view.
    return HttpReply::error(404, QStringLiteral("the board has no page %1").arg(requestUrl.path()));
}

} // namespace ardenza::board
