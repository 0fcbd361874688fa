#include "BoardSamples.h"
#include "support/BoardClient.h"
#include "support/ProcessMemory.h"
#include "support/StreamingClient.h"

#include "board/BoardServer.h"
#include "station/FixtureState.h"

#include "records/QuerySamples.h"
#include "records/model/RecordFormat.h"
#include "records/store/RecordSchema.h"
#include "support/PostgresServer.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ardenza::board;
using ardenza::station::FixtureState;
using namespace ardenza::testing;
using ardenza::records::RecordStore;
using ardenza::records::StoreError;
using ardenza::records::StoreLocation;

Q_DECLARE_METATYPE(PeerShares)

namespace {

QJsonObject jsonOf(const HttpAnswer& answer)
{
    return QJsonDocument::fromJson(answer.body).object();
}

// What Qt itself says while a test runs, which no client may cause.
QStringList qtMessages;
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    qtMessages.append(message);
}

// A head of the form GET / HTTP/1.1 with this Host.
QByteArray withHost(QByteArray head, quint16 port)
{
    return head.replace("%1", QByteArray::number(port));
}

QString unitOfSlot(const QJsonObject& fixture, int index)
{
    return fixture.value(QStringLiteral("slots"))
        .toArray()
        .at(index)
        .toObject()
        .value(QStringLiteral("unit"))
        .toString();
}

} // namespace

class TestBoardServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pages_comeFromTheProgram_data();
    void pages_comeFromTheProgram();
    void paths_answerAsTheirRoute_data();
    void paths_answerAsTheirRoute();
    void methodsOtherThanGet_get405_data();
    void methodsOtherThanGet_get405();
    void bodiesAndEndlessHeads_areAnsweredAtTheHeadAndNeverKept_data();
    void bodiesAndEndlessHeads_areAnsweredAtTheHeadAndNeverKept();
    void malformedHeads_get400_data();
    void malformedHeads_get400();
    void protocolRequirements_data();
    void protocolRequirements();
    void otherSitesPages_areRefusedOnEveryRoute_data();
    void otherSitesPages_areRefusedOnEveryRoute();
    void connectionsWithoutAWholeHead_areClosedAndCapped_data();
    void connectionsWithoutAWholeHead_areClosedAndCapped();
    void connectionsWithoutAHead_giveWayToOnesThatAsk_data();
    void connectionsWithoutAHead_giveWayToOnesThatAsk();
    void silentConnections_toldAsIdle_onesThatLeaveFreeTheirPlace();
    void eventConnections_countAmongTheConnections();
    void refusals_areToldAtMostOncePerInterval();
    void refusedEventConnections_makeQtSayNothing();
    void unknownPaths_data();
    void unknownPaths();
    void hostHeader_mustNameThisMachine_data();
    void hostHeader_mustNameThisMachine();
    void fixture_asJsonAndAsEvents();
    void events_refuseOtherPagesAndPaths_data();
    void events_refuseOtherPagesAndPaths();
    void events_boundedInNumber();
    void events_anAddressHoldsHalf_aFullCapClosesTheOldestOfTheAddressHoldingMost();
    void events_thatNeverAnswerAPing_areClosed();
    void events_aBrowserThatStopsReading_isDroppedWithinTheStallTime_data();
    void events_aBrowserThatStopsReading_isDroppedWithinTheStallTime();
    void events_stalledClientIsDroppedWhileOthersKeepUp();
    void records_filter_data();
    void records_filter();
    void records_csvIsTheRecordsLibrarys();
    void records_oneWithItsRegisters();
    void records_summaryPerDay();
    void records_badFilterNamesTheParameter();
    void records_yieldOfTheFixturesStation();
    void records_sqliteInsertReachesTheEvents();
    void records_postgresNotifiesAndNeverShowsTheLocation();
    void recordsAlone_hasNoFixture();

private:
    std::unique_ptr<BoardServer> startBoard(BoardSettings settings);

    QTemporaryDir folder_;
    StoreLocation sqlite_;
    std::unique_ptr<FixtureState> fixture_;
    std::unique_ptr<BoardServer> board_;
    quint16 port_ = 0;
};

std::unique_ptr<BoardServer> TestBoardServer::startBoard(BoardSettings settings)
{
    auto board = std::make_unique<BoardServer>(std::move(settings));
    QString error;
    if (!board->start(&error))
        qFatal("%s", qPrintable(error));
    return board;
}

void TestBoardServer::initTestCase()
{
    QVERIFY(folder_.isValid());
    sqlite_ = storeAt(QStringLiteral("sqlite:") + folder_.filePath(QStringLiteral("records.sqlite")));
    storeRecords(sqlite_, queryRecords());
}

void TestBoardServer::init()
{
    fixture_ = std::make_unique<FixtureState>();
    fixture_->setStation(QStringLiteral("line-1"));
    fixture_->setSlots({QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")});
    board_ = startBoard(
        {.fixture = fixture_.get(), .records = sqlite_, .recordsIntervalMs = 50, .zone = QTimeZone::utc()});
    port_ = board_->address().port;
    QVERIFY(port_ != 0);
}

void TestBoardServer::cleanup()
{
    board_.reset();
    fixture_.reset();
}

void TestBoardServer::pages_comeFromTheProgram_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("contains");

    QTest::newRow("page") << QByteArray("/") << QByteArray("text/html; charset=utf-8")
                          << QByteArray("<title>Station board</title>");
    QTest::newRow("script") << QByteArray("/board.js") << QByteArray("text/javascript; charset=utf-8")
                            << QByteArray("textContent");
    QTest::newRow("style") << QByteArray("/board.css") << QByteArray("text/css; charset=utf-8")
                           << QByteArray(":root");
    QTest::newRow("icon") << QByteArray("/favicon.svg") << QByteArray("image/svg+xml") << QByteArray("<svg");
    QTest::newRow("info")
        << QByteArray("/api/info") << QByteArray("application/json")
        << QByteArray(R"({"fixture":true,"records":true,"recordsUpdates":"poll","station":"line-1",)"
                      R"("store":"records.sqlite"})");
}

void TestBoardServer::pages_comeFromTheProgram()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, contains);

    const HttpAnswer answer = httpGet(port_, path);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.headers.value("content-type"), type);
    QVERIFY2(answer.body.contains(contains), answer.body.left(200).constData());
    QCOMPARE(answer.headers.value("cache-control"), QByteArray("no-store"));
    QCOMPARE(answer.headers.value("x-content-type-options"), QByteArray("nosniff"));
    QVERIFY(
        answer.headers.value("content-security-policy").startsWith("default-src 'none'; script-src 'self'"));
}

