#pragma once

#include "board/BoardAddress.h"
#include "board/ConnectionLimits.h"
#include "board/EventHub.h"
#include "board/HttpReply.h"
#include "board/ListExport.h"
#include "board/QueryPool.h"
#include "board/RefusalTally.h"

#include "records/connection/StoreLocation.h"

#include <QObject>
#include <QTimeZone>
#include <QUrl>

#include <memory>
#include <optional>

namespace ardenza::station {
class FixtureState;
}

// The station board: a read-only web page of the fixture and of the
// records, served by the program itself. Its page, script and style come
// from the program's resources; what it serves is a table of routes (path,
// method, handler, type of the answer). GET and HEAD only (anything else is 405); the data
// as JSON snapshots under /api/, live changes over a WebSocket at /events.
// On a loopback address only requests that name a loopback host are
// answered, so that no web site can reach the board through a name that
// points here; a request from another site's page is refused on every
// route, but for a link that opens the page itself. Every request is read
// within limits (ConnectionLimits) and answered on a connection of its own.
// Used from the thread that made it; nothing it does waits for a browser or
// for the store: the store's questions go to its threads (QueryPool) and
// exports are written as the client reads them (StreamedReply).
namespace ardenza::board {

class HttpConnection;
class HttpListener;
struct HttpHead;
struct KeptAnswers;
class Pacer;
class RecordsView;
class RecordsWatcher;

// Where an address holds at most half of the connections and of the event
// connections. On loopback every client is this machine, one address.
enum class PeerShares { BeyondLoopback, Always };

struct BoardSettings {
    BoardAddress address;
    station::FixtureState* fixture = nullptr;      // the fixture view; none: the records view alone
    std::optional<records::StoreLocation> records; // the records view; none: the fixture alone
    EventLimits events;
    ConnectionLimits connections;
    QueryLimits queries;
    PeerShares peerShares = PeerShares::BeyondLoopback;
    int refusalIntervalMs = 60000; // what was refused is told at most once per this
    int fixtureIntervalMs = 100;   // at most one fixture message per this
    int recordsIntervalMs = 1000;  // at most one records message per this; SQLite is looked at this often
    QTimeZone zone = QTimeZone::systemTimeZone(); // of the summary's hours and days
};

class BoardServer : public QObject {
    Q_OBJECT
public:
    explicit BoardServer(BoardSettings settings, QObject* parent = nullptr);
    ~BoardServer() override;

    // Listens; false with the address and the reason in *error.
    bool start(QString* error);
    BoardAddress address() const; // with the port it listens on
    QUrl url() const;             // http://127.0.0.1:8080/
    int eventClientCount() const;
    int connectionCount() const; // every socket it holds, the event connections among them

signals:
    // The store could not answer the page; the message names it, password masked.
    void storeFailed(const QString& message);
    // What clients sent that the board refused, at most once per refusalIntervalMs.
    void refused(const QString& summary);

private:
    struct Route {
        const char* path;
        QByteArray method;
        const char* contentType;                            // of the answer when it is no error
        HttpReply (BoardServer::*handler)(const QUrl& url); // answered at once
        // Or answered later, by the store's threads.
        void (BoardServer::*asker)(HttpConnection* connection, const HttpHead& head,
                                   const char* contentType) = nullptr;
        bool matches(const QString& requestPath) const;
    };
    static const Route routes_[];
    // The methods the routes of the path take; without a path, those of any route.
    static QByteArrayList methodsFor(const QString& path = {});

    void serve(HttpConnection* connection, const HttpHead& head);
    HttpReply page(const QUrl& url);
    HttpReply info(const QUrl& url);
    HttpReply fixture(const QUrl& url);
    void recordList(HttpConnection* connection, const HttpHead& head, const char* contentType);
    void recordsCsv(HttpConnection* connection, const HttpHead& head, const char* contentType);
    // A list read from the store as the client takes it; answer: the head of a 200.
    void streamList(HttpConnection* connection, const HttpHead& head, const HttpReply& answer,
                    ListExport list);
    void oneRecord(HttpConnection* connection, const HttpHead& head, const char* contentType);
    void summary(HttpConnection* connection, const HttpHead& head, const char* contentType);
    // The view's answer, worked out on the store's threads; a 503 when too many questions wait.
    void askRecords(HttpConnection* connection, const HttpHead& head, const char* contentType,
                    std::function<HttpReply(RecordsView&)> answer);
    bool refuseWithoutRecords(HttpConnection* connection);
    void yields(HttpConnection* connection, const HttpHead& head, const char* contentType);
    HttpReply eventsWithoutUpgrade(const QUrl& url);
    static HttpReply noRecords();
    static HttpReply busy();
    static HttpReply noPage(const QUrl& url);
    void openEvents(HttpConnection* connection, const HttpHead& head);
    bool hostAllowed(const HttpHead& head) const;
    static bool fromOwnPage(const HttpHead& head);
    static bool isNavigation(const HttpHead& head);
    void publishFixture();
    void publishRecords();

    BoardSettings settings_;
    RefusalTally refusals_;
    HttpListener* listener_;
    EventHub events_;
    std::shared_ptr<KeptAnswers> kept_;
    QStringList storedIds_;      // since the last records message
    bool storedUnknown_ = false; // records came that the store did not name
    std::unique_ptr<RecordsWatcher> watcher_;
    Pacer* fixturePacer_ = nullptr;
    Pacer* recordsPacer_ = nullptr;
    quint16 port_ = 0;
    std::unique_ptr<QueryPool> queries_; // last: its threads end first
};

} // namespace ardenza::board
