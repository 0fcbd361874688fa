#include "BoardSamples.h"
#include "support/BoardClient.h"
#include "support/PostgresServer.h"
#include "support/ProcessMemory.h"

#include "board/BoardServer.h"
#include "board/ListExport.h"
#include "board/RecordsParameters.h"
#include "board/RecordsView.h"
#include "board/StreamedReply.h"

#include "records/QuerySamples.h"
#include "records/model/RecordFormat.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ardenza::board;
using namespace ardenza::testing;
using ardenza::records::RecordFilter;
using ardenza::records::RecordStore;
using ardenza::records::StoreError;
using ardenza::records::StoreKind;
using ardenza::records::StoreLocation;

namespace {

constexpr int Doublings = 13; // the 8 samples made 65,536 records, about 24 MB of CSV

// Where a copy of a record starts.
enum class Copies {
    After,  // after every record before: the store grows in time
    Beside, // a millisecond after its record: the records' days fill up
};

// The store's records copied onto themselves, each copy with an id, a unit
// and a start of its own, until there are 2^times as many.
void doubleRecords(const StoreLocation& where, int times, Copies copies = Copies::After)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("doubling"));
        db.setDatabaseName(where.path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT name FROM pragma_table_info('ardenza_records')")));
        QStringList columns;
        while (query.next())
            columns.append(query.value(0).toString());
        QStringList copied = columns;
        const auto hex = [](int bytes) { return QStringLiteral("lower(hex(randomblob(%1)))").arg(bytes); };
        copied.replace(columns.indexOf(QLatin1String("id")),
                       QStringList{hex(4), hex(2), QStringLiteral("'4'||substr(%1,2)").arg(hex(2)),
                                   QStringLiteral("'8'||substr(%1,2)").arg(hex(2)), hex(6)}
                           .join(QLatin1String("||'-'||")));
        // Units of their own, as on a line: a unit tested again and again costs the store's triggers.
        copied.replace(columns.indexOf(QLatin1String("unit_id")),
                       QStringLiteral("CASE WHEN unit_id = '' THEN '' ELSE unit_id || '.' || "
                                      "(SELECT MAX(rowid) FROM ardenza_records) END"));
        copied.replace(columns.indexOf(QLatin1String("started_ms")),
                       copies == Copies::After
                           ? QStringLiteral("started_ms + (SELECT max(started_ms) - min(started_ms) + 1000 "
                                            "FROM ardenza_records)")
                           : QStringLiteral("started_ms + 1"));
        const QString copy = QStringLiteral("INSERT INTO ardenza_records (%1) SELECT %2 FROM ardenza_records")
                                 .arg(columns.join(QLatin1Char(',')), copied.join(QLatin1Char(',')));
        QVERIFY(query.exec(QStringLiteral("BEGIN")));
        for (int i = 0; i < times; ++i)
            QVERIFY2(query.exec(copy), qPrintable(query.lastError().text()));
        QVERIFY(query.exec(QStringLiteral("COMMIT")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("doubling"));
}

QByteArray csvOf(const StoreLocation& where, const RecordFilter& filter)
{
    RecordStore store(where);
    StoreError error;
    const std::optional<QList<ardenza::records::ModuleRecord>> listed = store.list(filter, &error);
    if (!listed)
        qFatal("%s", qPrintable(error.message));
    return ardenza::records::listCsv(*listed);
}

// A client connection with a small receive buffer that sends the request
// and then reads only when told: its descriptor, or -1. The caller closes it.
int openQuietClient(quint16 port, const QByteArray& request)
{
    const int fd = openStalledSocket(port, request);
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// What has come on the descriptor so far, at most limit bytes more; sets
// *closed when the board has closed it.
void readSome(int fd, QByteArray& into, qsizetype limit, bool* closed)
{
    char buffer[16384];
    while (limit > 0) {
        const ssize_t got = ::recv(fd, buffer, std::size_t(std::min<qsizetype>(limit, sizeof buffer)), 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            *closed = true;
            return;
        }
        if (got < 0)
            return;
        into.append(buffer, got);
        limit -= got;
    }
}

QByteArray getRequest(quint16 port, const QByteArray& path, const QByteArray& version = "HTTP/1.1")
{
    return "GET " + path + ' ' + version + "\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
}

StoreLocation postgresStore(const PostgresServer& server)
{
    return storeAt(QStringLiteral("postgresql://%1@127.0.0.1:%2/board")
                       .arg(QLatin1String(PostgresServer::User))
                       .arg(server.port()));
}

// The server started, with a store of the query samples; a location of no
// store when it cannot start.
StoreLocation startWithSamples(PostgresServer& server)
{
    if (!server.start() || !server.createDatabase(QStringLiteral("board")))
        return {};
    const StoreLocation store = postgresStore(server);
    storeRecords(store, queryRecords());
    return store;
}

// The records table locked by a transaction of the test's own, which makes
// any query of the board wait for it: a slow query without timing. Should
// the board never let the test go on, the server ends the transaction by
// itself after a while.
class RecordsLock {
public:
    explicit RecordsLock(const PostgresServer& server)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), Name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(server.port());
        db.setDatabaseName(QStringLiteral("board"));
        db.setUserName(QLatin1String(PostgresServer::User));
    }
    ~RecordsLock() { QSqlDatabase::removeDatabase(Name); }

    bool take()
    {
        QSqlDatabase db = QSqlDatabase::database(Name);
        QSqlQuery query(db);
        return db.isOpen() && query.exec(QStringLiteral("SET idle_in_transaction_session_timeout = '15s'")) &&
               query.exec(QStringLiteral("BEGIN")) &&
               query.exec(QStringLiteral("LOCK TABLE ardenza_records IN ACCESS EXCLUSIVE MODE"));
    }
    // A query of another session waits for the lock, as the server says.
    bool waitedFor() const
    {
        QSqlQuery query(QSqlDatabase::database(Name));
        return query.exec(QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted")) &&
               query.next() && query.value(0).toInt() > 0;
    }
    bool release() { return QSqlQuery(QSqlDatabase::database(Name)).exec(QStringLiteral("COMMIT")); }

private:
    static inline const QString Name = QStringLiteral("locker");
};

// Asked twice of a board whose one store thread runs slowPath into its
// statement limit: a 504 naming the limit each time, so the thread was free
// for the second, and nothing told of the store, which is not failing.
void expectEndedAtTheLimit(BoardServer& board, const QByteArray& slowPath, const QString& limitText)
{
    QSignalSpy failures(&board, &BoardServer::storeFailed);
    for (int n = 0; n < 2; ++n) {
        const HttpAnswer answer = httpGet(board.address().port, slowPath);
        QCOMPARE(answer.status, 504);
        QVERIFY2(answer.body.contains(limitText.toUtf8()), answer.body.constData());
    }
    QCOMPARE(failures.count(), 0);
}

QByteArray bodyOf(const QByteArray& received)
{
    return received.mid(received.indexOf("\r\n\r\n") + 4);
}

// The first chunk's bytes of a chunked body begun.
QByteArray unchunkedStart(const QByteArray& body)
{
    const qsizetype lineEnd = body.indexOf("\r\n");
    return lineEnd < 0 ? QByteArray() : body.mid(lineEnd + 2);
}

} // namespace