void TestBoardServer::paths_answerAsTheirRoute_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("type");

    const QByteArray json("application/json");
    QTest::newRow("a query on a page")
        << QByteArray("/board.js?v=2") << 200 << QByteArray("text/javascript; charset=utf-8");
    QTest::newRow("the CSV") << QByteArray("/api/records.csv") << 200
                             << QByteArray("text/csv; charset=utf-8");
    QTest::newRow("no such page") << QByteArray("/nothing") << 404 << json;
    QTest::newRow("a page's name and more") << QByteArray("/board.jsx") << 404 << json;
    QTest::newRow("under a page") << QByteArray("/board.js/x") << 404 << json;
    QTest::newRow("a path in front") << QByteArray("/x/api/info") << 404 << json;
    QTest::newRow("a record without an id") << QByteArray("/api/records/") << 400 << json;
    QTest::newRow("a record with no id") << QByteArray("/api/records/x") << 400 << json;
    QTest::newRow("events without the upgrade") << QByteArray("/events") << 426 << json;
}

void TestBoardServer::paths_answerAsTheirRoute()
{
    QFETCH(QByteArray, path);

    const HttpAnswer answer = httpGet(port_, path);
    QTEST(answer.status, "status");
    QTEST(answer.headers.value("content-type"), "type");
}

void TestBoardServer::methodsOtherThanGet_get405_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");

    for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE", "PROPFIND"})
        for (const char* path : {"/", "/api/fixture", "/api/records", "/events", "/nothing"})
            QTest::addRow("%s %s", method, path) << QByteArray(method) << QByteArray(path);
}

void TestBoardServer::methodsOtherThanGet_get405()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);

    const HttpAnswer answer = httpRequest(port_, method, path, {}, R"({"stop":true})");
    QCOMPARE(answer.status, 405);
    QCOMPARE(answer.headers.value("allow"), QByteArray("GET, HEAD"));
}

void TestBoardServer::bodiesAndEndlessHeads_areAnsweredAtTheHeadAndNeverKept_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("filler"); // sent again and again after the head
    QTest::addColumn<int>("streams");       // at once
    QTest::addColumn<int>("status");

    const QByteArray body(65536, 'x');
    const QByteArray headerLines = QByteArray("X-Filler: ") + QByteArray(54, 'a') + "\r\n";
    const QByteArray host = "Host: 127.0.0.1:%1\r\n";
    // clang-format off
    QTest::newRow("a POST without end") << "POST /api/fixture HTTP/1.1\r\n" + host +
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 100000000000\r\n\r\n" << body << 1 << 405;
    QTest::newRow("four POSTs of 100 MB at once") << "POST / HTTP/1.1\r\n" + host +
        "Content-Length: 100000000\r\n\r\n" << body << 4 << 405;
    QTest::newRow("a chunked POST") << "POST / HTTP/1.1\r\n" + host +
        "Transfer-Encoding: chunked\r\n\r\n" << "10000\r\n" + body + "\r\n" << 1 << 405;
    QTest::newRow("a PUT") << "PUT /api/records HTTP/1.1\r\n" + host + "Content-Length: 50000000\r\n\r\n"
        << body << 1 << 405;
    QTest::newRow("a GET with a body") << "GET /api/records HTTP/1.1\r\n" + host +
        "Content-Length: 100000000\r\n\r\n" << body << 1 << 413;
    QTest::newRow("a chunked GET") << "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n"
        << "10000\r\n" + body + "\r\n" << 1 << 413;
    QTest::newRow("an event request with a body") << "GET /events HTTP/1.1\r\n" + host +
        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        "Sec-WebSocket-Version: 13\r\nContent-Length: 100000000\r\n\r\n" << body << 1 << 413;
    QTest::newRow("header fields without end") << "GET / HTTP/1.1\r\n" + host << headerLines << 1 << 431;
    QTest::newRow("a header line without end") << "GET / HTTP/1.1\r\n" + host + "Cookie: " << QByteArray(4096, 'c')
        << 4 << 431;
    QTest::newRow("a request line without end") << QByteArray("GET /") << QByteArray(4096, 'p') << 1 << 431;
    // clang-format on
}

void TestBoardServer::bodiesAndEndlessHeads_areAnsweredAtTheHeadAndNeverKept()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, filler);
    QFETCH(int, streams);
    QFETCH(int, status);

    // Each stream may send this much; what the board keeps of it shows in its memory.
    constexpr qint64 Limit = 128 * 1024 * 1024;
    QVERIFY(resetPeakResident());
    const qint64 before = residentKb();
    std::vector<std::unique_ptr<StreamingClient>> clients;
    for (int n = 0; n < streams; ++n)
        clients.push_back(std::make_unique<StreamingClient>(port_, withHost(head, port_), filler, Limit));
    QVERIFY(spinUntil(
        [&] { return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->done(); }); },
        60000));
    const qint64 peak = peakResidentKb();
    qInfo("resident %lld kB before, at most %lld kB while %d streams were refused", before, peak, streams);
    for (const auto& client : clients) {
        const StreamOutcome& outcome = client->outcome();
        QCOMPARE(answerHead(outcome.received).status, status);
        QVERIFY2(outcome.closed, "the board closes the connection after its answer");
        // The kernel's buffers take some before the board answers; the board takes none.
        QVERIFY2(outcome.sent < 32 * 1024 * 1024, qPrintable(QString::number(outcome.sent)));
    }
    QVERIFY2(double(peak) / double(before) <= 1.1,
             qPrintable(QStringLiteral("%1 kB, then %2 kB").arg(before).arg(peak)));
    QCOMPARE(httpGet(port_, "/api/info").status, 200);
}

void TestBoardServer::malformedHeads_get400_data()
{
    QTest::addColumn<QByteArray>("request");

    QTest::newRow("lines ended by LF alone") << QByteArray("GET / HTTP/1.1\nHost: 127.0.0.1:%1\n\r\n\r\n");
    QTest::newRow("a folded header line")
        << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1:%1\r\nX-A: 1\r\n 2\r\n\r\n");
    QTest::newRow("a blank before the colon") << QByteArray("GET / HTTP/1.1\r\nHost : 127.0.0.1:%1\r\n\r\n");
    QTest::newRow("a line without a colon") << QByteArray("GET / HTTP/1.1\r\nHost 127.0.0.1:%1\r\n\r\n");
    QTest::newRow("no version") << QByteArray("GET /\r\nHost: 127.0.0.1:%1\r\n\r\n");
    QTest::newRow("another version") << QByteArray("GET / HTTP/2.0\r\nHost: 127.0.0.1:%1\r\n\r\n");
    QTest::newRow("two blanks in the request line")
        << QByteArray("GET  / HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n\r\n");
    QTest::newRow("a full URL of another scheme as the target")
        << QByteArray("GET https://127.0.0.1:%1/ HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n\r\n");
    QTest::newRow("a full URL with a user")
        << QByteArray("GET http://me@127.0.0.1:%1/ HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n\r\n");
    QTest::newRow("a control character in a value")
        << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1:%1\r\nX-A: a\x01b\r\n\r\n");
    QTest::newRow("a NUL in the target")
        << QByteArray("GET /") + '\0' + "x HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n\r\n";
}

void TestBoardServer::malformedHeads_get400()
{
    QFETCH(QByteArray, request);

    const HttpAnswer answer = rawExchange(port_, withHost(request, port_));
    QCOMPARE(answer.status, 400);
    QCOMPARE(jsonOf(answer).value(QStringLiteral("error")).toString(),
             QStringLiteral("that is no HTTP request the board reads"));
}