class TestBoardAnswers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void export_isTheWholeListsCsv_data();
    void export_isTheWholeListsCsv();
    void longPage_isThePageBuiltWhole_data();
    void longPage_isThePageBuiltWhole();
    void readInPartsWithPauses_isTheSame_data();
    void readInPartsWithPauses_isTheSame();
    void export_toHttp10_endsWithTheConnection();
    void export_head_isTheHeadAlone_data();
    void export_head_isTheHeadAlone();
    void exports_nobodyReads_memoryBoundedAndDropped_data();
    void exports_nobodyReads_memoryBoundedAndDropped();
    void export_storeGoneMidway_cutShort_data();
    void export_storeGoneMidway_cutShort();
    void slowQuery_operatorsPagesAnsweredMeanwhile();
    void slowQueries_beyondTheQueue_get503();
    void slowQuery_endedAtTheLimit_sqlite();
    void slowQuery_endedAtTheLimit_postgresql();

private:
    std::unique_ptr<BoardServer> startBoard(BoardSettings settings);

    QTemporaryDir folder_;
    StoreLocation large_;
};

std::unique_ptr<BoardServer> TestBoardAnswers::startBoard(BoardSettings settings)
{
    auto board = std::make_unique<BoardServer>(std::move(settings));
    QString error;
    if (!board->start(&error))
        qFatal("%s", qPrintable(error));
    return board;
}

void TestBoardAnswers::initTestCase()
{
    QVERIFY(folder_.isValid());
    large_ = storeAt(QStringLiteral("sqlite:") + folder_.filePath(QStringLiteral("large.sqlite")));
    storeRecords(large_, queryRecords());
    doubleRecords(large_, Doublings);
}