void TestBoardServer::protocolRequirements_data()
{
    QTest::addColumn<QByteArray>("request"); // %1: the board's port
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("field"); // a field the answer has, with its value
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("withBody");

    const QByteArray host = "Host: 127.0.0.1:%1\r\n";
    const QByteArray upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    const QByteArray none;
    // clang-format off
    QTest::newRow("HTTP/1.1 without Host") << QByteArray("GET /api/info HTTP/1.1\r\n\r\n") << 400 << none << none << true;
    QTest::newRow("two Host fields") << "GET /api/info HTTP/1.1\r\n" + host + host + "\r\n" << 400 << none << none << true;
    QTest::newRow("Host with a second port") << QByteArray("GET /api/info HTTP/1.1\r\nHost: 127.0.0.1:80:evil\r\n\r\n")
        << 400 << none << none << true;
    QTest::newRow("Host with a name after the address") << QByteArray("GET /api/info HTTP/1.1\r\nHost: [::1]evil.example\r\n\r\n")
        << 400 << none << none << true;
    QTest::newRow("Host of a port beyond 65535") << QByteArray("GET /api/info HTTP/1.1\r\nHost: 127.0.0.1:65616\r\n\r\n")
        << 400 << none << none << true;
    QTest::newRow("Host with a blank") << QByteArray("GET /api/info HTTP/1.1\r\nHost: 127.0.0.1 evil\r\n\r\n")
        << 400 << none << none << true;
    QTest::newRow("HEAD: a GET without the body") << "HEAD /api/info HTTP/1.1\r\n" + host + "\r\n" << 200
        << QByteArray("content-type") << QByteArray("application/json") << false;
    QTest::newRow("HEAD of no page") << "HEAD /nothing HTTP/1.1\r\n" + host + "\r\n" << 404 << none << none << false;
    QTest::newRow("HEAD of the events") << "HEAD /events HTTP/1.1\r\n" + host + upgrade + "\r\n" << 426
        << QByteArray("upgrade") << QByteArray("websocket") << false;
    QTest::newRow("426 names the upgrade") << "GET /events HTTP/1.1\r\n" + host + "\r\n" << 426
        << QByteArray("upgrade") << QByteArray("websocket") << true;
    QTest::newRow("426 of another WebSocket version") << "GET /events HTTP/1.1\r\n" + host + upgrade +
        "Sec-WebSocket-Version: 8\r\n\r\n" << 426 << QByteArray("upgrade") << QByteArray("websocket") << true;
    QTest::newRow("an absolute target") << "GET http://127.0.0.1:%1/api/info HTTP/1.1\r\n" + host + "\r\n" << 200
        << QByteArray("content-type") << QByteArray("application/json") << true;
    QTest::newRow("an absolute target without a path") << "GET HTTP://localhost:%1 HTTP/1.1\r\n" + host + "\r\n"
        << 200 << QByteArray("content-type") << QByteArray("text/html; charset=utf-8") << true;
    QTest::newRow("an absolute target names the host") << "GET http://evil.example/api/info HTTP/1.1\r\n" + host +
        "\r\n" << 403 << none << none << true;
    QTest::newRow("HTTP/1.2, read as 1.1") << "GET /api/info HTTP/1.2\r\n" + host + "\r\n" << 200
        << QByteArray("content-type") << QByteArray("application/json") << true;
    QTest::newRow("HTTP/1.2 without Host") << QByteArray("GET /api/info HTTP/1.2\r\n\r\n") << 400 << none << none << true;
    QTest::newRow("a head ended by LF alone") << "GET /api/info HTTP/1.1\r\n" + host + "\n" << 400 << none << none << true;
    QTest::newRow("a head of lines ended by CR alone") << QByteArray("GET /api/info HTTP/1.1\rHost: 127.0.0.1:%1\r\r")
        << 400 << none << none << true;
    QTest::newRow("a request line ended by LF alone") << QByteArray("GET /api/info HTTP/1.1\n") << 400 << none << none << true;
    QTest::newRow("a WebSocket without Host") << "GET /events HTTP/1.1\r\n" + upgrade + "Sec-WebSocket-Version: 13\r\n\r\n"
        << 400 << none << none << true;
    QTest::newRow("a summary since a day to come") << "GET /api/summary?since=9999-12-01 HTTP/1.1\r\n" + host + "\r\n"
        << 400 << none << none << true;
    // clang-format on
}