void TestBoardAnswers::export_isTheWholeListsCsv_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<RecordFilter>("filter");

    QTest::newRow("everything") << QByteArray() << RecordFilter{};
    QTest::newRow("a station") << QByteArray("station=line-2")
                               << RecordFilter{.station = QStringLiteral("line-2")};
    QTest::newRow("the newest 1000, over pieces") << QByteArray("limit=1000") << RecordFilter{.limit = 1000};
    QTest::newRow("the newest 5, of a status")
        << QByteArray("status=failed&limit=5")
        << RecordFilter{.status = ardenza::records::RecordStatus::Failed, .limit = 5};
    QTest::newRow("none: the heading alone")
        << QByteArray("unit=nobody") << RecordFilter{.unitId = QStringLiteral("nobody")};
}

void TestBoardAnswers::export_isTheWholeListsCsv()
{
    QFETCH(QByteArray, query);
    QFETCH(RecordFilter, filter);
    const std::unique_ptr<BoardServer> board = startBoard({.records = large_});
    const HttpAnswer answer = httpGet(board->address().port, "/api/records.csv?" + query);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.headers.value("transfer-encoding"), QByteArray("chunked"));
    QCOMPARE(answer.headers.value("content-disposition"), QByteArray("attachment; filename=\"records.csv\""));
    QCOMPARE(answer.body, csvOf(large_, filter));
}

void TestBoardAnswers::longPage_isThePageBuiltWhole_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("records");

    QTest::newRow("none") << QStringLiteral("unit=nobody&limit=5") << 0;
    for (const int size : {1, 127, 128, 129, 1001, 5000})
        QTest::newRow(qPrintable(QStringLiteral("%1, more beyond").arg(size)))
            << QStringLiteral("limit=%1").arg(size) << size;
    QTest::newRow("all of a station, none beyond") << QStringLiteral("station=line-2&limit=100000") << -1;
    // Where a page of 5000 ended, as a browser asks for the next.
    RecordsView view(large_, QTimeZone::systemTimeZone(), nullptr);
    const QString next = QJsonDocument::fromJson(view.list(QUrlQuery(QStringLiteral("limit=5000"))).body)
                             .object()
                             .value(QStringLiteral("next"))
                             .toString();
    QVERIFY(!next.isEmpty());
    QTest::newRow("the next page of 1001")
        << QStringLiteral("limit=1001&before=%1").arg(QString::fromLatin1(QUrl::toPercentEncoding(next)))
        << 1001;
}

void TestBoardAnswers::longPage_isThePageBuiltWhole()
{
    QFETCH(QString, query);
    QFETCH(int, records);
    RecordsView view(large_, QTimeZone::systemTimeZone(), nullptr);
    const HttpReply whole = view.list(QUrlQuery(query));
    QCOMPARE(whole.status, 200);

    QString problem;
    const std::optional<RecordsParameters> parsed = RecordsParameters::parse(
        QUrlQuery(query), RecordsQuestion::List, QTimeZone::systemTimeZone(), &problem);
    QVERIFY2(parsed, qPrintable(problem));
    ListExport page(parsed->criteria.filter, ListExport::Format::Json);
    RecordStore store(large_);
    QByteArray streamed;
    int pieces = 0;
    while (!page.finished()) {
        StoreError error;
        const std::optional<QByteArray> piece = page.next(store, &error);
        QVERIFY2(piece, qPrintable(error.message));
        streamed += *piece;
        ++pieces;
    }
    QCOMPARE(streamed, whole.body);
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(streamed, &parseError);
    QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(parseError.errorString()));
    const qsizetype listed = json.object().value(QStringLiteral("records")).toArray().size();
    if (records >= 0)
        QCOMPARE(listed, records);
    // In pieces, one more when the last is full and the store has no more.
    const int least = std::max(1, int((listed + RecordPieces::PieceRows - 1) / RecordPieces::PieceRows));
    QVERIFY2(pieces == least || pieces == least + 1, qPrintable(QString::number(pieces)));
}

void TestBoardAnswers::readInPartsWithPauses_isTheSame_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("whole"); // as the records library writes it in one go

    QTest::newRow("the CSV of everything") << QByteArray("/api/records.csv") << csvOf(large_, {});
    RecordsView view(large_, QTimeZone::systemTimeZone(), nullptr);
    const QByteArray page = view.list(QUrlQuery(QStringLiteral("limit=1000"))).body;
    QVERIFY(page.size() > 4 * StreamedReply::LowWaterBytes);
    QTest::newRow("a page of 1000") << QByteArray("/api/records?limit=1000") << page;
    QTest::newRow("a page of 5000, streamed")
        << QByteArray("/api/records?limit=5000") << view.list(QUrlQuery(QStringLiteral("limit=5000"))).body;
}

void TestBoardAnswers::readInPartsWithPauses_isTheSame()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, whole);
    const std::unique_ptr<BoardServer> board = startBoard({.records = large_});
    const quint16 port = board->address().port;
    const int fd = openQuietClient(port, getRequest(port, path));
    QVERIFY(fd >= 0);
    const auto closeClient = qScopeGuard([fd] { ::close(fd); });
    QByteArray received;
    bool closed = false;
    // A part, a pause long enough for the board to stop, and so on to the end.
    const qsizetype part = std::max<qsizetype>(whole.size() / 8, 4096);
    for (int parts = 0; !closed; ++parts) {
        const qsizetype had = received.size();
        QVERIFY(spinUntil([&] {
            readSome(fd, received, part - (received.size() - had), &closed);
            return closed || received.size() - had >= part;
        }));
        QTest::qWait(parts < 3 ? 300 : 0);
    }
    const HttpAnswer answer = answerHead(received);
    QCOMPARE(answer.status, 200);
    const std::optional<QByteArray> body = answer.headers.contains("content-length")
                                               ? std::optional(bodyOf(received))
                                               : unchunked(bodyOf(received));
    QVERIFY(body);
    QCOMPARE(*body, whole);
}

void TestBoardAnswers::export_toHttp10_endsWithTheConnection()
{
    const std::unique_ptr<BoardServer> board = startBoard({.records = large_});
    const quint16 port = board->address().port;
    const HttpAnswer answer =
        rawExchange(port, getRequest(port, "/api/records.csv?station=line-3", "HTTP/1.0"), 30000);
    QCOMPARE(answer.status, 200);
    QVERIFY(!answer.headers.contains("transfer-encoding"));
    QVERIFY(!answer.headers.contains("content-length"));
    QCOMPARE(answer.body, csvOf(large_, {.station = QStringLiteral("line-3")}));
}

void TestBoardAnswers::export_head_isTheHeadAlone_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("contentType");

    QTest::newRow("the CSV") << QByteArray("/api/records.csv") << QByteArray("text/csv; charset=utf-8");
    QTest::newRow("a page of 5000") << QByteArray("/api/records?limit=5000")
                                    << QByteArray("application/json");
}

void TestBoardAnswers::export_head_isTheHeadAlone()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, contentType);
    const std::unique_ptr<BoardServer> board = startBoard({.records = large_});
    const quint16 port = board->address().port;
    const HttpAnswer answer = rawExchange(
        port, "HEAD " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.headers.value("content-type"), contentType);
    QVERIFY(answer.body.isEmpty());
}

void TestBoardAnswers::exports_nobodyReads_memoryBoundedAndDropped_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("bodyStart");

    // The whole CSV is 24 MB (built whole, it took 330 MB); the whole store's page 44 MB.
    QTest::newRow("the CSV") << QByteArray("/api/records.csv") << ardenza::records::csvHeading();
    QTest::newRow("a page of every record")
        << QByteArray("/api/records?limit=65536") << QByteArray("{\"limit\":65536,\"more\":false,");
}