void TestBoardServer::protocolRequirements()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, field);
    QFETCH(bool, withBody);

    const HttpAnswer answer = rawExchange(port_, withHost(request, port_));
    QTEST(answer.status, "status");
    if (!field.isEmpty())
        QTEST(answer.headers.value(field), "value");
    // Every answer is dated (RFC 9110 6.6.1), in the one form HTTP has.
    static const QRegularExpression date(QStringLiteral(
        "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "\\d{4} \\d\\d:\\d\\d:\\d\\d GMT$"));
    const QString dated = QString::fromLatin1(answer.headers.value("date"));
    QVERIFY2(date.match(dated).hasMatch(), qPrintable(dated));
    QDateTime when = QLocale::c().toDateTime(dated.chopped(4), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"));
    when.setTimeZone(QTimeZone::utc());
    QVERIFY2(qAbs(when.secsTo(QDateTime::currentDateTimeUtc())) < 600, qPrintable(dated));
    // A HEAD's answer has the GET's length and nothing after its head.
    const qint64 length = answer.headers.value("content-length").toLongLong();
    QCOMPARE(answer.body.size(), withBody ? length : 0);
    QVERIFY(length > 0);
}

void TestBoardServer::otherSitesPages_areRefusedOnEveryRoute_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("fields"); // what the browser says of the page that asks; %1: the port
    QTest::addColumn<int>("status");        // when the page is the board's own

    const QList<std::pair<const char*, QByteArray>> senders{
        {"another site", "Origin: http://evil.example\r\nSec-Fetch-Site: cross-site\r\n"},
        {"another site's Origin alone", "Origin: http://evil.example\r\n"},
        {"another port of this machine", "Origin: http://127.0.0.1:1\r\nSec-Fetch-Site: same-site\r\n"},
        {"another site, said by Fetch alone", "Sec-Fetch-Site: cross-site\r\n"},
        {"a sandboxed page", "Origin: null\r\n"},
        {"an Origin of HTTPS", "Origin: https://127.0.0.1:%1\r\n"},
    };
    const QList<std::pair<QByteArray, int>> routes{
        {"/", 200},
        {"/board.js", 200},
        {"/board.css", 200},
        {"/favicon.svg", 200},
        {"/api/info", 200},
        {"/api/fixture", 200},
        {"/api/records", 200},
        {"/api/records.csv", 200},
        {"/api/summary", 200},
        {"/api/records/x", 400},
        {"/events", 426},
        {"/nothing", 404},
    };
    for (const auto& [path, status] : routes) {
        for (const auto& [sender, fields] : senders)
            QTest::addRow("%s from %s", path.constData(), sender) << path << fields << 403;
        QTest::addRow("%s from the board's page", path.constData())
            << path << QByteArray("Origin: http://127.0.0.1:%1\r\nSec-Fetch-Site: same-origin\r\n") << status;
        QTest::addRow("%s typed in", path.constData())
            << path << QByteArray("Sec-Fetch-Site: none\r\n") << status;
        QTest::addRow("%s from the board's page as localhost", path.constData())
            << path << QByteArray("Origin: http://LOCALHOST:%1\r\n") << status;
        // Another site's link may open the page itself, and nothing else.
        QTest::addRow("%s by another site's link", path.constData())
            << path
            << QByteArray(
                   "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\n")
            << (path == "/" ? status : 403);
    }
    QTest::newRow("/ in another site's frame")
        << QByteArray("/")
        << QByteArray("Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: iframe\r\n")
        << 403;
}

void TestBoardServer::otherSitesPages_areRefusedOnEveryRoute()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, fields);
    QFETCH(int, status);

    const QByteArray host = fields.contains("LOCALHOST") ? "localhost:%1" : "127.0.0.1:%1";
    const HttpAnswer answer = rawExchange(
        port_, withHost("GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + fields + "\r\n", port_));
    QCOMPARE(answer.status, status);
    if (status == 403)
        QCOMPARE(jsonOf(answer).value(QStringLiteral("error")).toString(),
                 QStringLiteral("only the board's own page may ask it"));
}

void TestBoardServer::connectionsWithoutAWholeHead_areClosedAndCapped_data()
{
    QTest::addColumn<QByteArray>("start");   // sent once connected
    QTest::addColumn<QByteArray>("trickle"); // then every 50 ms

    QTest::newRow("silent") << QByteArray() << QByteArray();
    QTest::newRow("half a head") << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1") << QByteArray();
    QTest::newRow("a byte at a time") << QByteArray("GET / HTTP/1.1\r\n") << QByteArray("X");
    QTest::newRow("a header line at a time") << QByteArray("GET / HTTP/1.1\r\n") << QByteArray("X-A: 1\r\n");
}

void TestBoardServer::connectionsWithoutAWholeHead_areClosedAndCapped()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, trickle);

    constexpr int Cap = 16;
    constexpr int HeadTimeoutMs = 400;
    FixtureState fixture;
    const std::unique_ptr<BoardServer> board = startBoard(
        {.fixture = &fixture, .connections = {.maxConnections = Cap, .headTimeoutMs = HeadTimeoutMs}});
    const quint16 port = board->address().port;

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int n = 0; n < 3 * Cap; ++n) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
    }
    QElapsedTimer clock;
    clock.start();
    QTimer trickling;
    QObject::connect(&trickling, &QTimer::timeout, [&] {
        for (const auto& socket : idle)
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write(socket->property("started").toBool() ? trickle : start);
        for (const auto& socket : idle)
            socket->setProperty("started", socket->state() == QAbstractSocket::ConnectedState);
    });
    trickling.start(50);
    int most = 0;
    QVERIFY(spinUntil(
        [&] {
            most = std::max(most, board->connectionCount());
            return std::all_of(idle.begin(), idle.end(), [](const auto& socket) {
                return socket->state() == QAbstractSocket::UnconnectedState;
            });
        },
        20000));
    const qint64 allClosedMs = clock.elapsed();
    qInfo("the board held at most %d of %d connections, all closed after %lld ms", most, 3 * Cap,
          allClosedMs);
    QVERIFY2(most <= Cap, qPrintable(QString::number(most)));
    QVERIFY(most > 0);
    // Whatever trickles in, a connection has the head time from its start, and the last ones start late.
    QVERIFY2(allClosedMs < 10 * HeadTimeoutMs, qPrintable(QString::number(allClosedMs)));
    QVERIFY(spinUntil([&] { return board->connectionCount() == 0; }));
    QCOMPARE(httpGet(port, "/api/fixture").status, 200);
}

void TestBoardServer::connectionsWithoutAHead_giveWayToOnesThatAsk_data()
{
    QTest::addColumn<QStringList>("from"); // the holders' addresses, in turn
    QTest::addColumn<PeerShares>("shares");
    QTest::addColumn<int>("most"); // of the board's 128 they fill

    // On loopback every client is this machine: the operator's connection takes a holder's place.
    QTest::newRow("from the operator's address")
        << QStringList{QStringLiteral("127.0.0.1")} << PeerShares::BeyondLoopback << 128;
    QTest::newRow("from another address, at most half")
        << QStringList{QStringLiteral("127.0.0.2")} << PeerShares::Always << 64;
    QTest::newRow("from two other addresses, all")
        << QStringList{QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")} << PeerShares::Always << 128;
}

void TestBoardServer::connectionsWithoutAHead_giveWayToOnesThatAsk()
{
    QFETCH(QStringList, from);
    QFETCH(PeerShares, shares);
    QFETCH(int, most);

    // The board's own limits; clients hold 200 connections without a word
    // and open again each one that is closed.
    FixtureState fixture;
    const std::unique_ptr<BoardServer> board = startBoard({.fixture = &fixture, .peerShares = shares});
    const quint16 port = board->address().port;
    std::vector<std::unique_ptr<QTcpSocket>> held;
    int reopened = 0;
    for (int n = 0; n < 200; ++n) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket* raw = socket.get();
        const QHostAddress address(from[n % from.size()]);
        QObject::connect(raw, &QTcpSocket::disconnected, raw, [raw, address, port, &reopened] {
            ++reopened;
            raw->abort();
            raw->bind(address);
            raw->connectToHost(QStringLiteral("127.0.0.1"), port);
        });
        raw->bind(address);
        raw->connectToHost(QStringLiteral("127.0.0.1"), port);
        held.push_back(std::move(socket));
    }
    int fullest = 0;
    QVERIFY2(spinUntil(
                 [&] {
                     fullest = std::max(fullest, board->connectionCount());
                     return fullest >= most;
                 },
                 30000),
             qPrintable(QString::number(fullest)));

    // Each question of the operator's is answered at its first try.
    QList<int> statuses;
    for (int n = 0; n < 20; ++n) {
        statuses.append(statusOfBlockingGet(port, "/api/info"));
        fullest = std::max(fullest, board->connectionCount());
    }
    qInfo("the holder's connections were closed %d times; the board held at most %d", reopened, fullest);
    QCOMPARE(statuses, QList<int>(20, 200));
    QVERIFY2(fullest <= std::min(most + 1, 128), qPrintable(QString::number(fullest)));
    QVERIFY(reopened > 0);
}