void TestBoardAnswers::exports_nobodyReads_memoryBoundedAndDropped()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, bodyStart);
    constexpr int Clients = 8;
    constexpr qint64 MostGrowthKb = 24 * 1024;
    const std::unique_ptr<BoardServer> board =
        startBoard({.records = large_, .connections = {.replyTimeoutMs = 10000}});
    const quint16 port = board->address().port;
    // The store's connections and their caches opened first, by an export read whole.
    QCOMPARE(httpGet(port, path).status, 200);
    QVERIFY(spinUntil([&] { return board->connectionCount() == 0; }));
    QVERIFY(resetPeakResident());
    const qint64 before = residentKb();

    QList<int> clients;
    const auto closeClients = qScopeGuard([&clients] {
        for (const int fd : clients)
            ::close(fd);
    });
    for (int i = 0; i < Clients; ++i) {
        clients.append(openQuietClient(port, getRequest(port, path)));
        QVERIFY(clients.last() >= 0);
    }
    QVERIFY(spinUntil([&] { return board->connectionCount() == Clients; }));
    // Each has its answer begun, read no further.
    QElapsedTimer beginning;
    beginning.start();
    for (const int fd : clients) {
        QByteArray begun;
        bool closed = false;
        QVERIFY(spinUntil([&] {
            readSome(fd, begun, 1024 - begun.size(), &closed);
            return closed || begun.size() >= 1024;
        }));
        QVERIFY2(answerHead(begun).status == 200, begun.constData());
        QVERIFY2(unchunkedStart(bodyOf(begun)).startsWith(bodyStart), begun.constData());
    }
    qInfo("their answers begun within %lld ms", beginning.elapsed());
    // Each stops once its buffers are full; after the write timeout without
    // a byte taken, it is dropped.
    QVERIFY(spinUntil([&] { return board->connectionCount() == 0; }, 60000));
    const qint64 growth = peakResidentKb() - before;
    qInfo("%d clients that never read: the board grew by %lld kB at most", Clients, growth);
    QVERIFY2(growth < MostGrowthKb, qPrintable(QString::number(growth)));
    // Reset at once, not left to the kernel to go on sending what it holds for minutes.
    for (const int fd : clients)
        QVERIFY(spinUntil([fd] {
            tcp_info info{};
            socklen_t size = sizeof info;
            return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
        }));
}

void TestBoardAnswers::export_storeGoneMidway_cutShort_data()
{
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("the CSV") << QByteArray("/api/records.csv");
    QTest::newRow("a page of 2000") << QByteArray("/api/records?limit=2000");
}

void TestBoardAnswers::export_storeGoneMidway_cutShort()
{
    QFETCH(QByteArray, path);
    PostgresServer server;
    QVERIFY2(server.start() && server.createDatabase(QStringLiteral("board")), qPrintable(server.error()));
    const StoreLocation postgres = postgresStore(server);
    QList<ardenza::records::ModuleRecord> many;
    for (int n = 0; n < 2000; ++n) {
        many.append(sampleRecord(1000 + n));
        many.last().startedMs = QueryStartMs + n * 1000;
    }
    storeRecords(postgres, many);
    const std::unique_ptr<BoardServer> board = startBoard({.records = postgres});
    const quint16 port = board->address().port;
    QSignalSpy failures(board.get(), &BoardServer::storeFailed);

    const int fd = openQuietClient(port, getRequest(port, path));
    QVERIFY(fd >= 0);
    const auto closeClient = qScopeGuard([fd] { ::close(fd); });
    QByteArray received;
    bool closed = false;
    QVERIFY(spinUntil([&] {
        readSome(fd, received, 4096 - received.size(), &closed);
        return received.size() >= 4096;
    }));
    QVERIFY(server.stop());
    QVERIFY(spinUntil([&] {
        readSome(fd, received, 1 << 30, &closed);
        return closed;
    }));
    QCOMPARE(answerHead(received).status, 200);
    QVERIFY(!unchunked(bodyOf(received)));
    QVERIFY(failures.count() >= 1);

    // Asked when the store is away, the answer is a 503 and no part of a list.
    const HttpAnswer refused = httpGet(port, path);
    QCOMPARE(refused.status, 503);
    QCOMPARE(refused.headers.value("content-type"), QByteArray("application/json"));
}

void TestBoardAnswers::slowQuery_operatorsPagesAnsweredMeanwhile()
{
    PostgresServer server;
    const StoreLocation postgres = startWithSamples(server);
    QVERIFY2(postgres.kind == StoreKind::Postgresql, qPrintable(server.error()));
    const std::unique_ptr<BoardServer> board = startBoard({.records = postgres});
    const quint16 port = board->address().port;

    // A query made slow: the records locked by a transaction of the test's
    // own, which the server ends by itself after a while should the board
    // never let the test go on.
    RecordsLock lock(server);
    QVERIFY(lock.take());

    const int asking = openQuietClient(port, getRequest(port, "/api/summary?by=station"));
    QVERIFY(asking >= 0);
    const auto closeAsking = qScopeGuard([asking] { ::close(asking); });
    QByteArray summary;
    bool summaryClosed = false;
    // The board's query is waiting for the lock when the server says so.
    QVERIFY(spinUntil([&] { return lock.waitedFor(); }));
    for (const QByteArray path : {"/api/info", "/", "/board.js", "/board.css"})
        QCOMPARE(httpGet(port, path).status, 200);
    readSome(asking, summary, 1 << 20, &summaryClosed);
    QVERIFY2(summary.isEmpty(), summary.constData()); // still asking

    QVERIFY(lock.release());
    QVERIFY(spinUntil([&] {
        readSome(asking, summary, 1 << 20, &summaryClosed);
        return summaryClosed;
    }));
    QCOMPARE(answerHead(summary).status, 200);
}