void TestBoardServer::silentConnections_toldAsIdle_onesThatLeaveFreeTheirPlace()
{
    FixtureState fixture;
    const std::unique_ptr<BoardServer> board =
        startBoard({.fixture = &fixture,
                    .connections = {.maxConnections = 2, .headTimeoutMs = 400},
                    .refusalIntervalMs = 200});
    const quint16 port = board->address().port;
    QSignalSpy told(board.get(), &BoardServer::refused);

    // One that leaves without a word is no refusal, and its place is free at once.
    auto leaving = std::make_unique<QTcpSocket>();
    leaving->connectToHost(QStringLiteral("127.0.0.1"), port);
    QVERIFY(leaving->waitForConnected(2000));
    QVERIFY(spinUntil([&] { return board->connectionCount() == 1; }));
    leaving.reset();
    QVERIFY(spinUntil([&] { return board->connectionCount() == 0; }));

    // One that stays silent is closed at the head's deadline, and told.
    QTcpSocket silent;
    silent.connectToHost(QStringLiteral("127.0.0.1"), port);
    QVERIFY(silent.waitForConnected(2000));
    QCOMPARE(httpGet(port, "/api/info").status, 200);
    QVERIFY(spinUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }));
    QVERIFY(spinUntil([&] { return told.count() == 1; }));
    QCOMPARE(told.at(0).at(0).toString(),
             QStringLiteral("the board refused 1 connection that sent no whole request within 0.4 s"));
    QCOMPARE(board->connectionCount(), 0);
}

void TestBoardServer::eventConnections_countAmongTheConnections()
{
    FixtureState fixture;
    const std::unique_ptr<BoardServer> board =
        startBoard({.fixture = &fixture, .connections = {.maxConnections = 3}});
    const quint16 port = board->address().port;
    auto first = std::make_unique<EventClient>();
    EventClient second, third;
    QVERIFY(first->open(port));
    QVERIFY(second.open(port));
    QVERIFY(third.open(port));
    QVERIFY(spinUntil([&] { return board->eventClientCount() == 3; }));
    QCOMPARE(board->connectionCount(), 3);
    // Closed as it comes: no answer.
    QCOMPARE(rawExchange(port, withHost("GET /api/info HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n\r\n", port)).status,
             0);
    first.reset();
    QVERIFY(spinUntil([&] { return board->connectionCount() == 2; }));
    QCOMPARE(httpGet(port, "/api/info").status, 200);
}

void TestBoardServer::refusals_areToldAtMostOncePerInterval()
{
    FixtureState fixture;
    const std::unique_ptr<BoardServer> board =
        startBoard({.fixture = &fixture, .events = {.maxClients = 1}, .refusalIntervalMs = 3000});
    const quint16 port = board->address().port;
    QSignalSpy told(board.get(), &BoardServer::refused);
    QElapsedTimer clock;
    clock.start();

    QCOMPARE(httpRequest(port, "POST", "/", {}, "{}").status, 405);
    QVERIFY(spinUntil([&] { return told.count() == 1; }));
    QCOMPARE(told.at(0).at(0).toString(), QStringLiteral("the board refused 1 request other than GET"));

    QCOMPARE(httpRequest(port, "DELETE", "/api/records").status, 405);
    QCOMPARE(httpRequest(port, "POST", "/", {}, "{}").status, 405);
    QCOMPARE(
        rawExchange(port, withHost("GET / HTTP/1.1\r\nHost: 127.0.0.1:%1\r\nContent-Length: 5\r\n\r\n", port))
            .status,
        413);
    QCOMPARE(httpRequest(port, "GET", "/", "evil.example").status, 403);
    EventClient kept, beyond, foreign(QStringLiteral("http://evil.example"));
    QVERIFY(kept.open(port));
    beyond.open(port);
    foreign.open(port);
    QVERIFY(spinUntil([&] { return beyond.closed && foreign.closed; }));
    QVERIFY2(clock.elapsed() < 3000, "the refusals came within the interval");
    QCOMPARE(told.count(), 1);

    QVERIFY(spinUntil([&] { return told.count() == 2; }));
    QCOMPARE(told.at(1).at(0).toString(),
             QStringLiteral("the board refused 1 request with a body, 2 requests other than GET, "
                            "1 request for another host, 1 event connection from another page, "
                            "1 event connection beyond the 1"));
    QTest::qWait(3500);
    QCOMPARE(told.count(), 2);
}

void TestBoardServer::refusedEventConnections_makeQtSayNothing()
{
    qtMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    FixtureState fixture;
    const std::unique_ptr<BoardServer> board = startBoard({.fixture = &fixture, .events = {.maxClients = 2}});
    const quint16 port = board->address().port;
    std::vector<std::unique_ptr<EventClient>> clients;
    for (int n = 0; n < 6; ++n) {
        clients.push_back(std::make_unique<EventClient>());
        clients.back()->open(port);
        clients.push_back(std::make_unique<EventClient>(QStringLiteral("http://evil.example")));
        clients.back()->open(port);
    }
    QVERIFY(spinUntil([&] {
        return std::count_if(clients.begin(), clients.end(), [](const auto& c) { return c->closed; }) == 10;
    }));
    QTest::qWait(200);
    clients.clear();
    QTest::qWait(200);
    QVERIFY2(qtMessages.isEmpty(), qPrintable(qtMessages.join(QLatin1Char('\n'))));
}

void TestBoardServer::unknownPaths_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("no page") << QByteArray("/admin") << 404 << "the board has no page /admin";
    QTest::newRow("no record id") << QByteArray("/api/records/zzz") << 400 << "'zzz' is not a record id";
    QTest::newRow("no such record") << QByteArray("/api/records/00000000-0000-4000-8000-000000000000") << 404
                                    << "no record has the id 00000000-0000-4000-8000-000000000000";
    QTest::newRow("events without upgrade") << QByteArray("/events") << 426 << "/events is a WebSocket";
}

void TestBoardServer::unknownPaths()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QString, message);

    const HttpAnswer answer = httpGet(port_, path);
    QCOMPARE(answer.status, status);
    QCOMPARE(jsonOf(answer).value(QStringLiteral("error")).toString(), message);
}

void TestBoardServer::hostHeader_mustNameThisMachine_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("status");

    QTest::newRow("address") << QByteArray("127.0.0.1:%1") << 200;
    QTest::newRow("localhost") << QByteArray("localhost:%1") << 200;
    QTest::newRow("localhost in capitals") << QByteArray("LOCALHOST:%1") << 200;
    QTest::newRow("IPv6 loopback") << QByteArray("[::1]:%1") << 200;
    QTest::newRow("a name made to point here") << QByteArray("evil.example:%1") << 403;
    QTest::newRow("a loopback-looking name") << QByteArray("127.0.0.1.evil.example:%1") << 403;
    QTest::newRow("another address") << QByteArray("192.168.1.20:%1") << 403;
}

void TestBoardServer::hostHeader_mustNameThisMachine()
{
    QFETCH(QByteArray, host);
    QFETCH(int, status);

    QCOMPARE(httpRequest(port_, "GET", "/api/fixture", host.replace("%1", QByteArray::number(port_))).status,
             status);
}

void TestBoardServer::fixture_asJsonAndAsEvents()
{
    EventClient client;
    QVERIFY(client.open(port_));
    QVERIFY(client.waitForFixture([](const QJsonObject& f) {
        return f.value(QStringLiteral("station")).toString() == QLatin1String("line-1");
    }));

    QVERIFY(fixture_->moduleIn(1, QStringLiteral("U-42")));
    QVERIFY(fixture_->writing(1, 3, 13));
    QVERIFY(client.waitForFixture([](const QJsonObject& f) {
        const QJsonObject slot = f.value(QStringLiteral("slots")).toArray().at(1).toObject();
        return slot.value(QStringLiteral("state")).toString() == QLatin1String("writing") &&
               slot.value(QStringLiteral("register")).toInt() == 3 &&
               slot.value(QStringLiteral("unit")).toString() == QLatin1String("U-42");
    }));

    const QJsonObject fixture = jsonOf(httpGet(port_, "/api/fixture"));
    QCOMPARE(unitOfSlot(fixture, 1), QStringLiteral("U-42"));
    QCOMPARE(fixture.value(QStringLiteral("slots")).toArray().size(), 2);
}

void TestBoardServer::events_refuseOtherPagesAndPaths_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("kept");

    QTest::newRow("the board's own page") << "http://127.0.0.1:%1"
                                          << "/events" << true;
    QTest::newRow("no page at all") << ""
                                    << "/events" << true;
    QTest::newRow("another site's page") << "http://evil.example"
                                         << "/events" << false;
    QTest::newRow("another port's page") << "http://127.0.0.1:1"
                                         << "/events" << false;
    QTest::newRow("another path") << "http://127.0.0.1:%1"
                                  << "/other" << false;
}

void TestBoardServer::events_refuseOtherPagesAndPaths()
{
    QFETCH(QString, origin);
    QFETCH(QString, path);
    QFETCH(bool, kept);

    EventClient client(origin.replace(QLatin1String("%1"), QString::number(port_)));
    client.open(port_, path);
    if (kept) {
        QVERIFY(client.waitForFixture([](const QJsonObject&) { return true; }));
        QVERIFY(!client.closed);
        QCOMPARE(board_->eventClientCount(), 1);
    } else {
        QVERIFY(spinUntil([&] { return client.closed; }));
        QCOMPARE(client.closeCode, QWebSocketProtocol::CloseCodePolicyViolated);
        QVERIFY(client.messages.isEmpty());
        QCOMPARE(board_->eventClientCount(), 0);
    }
}

void TestBoardServer::events_boundedInNumber()
{
    FixtureState fixture;
    fixture.setSlots({QStringLiteral("/dev/ttyUSB0")});
    const std::unique_ptr<BoardServer> board = startBoard({.fixture = &fixture, .events = {.maxClients = 2}});
    const quint16 port = board->address().port;

    EventClient first, second, third;
    QVERIFY(first.open(port));
    QVERIFY(second.open(port));
    QVERIFY(spinUntil([&] { return board->eventClientCount() == 2; }));
    third.open(port);
    QVERIFY(spinUntil([&] { return third.closed; }));
    QCOMPARE(third.closeCode, QWebSocketProtocol::CloseCodePolicyViolated);
    QCOMPARE(third.closeReason, QStringLiteral("too many boards are open at this station"));

    QVERIFY(fixture.moduleIn(0, QStringLiteral("U-1")));
    QVERIFY(
        first.waitForFixture([](const QJsonObject& f) { return unitOfSlot(f, 0) == QLatin1String("U-1"); }));
    QVERIFY(
        second.waitForFixture([](const QJsonObject& f) { return unitOfSlot(f, 0) == QLatin1String("U-1"); }));
}

void TestBoardServer::events_anAddressHoldsHalf_aFullCapClosesTheOldestOfTheAddressHoldingMost()
{
    FixtureState fixture;
    fixture.setSlots({QStringLiteral("/dev/ttyUSB0")});
    const std::unique_ptr<BoardServer> board =
        startBoard({.fixture = &fixture, .events = {.maxClients = 4}, .peerShares = PeerShares::Always});
    const quint16 port = board->address().port;

    // 127.0.0.1 holds its half; its third takes the place of its first.
    EventClient first, second, third;
    QVERIFY(first.open(port));
    QVERIFY(second.open(port));
    QVERIFY(spinUntil([&] { return board->eventClientCount() == 2; }));
    QVERIFY(third.open(port));
    QVERIFY(spinUntil([&] { return first.closed; }));
    QCOMPARE(first.closeCode, QWebSocketProtocol::CloseCodePolicyViolated);
    QCOMPARE(first.closeReason, QStringLiteral("too many boards are open at this station"));
    QVERIFY(spinUntil([&] { return board->eventClientCount() == 2; }));

    // Two more addresses fill the cap; the next one closes the oldest of the address that holds the most.
    SilentEventSocket fromTwo, fromThree, another;
    QVERIFY(fromTwo.open(port, QStringLiteral("127.0.0.2")));
    QVERIFY(fromThree.open(port, QStringLiteral("127.0.0.3")));
    QVERIFY(spinUntil([&] { return board->eventClientCount() == 4; }));
    QVERIFY(another.open(port, QStringLiteral("127.0.0.2")));
    QVERIFY(spinUntil([&] { return second.closed; }));
    QCOMPARE(second.closeReason, QStringLiteral("too many boards are open at this station"));
    QVERIFY(!fromTwo.toldTooMany() && !fromThree.toldTooMany() && !another.toldTooMany());
    QCOMPARE(board->eventClientCount(), 4);

    QVERIFY(fixture.moduleIn(0, QStringLiteral("U-1")));
    QVERIFY(
        third.waitForFixture([](const QJsonObject& f) { return unitOfSlot(f, 0) == QLatin1String("U-1"); }));
    QVERIFY(!third.closed);
}

void TestBoardServer::events_thatNeverAnswerAPing_areClosed()
{
    FixtureState fixture;
    const std::unique_ptr<BoardServer> board =
        startBoard({.fixture = &fixture, .events = {.pingIntervalMs = 200, .pongTimeoutMs = 400}});
    const quint16 port = board->address().port;

    SilentEventSocket silent;
    EventClient page; // Qt answers pings as browsers do
    QVERIFY(silent.open(port));
    QVERIFY(page.open(port));
    QVERIFY(spinUntil([&] { return board->eventClientCount() == 2; }));
    QVERIFY(spinUntil([&] { return silent.gone(); }));
    QVERIFY(silent.received().contains("\x89"));
    QVERIFY(spinUntil([&] { return board->eventClientCount() == 1; }));
    // Many pings and their pongs later, the page is still there.
    QTest::qWait(2000);
    QVERIFY(!page.closed);
    QCOMPARE(board->eventClientCount(), 1);
}

void TestBoardServer::events_aBrowserThatStopsReading_isDroppedWithinTheStallTime_data()
{
    QTest::addColumn<int>("receiveBuffer");
    QTest::newRow("a small receive buffer") << 4096;
    // It goes on taking a second or more of messages after the page's last read.
    QTest::newRow("the system's, as a browser has") << 0;
}