void TestBoardAnswers::slowQueries_beyondTheQueue_get503()
{
    PostgresServer server;
    const StoreLocation postgres = startWithSamples(server);
    QVERIFY2(postgres.kind == StoreKind::Postgresql, qPrintable(server.error()));
    const std::unique_ptr<BoardServer> board =
        startBoard({.records = postgres, .queries = {.threads = 1, .mostWaiting = 2}});
    const quint16 port = board->address().port;
    RecordsLock lock(server);
    QVERIFY(lock.take());

    // One being answered, two waiting: the fourth and fifth are refused at once.
    const QList<QByteArray> paths{"/api/summary?by=day", "/api/records?limit=3", "/api/records.csv",
                                  "/api/summary?by=station", "/api/records.csv?limit=2"};
    QList<int> clients;
    const auto closeClients = qScopeGuard([&clients] {
        for (const int fd : clients)
            ::close(fd);
    });
    QList<QByteArray> received(paths.size());
    QList<bool> closed(paths.size(), false);
    for (const QByteArray& path : paths) {
        clients.append(openQuietClient(port, getRequest(port, path)));
        QVERIFY(clients.last() >= 0);
        if (clients.size() == 1)
            QVERIFY(spinUntil([&] { return lock.waitedFor(); }));
    }
    // What has come to each; true once each of them is closed.
    const auto readEach = [&] {
        bool all = true;
        for (qsizetype i = 0; i < clients.size(); ++i) {
            bool wasClosed = closed[i];
            readSome(clients[i], received[i], 1 << 24, &wasClosed);
            closed[i] = wasClosed;
            all = all && wasClosed;
        }
        return all;
    };
    // Which of the last four came first is the kernel's to say; two of them wait.
    QVERIFY(spinUntil([&] {
        readEach();
        return std::count(closed.begin(), closed.end(), true) == 2;
    }));
    QVERIFY(received[0].isEmpty());
    for (int i = 1; i < 5; ++i) {
        if (!closed[i]) {
            QVERIFY(received[i].isEmpty());
            continue;
        }
        QCOMPARE(answerHead(received[i]).status, 503);
        QCOMPARE(answerHead(received[i]).headers.value("retry-after"), QByteArray("1"));
        received[i].clear();
    }
    QVERIFY(lock.release());
    QVERIFY(spinUntil(readEach));
    QCOMPARE(std::count_if(received.begin(), received.end(),
                           [](const QByteArray& r) { return answerHead(r).status == 200; }),
             3);
}

void TestBoardAnswers::slowQuery_endedAtTheLimit_sqlite()
{
    // 32,768 records within the samples' day: a summary of them all takes
    // far longer than 50 ms; a page of three, far less.
    const StoreLocation crowded =
        storeAt(QStringLiteral("sqlite:") + folder_.filePath(QStringLiteral("crowded.sqlite")));
    storeRecords(crowded, queryRecords());
    doubleRecords(crowded, 12, Copies::Beside);
    const std::unique_ptr<BoardServer> board =
        startBoard({.records = crowded, .queries = {.threads = 1, .statementLimitMs = 50}});
    expectEndedAtTheLimit(*board, "/api/summary?by=station&since=2025-12-15&until=2025-12-18",
                          QStringLiteral("0.05 s"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(httpGet(board->address().port, "/api/records?limit=3").status, 200);
}

void TestBoardAnswers::slowQuery_endedAtTheLimit_postgresql()
{
    PostgresServer server;
    const StoreLocation postgres = startWithSamples(server);
    QVERIFY2(postgres.kind == StoreKind::Postgresql, qPrintable(server.error()));
    const std::unique_ptr<BoardServer> board =
        startBoard({.records = postgres, .queries = {.threads = 1, .statementLimitMs = 300}});
    const quint16 port = board->address().port;
    // Its connection open before the lock, so that the question itself waits.
    QCOMPARE(httpGet(port, "/api/records?limit=3").status, 200);
    RecordsLock lock(server);
    QVERIFY(lock.take());
    expectEndedAtTheLimit(*board, "/api/summary?by=station", QStringLiteral("0.3 s"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(lock.release());
    QCOMPARE(httpGet(port, "/api/summary?by=station").status, 200);
}

QTEST_GUILESS_MAIN(TestBoardAnswers)
#include "test_board_answers.moc"