void TestBoardServer::events_aBrowserThatStopsReading_isDroppedWithinTheStallTime()
{
    QFETCH(int, receiveBuffer);
    // The stall time as the docs give it.
    const EventLimits limits{.pingIntervalMs = 600000};
    FixtureState fixture;
    fixture.setSlots({QStringLiteral("/dev/ttyUSB0")});
    const std::unique_ptr<BoardServer> board = startBoard({.fixture = &fixture, .events = limits});
    const quint16 port = board->address().port;
    const int stalled = openStalledEventSocket(port, receiveBuffer);
    QVERIFY(stalled >= 0);
    const auto closeStalled = qScopeGuard([stalled] { ::close(stalled); });
    QVERIFY(spinUntil([&] { return board->eventClientCount() == 1; }));

    // 200 kB a second; the page reads them for two seconds, then stops.
    const QString bulk(20000, QLatin1Char('x'));
    int sent = 0;
    QTimer changes;
    QObject::connect(&changes, &QTimer::timeout,
                     [&] { fixture.moduleIn(0, bulk + QString::number(++sent)); });
    QElapsedTimer clock;
    clock.start();
    changes.start(100);
    constexpr qint64 ReadingMs = 2000;
    qint64 lastReadMs = -1;
    qint64 lastTakenMs = -1; // its last read, or the last byte its own buffer took after it
    int buffered = 0;
    QVERIFY(spinUntil(
        [&] {
            char piece[65536];
            if (clock.elapsed() < ReadingMs) {
                while (::recv(stalled, piece, sizeof piece, MSG_DONTWAIT) > 0)
                    lastReadMs = lastTakenMs = clock.elapsed();
            } else if (int now = 0; ::ioctl(stalled, FIONREAD, &now) == 0 && now > buffered) {
                buffered = now;
                lastTakenMs = clock.elapsed();
            }
            return board->eventClientCount() == 0;
        },
        120000));
    const qint64 droppedMs = clock.elapsed();
    qInfo("dropped %lld ms after its last read, %lld ms after the last byte its buffer took (%d bytes), "
          "%d messages sent",
          droppedMs - lastReadMs, droppedMs - lastTakenMs, buffered, sent);
    QVERIFY(lastReadMs > 0);
    QVERIFY2(droppedMs - lastReadMs <= limits.stallTimeoutMs,
             qPrintable(QString::number(droppedMs - lastReadMs)));
}

void TestBoardServer::events_stalledClientIsDroppedWhileOthersKeepUp()
{
    FixtureState fixture;
    const QStringList names(8, QStringLiteral("/dev/ttyUSB"));
    fixture.setSlots(names);
    const std::unique_ptr<BoardServer> board =
        startBoard({.fixture = &fixture,
                    .events = {.maxClients = 4, .highWaterBytes = 64 * 1024, .stallTimeoutMs = 300},
                    .fixtureIntervalMs = 1});
    const quint16 port = board->address().port;

    const int stalled = openStalledEventSocket(port);
    QVERIFY(stalled >= 0);
    const auto closeStalled = qScopeGuard([stalled] { ::close(stalled); });
    EventClient reader;
    QVERIFY(reader.open(port));
    QVERIFY(spinUntil([&] { return board->eventClientCount() == 2; }));

    // Large messages fill the stalled client's buffers quickly; each round
    // waits for the reader to have the last, so that a busy machine never
    // makes the reader the one that falls behind.
    const QString bulk(60000, QLatin1Char('x'));
    const QString fixtureMessage = QStringLiteral("fixture");
    int module = 0;
    int readerHad = -1;
    QVERIFY(spinUntil(
        [&] {
            if (reader.countOf(fixtureMessage) > readerHad) {
                readerHad = reader.countOf(fixtureMessage);
                for (int slot = 0; slot < 8; ++slot)
                    fixture.moduleIn(slot, bulk + QString::number(module));
                ++module;
            }
            return board->eventClientCount() == 1;
        },
        60000));
    QVERIFY(fixture.moduleIn(0, QStringLiteral("last")));
    QVERIFY(reader.waitForFixture(
        [](const QJsonObject& f) { return unitOfSlot(f, 0) == QLatin1String("last"); }));
    QVERIFY(!reader.closed);
    qInfo("the stalled client was dropped after %d rounds of 8 slots", module);
}

void TestBoardServer::records_filter_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QList<int>>("numbers"); // of queryRecords(), oldest first
    QTest::addColumn<bool>("more");

    QTest::newRow("everything") << QByteArray("") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << false;
    QTest::newRow("passed") << QByteArray("status=passed") << QList<int>{1, 2, 4, 5, 6} << false;
    QTest::newRow("failed") << QByteArray("status=failed") << QList<int>{0} << false;
    QTest::newRow("differs") << QByteArray("status=differs") << QList<int>{3} << false;
    QTest::newRow("station") << QByteArray("station=line-2") << QList<int>{3, 4, 5, 6} << false;
    QTest::newRow("unit") << QByteArray("unit=A") << QList<int>{0, 1} << false;
    QTest::newRow("since") << QByteArray("since=2025-12-16T09:00:00Z") << QList<int>{4, 5, 6, 7} << false;
    QTest::newRow("until") << QByteArray("until=2025-12-16T08:20:00Z") << QList<int>{0, 1} << false;
    QTest::newRow("newest two") << QByteArray("limit=2") << QList<int>{6, 7} << true;
    QTest::newRow("station and status")
        << QByteArray("station=line-1&status=passed") << QList<int>{1, 2} << false;
}

void TestBoardServer::records_filter()
{
    QFETCH(QByteArray, query);
    QFETCH(QList<int>, numbers);
    QFETCH(bool, more);

    const HttpAnswer answer = httpGet(port_, "/api/records?" + query);
    QCOMPARE(answer.status, 200);
    const QJsonObject list = jsonOf(answer);
    QList<int> found;
    for (const QJsonValue& record : list.value(QStringLiteral("records")).toArray())
        for (int n = 0; n < 8; ++n)
            if (record.toObject().value(QStringLiteral("record_id")).toString() ==
                ardenza::records::schema::idText(sampleId(n)))
                found.append(n);
    QCOMPARE(found, numbers);
    QCOMPARE(list.value(QStringLiteral("more")).toBool(), more);
}

void TestBoardServer::records_csvIsTheRecordsLibrarys()
{
    const HttpAnswer answer = httpGet(port_, "/api/records.csv?status=passed&station=line-2");
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.headers.value("content-type"), QByteArray("text/csv; charset=utf-8"));
    QCOMPARE(answer.headers.value("content-disposition"), QByteArray("attachment; filename=\"records.csv\""));
    QCOMPARE(answer.body.count("\r\n"), 4); // the heading and records 4, 5, 6
    RecordStore store(sqlite_);
    StoreError error;
    const auto listed =
        store.list({.station = QStringLiteral("line-2"), .status = RecordStatus::Passed}, &error);
    QVERIFY2(listed, qPrintable(error.message));
    QCOMPARE(answer.body, ardenza::records::listCsv(*listed));
}

void TestBoardServer::records_oneWithItsRegisters()
{
    const QString id = ardenza::records::schema::idText(sampleId(3));
    const QJsonObject record = jsonOf(httpGet(port_, "/api/records/" + id.toUtf8()));
    QCOMPARE(record.value(QStringLiteral("record_id")).toString(), id);
    QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("differs"));
    const QJsonArray registers = record.value(QStringLiteral("registers")).toArray();
    QCOMPARE(registers.size(), 13);
    QCOMPARE(registers.at(1).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("register-1"));
    QCOMPARE(registers.at(1).toObject().value(QStringLiteral("address")).toString(), QStringLiteral("0x11"));
    QCOMPARE(registers.at(3).toObject().value(QStringLiteral("before")), QJsonValue(QJsonValue::Null));
    QVERIFY(!record.contains(QStringLiteral("profile_bytes")));
}

void TestBoardServer::records_summaryPerDay()
{
    const QJsonObject summary =
        jsonOf(httpGet(port_, "/api/summary?by=day&since=2025-12-16T00:00:00Z&until=2025-12-18T00:00:00Z"));
    QCOMPARE(summary.value(QStringLiteral("by")).toString(), QStringLiteral("day"));
    QStringList rows;
    for (const QJsonValue& row : summary.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject r = row.toObject();
        rows.append(QStringLiteral("%1: units %2, passed %3, failed %4, first pass %5")
                        .arg(r.value(QStringLiteral("group")).toString())
                        .arg(r.value(QStringLiteral("units")).toInt())
                        .arg(r.value(QStringLiteral("passed")).toInt())
                        .arg(r.value(QStringLiteral("failed")).toInt())
                        .arg(r.value(QStringLiteral("first_pass")).toInt()));
    }
    QCOMPARE(rows, (QStringList{"2025-12-16: units 5, passed 5, failed 0, first pass 3",
                                "2025-12-17: units 1, passed 0, failed 1, first pass 0"}));
}

void TestBoardServer::records_yieldOfTheFixturesStation()
{
    const QJsonObject yields = jsonOf(httpGet(port_, "/api/yield"));
    QCOMPARE(yields.value(QStringLiteral("station")).toString(), QStringLiteral("line-1"));
    const QJsonObject today = yields.value(QStringLiteral("today")).toObject();
    const QDateTime since =
        QDateTime::fromString(today.value(QStringLiteral("since")).toString(), Qt::ISODate);
    QCOMPARE(since, QDateTime::currentDateTimeUtc().date().startOfDay(Qt::UTC));
    // The samples are a year old: no unit, no yield.
    QCOMPARE(today.value(QStringLiteral("units")).toInt(), 0);
    QCOMPARE(today.value(QStringLiteral("first_pass_yield")), QJsonValue(QJsonValue::Null));
    QVERIFY(yields.value(QStringLiteral("last_hour")).isObject());
}

void TestBoardServer::records_badFilterNamesTheParameter()
{
    const HttpAnswer answer = httpGet(port_, "/api/records?status=broken");
    QCOMPARE(answer.status, 400);
    QCOMPARE(jsonOf(answer).value(QStringLiteral("error")).toString(),
             QStringLiteral("status \"broken\" is none of passed, differs, failed, interrupted"));
}

void TestBoardServer::records_sqliteInsertReachesTheEvents()
{
    EventClient client;
    QVERIFY(client.open(port_));
    QVERIFY(client.waitForFixture([](const QJsonObject&) { return true; }));
    const int before = client.countOf(QStringLiteral("records"));
    ModuleRecord record = sampleRecord(100);
    record.unitId = QStringLiteral("LIVE-1");
    storeRecords(sqlite_, {record});
    QVERIFY(spinUntil([&] { return client.countOf(QStringLiteral("records")) > before; }));
    const QJsonObject list = jsonOf(httpGet(port_, "/api/records?unit=LIVE-1"));
    QCOMPARE(list.value(QStringLiteral("records")).toArray().size(), 1);
    removeRecord(sqlite_, record.id);
}

void TestBoardServer::records_postgresNotifiesAndNeverShowsTheLocation()
{
    PostgresServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    QVERIFY2(server.createDatabase(QStringLiteral("board")), qPrintable(server.error()));
    // The server trusts its user; the password is only there to be kept out of sight.
    const QString url = QStringLiteral("postgresql://%1:secret-pw@127.0.0.1:%2/board")
                            .arg(QLatin1String(PostgresServer::User))
                            .arg(server.port());
    const StoreLocation postgres = storeAt(url);
    storeRecords(postgres, queryRecords());

    // A long check interval: the news must come by notification. The board
    // listens from its start.
    const std::unique_ptr<BoardServer> board = startBoard({.records = postgres, .recordsIntervalMs = 60000});
    const quint16 port = board->address().port;
    QCOMPARE(httpGet(port, "/api/info").body,
             QByteArray(R"({"fixture":false,"records":true,"recordsUpdates":"notify","station":null,)"
                        R"("store":"board"})"));
    EventClient client;
    QVERIFY(client.open(port));
    storeRecords(postgres, {sampleRecord(200)});
    QVERIFY(spinUntil([&] { return client.countOf(QStringLiteral("records")) == 1; }));
    QCOMPARE(jsonOf(httpGet(port, "/api/records")).value(QStringLiteral("records")).toArray().size(), 9);

    QSignalSpy failures(board.get(), &BoardServer::storeFailed);
    QVERIFY(server.stop());
    for (const QByteArray& path : {QByteArray("/api/records?status=passed"), QByteArray("/api/yield")}) {
        const HttpAnswer answer = httpGet(port, path);
        QCOMPARE(answer.status, 503);
        for (const QByteArray& hidden : {QByteArray("secret-pw"), QByteArray("postgresql"),
                                         QByteArray::number(server.port()), QByteArray("ardenza@")})
            QVERIFY2(!answer.body.contains(hidden), answer.body.constData());
    }
    QCOMPARE(failures.count(), 2);
    const QString message = failures.first().first().toString();
    QVERIFY2(message.contains(QLatin1String(":***@127.0.0.1")), qPrintable(message));
    QVERIFY(!message.contains(QLatin1String("secret-pw")));
}

void TestBoardServer::recordsAlone_hasNoFixture()
{
    const std::unique_ptr<BoardServer> board = startBoard({.records = sqlite_});
    const quint16 port = board->address().port;
    QCOMPARE(httpGet(port, "/api/fixture").status, 404);
    QCOMPARE(httpGet(port, "/api/records?status=failed").status, 200);
    // No station's: the store's.
    const HttpAnswer yields = httpGet(port, "/api/yield");
    QCOMPARE(yields.status, 200);
    QCOMPARE(jsonOf(yields).value(QStringLiteral("station")), QJsonValue(QJsonValue::Null));

    FixtureState fixture;
    const std::unique_ptr<BoardServer> fixtureAlone = startBoard({.fixture = &fixture});
    for (const QByteArray& path : {QByteArray("/api/records"), QByteArray("/api/yield")}) {
        const HttpAnswer answer = httpGet(fixtureAlone->address().port, path);
        QCOMPARE(answer.status, 404);
        QCOMPARE(jsonOf(answer).value(QStringLiteral("error")).toString(),
                 QStringLiteral("this board shows no records"));
    }
}

QTEST_GUILESS_MAIN(TestBoardServer)
#include "test_board_server.moc"
