// ardenza-cli's station board in headless Chromium: apply --loop --board
// against ardenza-sim modules that come and go, and board serving the
// records of a station alone; the one-shot runs beside them in this process.
#include "CliInProcess.h"
#include "sim/EmulatorProcess.h"
#include "support/BoardClient.h"
#include "support/Browser.h"
#include "support/PostgresServer.h"
#include "support/RecordSamples.h"

#include "records/store/RecordStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>

#include <csignal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ardenza::testing;
using ardenza::sim::EmulatorProcess;

namespace {

// Generous: the page is waited for, never timed, except where a test says so.
constexpr int PageTimeoutMs = 15000;
// How soon a module put in or taken out shows on its tile.
constexpr qint64 TileLatencyMs = 1000;

// Builds a CSS selector for a part of the tile whose data-slot is the position, e.g. tile(1,
// ".hint") gives [data-slot="1"] .hint; with no part the selector ends in a space and names the
// tile itself, which waitForState reads data-state from.
QString tile(int position, const char* part = "")
{
    return QStringLiteral("[data-slot=\"%1\"] %2").arg(position).arg(QLatin1String(part));
}

// The address the program says it serves the board on.
QString boardUrl(CliProcess& program)
{
    // Returns an empty string if the program stops before it names the board, so that openPage's
    // check of the address fails.
    if (!program.waitForOutput("the board: http://", true))
        return {};
    // This wait looks after the text just found, so it returns once the line that names the board
    // has ended and the match below sees the whole address.
    program.waitForOutput("/\n", true);
    static const QRegularExpression said(QStringLiteral("the board: (http://\\S+/)\n"));
    return said.match(QString::fromUtf8(program.errorsSoFar())).captured(1);
}

// The descriptors the process has open.
int descriptorsOf(qint64 pid)
{
    // Counts the entries of /proc/PID/fd, one per open descriptor; a process that is gone has no
    // such folder, which gives 0.
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                   .size());
}

// Connections that send nothing, opened without waiting; closed with the object.
class IdleConnections {
public:
    // The sockets are non-blocking, so each connect returns before the handshake ends; its result
    // is not looked at, and each descriptor is kept open until the destructor.
    IdleConnections(quint16 port, int count)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Stops at the first socket that cannot be made, so count() may be less than asked for;
        // the test compares it with what it asked.
        for (int n = 0; n < count; ++n) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0)
                break;
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            fds_.push_back(fd);
        }
    }
    // Closing each descriptor ends its connection, which the program under test then sees.
    ~IdleConnections()
    {
        for (const int fd : fds_)
            ::close(fd);
    }
    int count() const { return int(fds_.size()); }

private:
    std::vector<int> fds_;
};

} // namespace

// QTest runs the slots below in their order; the browser and the folders last for all of them,
// while both emulators are stopped after each test.
class CliBoardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void loop_showsTheFixtureLive();
    void loop_showsAScannedUnitIdAsText();
    void board_showsTheRecordsAndTheirCsv();
    void board_csvOfADayIsTheCommandsCsv();
    void board_postgresShowsTheLinesYieldAsStationsStore();
    void badAddresses_areRefusedWithTheReason_data();
    void badAddresses_areRefusedWithTheReason();
    void addressInUse_isReportedAndNothingIsTouched();
    void addressBeyondThisMachine_isWarnedOf();
    void loop_keepsItsDescriptorsUnderIdleConnections();
    void loop_saysNothingOfWhatClientsDo_data();
    void loop_saysNothingOfWhatClientsDo();

private:
    void openPage(const QString& url);
    // Waits until the tile's state is the one given; how long it took from since.
    qint64 waitForState(int position, const QString& state, const QElapsedTimer& since);

    // The modules that take every write; the tests start them with the arguments each needs.
    EmulatorProcess sims_{QStringLiteral(ARDENZA_SIM_PROGRAM)};
    // Started with --refuse 0x09, the address the catalogue gives mtu, so its module fails on that
    // register.
    EmulatorProcess refusing_{QStringLiteral(ARDENZA_SIM_PROGRAM)};
    TestFolder folder_;
    // Where the browser saves what a page downloads; the CSV test reads records.csv from here.
    QTemporaryDir downloads_;
    Browser browser_;
};

// One browser serves every test, started once with the downloads folder.
void CliBoardTest::initTestCase()
{
    QVERIFY(downloads_.isValid());
    QVERIFY2(browser_.start(downloads_.path()), qPrintable(browser_.error()));
}

// Stopping both emulators after each test lets the next one start them with its own arguments.
void CliBoardTest::cleanup()
{
    sims_.stop();
    refusing_.stop();
}

// The page is only read once its connection shows "Live", so no tile is looked at before the
// program has sent its state.
void CliBoardTest::openPage(const QString& url)
{
    QVERIFY(!url.isEmpty());
    browser_.open(url);
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(QStringLiteral("#connection")), QStringList{"Live"},
                              PageTimeoutMs);
}

// Polls the tile's data-state every 10 ms; value(0) is empty while no tile matches, so a tile not
// yet drawn keeps the wait going.
qint64 CliBoardTest::waitForState(int position, const QString& state, const QElapsedTimer& since)
{
    QElapsedTimer clock;
    clock.start();
    while (browser_.attributes(tile(position), QStringLiteral("data-state")).value(0) != state) {
        // The timeout runs on this call's own clock, not on since, so each call may wait up to
        // PageTimeoutMs.
        if (clock.hasExpired(PageTimeoutMs))
            return -1;
        QTest::qWait(10);
    }
    // Returns the time since the caller started since, which can include what happened before this
    // call, such as the control command.
    return since.elapsed();
}

void CliBoardTest::loop_showsTheFixtureLive()
{
    // Replies held back, so that a module's job lasts long enough to be watched.
    const QStringList devices = startEmulator(sims_, {"--count", "3", "--delay", "30"});
    // Its one device comes last in the slots below, so its module shows on tile 4.
    const QStringList refusing = startEmulator(refusing_, {"--refuse", "0x09"});
    // All modules out at first, so every tile starts in the waiting state.
    sims_.control("out");
    refusing_.control("out");
    const QStringList slotDevices = devices + refusing;
    const QString profile = folder_.write("line.qcf", profileText());
    const QString store = QStringLiteral("sqlite:") + folder_.path("loop.sqlite");
    // Port 0 leaves the port to the system; the test learns the address from what the program says
    // on stderr.
    QStringList arguments{"--records", store,    "--station", "line-7", "apply",
                          profile,     "--loop", "--board",   "0"};
    for (const QString& device : slotDevices)
        arguments << "-p" << device;
    CliProcess loop(arguments);
    openPage(boardUrl(loop));

    // Four tiles: three modules of sims_ and the one of refusing_.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.attributes(QStringLiteral(".tile"), QStringLiteral("data-state")),
                              QStringList(4, QStringLiteral("waiting")), PageTimeoutMs);
    QCOMPARE(browser_.texts(QStringLiteral(".tile .slot-name")), slotDevices);
    QCOMPARE(browser_.texts(QStringLiteral("#station")), QStringList{"Station line-7"});
    QCOMPARE(browser_.texts(QStringLiteral("#profile .profile-name")), QStringList{profile});

    // In, written register by register, passed.
    QElapsedTimer clock;
    clock.start();
    sims_.control("in 1");
    QVERIFY(waitForState(1, QStringLiteral("writing"), clock) >= 0);
    // Accepts register 1 up to 13, the count of registers the catalogue names, and nothing past
    // them.
    static const QRegularExpression progress(QStringLiteral("^register ([1-9]|1[0-3]) of 13$"));
    // The 30 ms delay on each reply keeps the job running long enough for this text to be seen.
    QTRY_VERIFY_WITH_TIMEOUT(progress.match(browser_.texts(tile(1, ".progress-text")).value(0)).hasMatch(),
                             PageTimeoutMs);
    QVERIFY(waitForState(1, QStringLiteral("passed"), clock) >= 0);
    QCOMPARE(browser_.texts(tile(1, ".hint")), QStringList{"Take the module out"});

    // Out, and a new one in: each on the tile within a second.
    clock.start();
    sims_.control("out 1");
    const qint64 outMs = waitForState(1, QStringLiteral("taken-out"), clock);
    clock.start();
    sims_.control("in 1");
    const qint64 inMs = waitForState(1, QStringLiteral("writing"), clock);
    qInfo("on the tile after: taken out %lld ms, put in %lld ms", outMs, inMs);
    QVERIFY2(outMs >= 0 && outMs <= TileLatencyMs, qPrintable(QString::number(outMs)));
    QVERIFY2(inMs >= 0 && inMs <= TileLatencyMs, qPrintable(QString::number(inMs)));
    QVERIFY(waitForState(1, QStringLiteral("passed"), clock) >= 0);

    // A module that refuses a write fails with the reason.
    refusing_.control("in 1");
    QVERIFY(waitForState(4, QStringLiteral("failed"), clock) >= 0);
    QCOMPARE(browser_.texts(tile(4, ".state-word")), QStringList{"Failed"});
    const QString reason = browser_.texts(tile(4, ".reason")).value(0);
    // Only the start of the reason is fixed; what follows the parenthesis is not checked.
    QVERIFY2(reason.startsWith(QStringLiteral("the write of mtu was answered with 15 (")),
             qPrintable(reason));
    sims_.control("in 2");
    QVERIFY(waitForState(2, QStringLiteral("passed"), clock) >= 0);

    // The counts are those of the summary line.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(QStringLiteral("#totals b")), (QStringList{"3", "1", "75 %"}),
                              PageTimeoutMs);
    // Read now, while the program still serves the page, to compare with the summary it prints
    // when it ends.
    QList<QStringList> tileCounts;
    for (int position = 1; position <= 4; ++position)
        tileCounts.append(browser_.texts(tile(position, ".tile-counts b")));
    // Newest first: tile 2's pass, tile 4's failure, then tile 1's second and first passes.
    QCOMPARE(browser_.attributes(QStringLiteral("#recent tr"), QStringLiteral("data-state")),
             (QStringList{"passed", "failed", "passed", "passed"}));
    // The board takes no POST, neither on its API nor on its page.
    QCOMPARE(browser_.fetchStatus(QStringLiteral("POST"), QStringLiteral("/api/fixture")), 405);
    QCOMPARE(browser_.fetchStatus(QStringLiteral("POST"), QStringLiteral("/")), 405);

    ::kill(pid_t(loop.process().processId()), SIGINT);
    const CliResult result = loop.finish();
    // A run with a failed module ends with 74; the scanning test, where every module passes,
    // expects 0.
    QVERIFY2(result.exitCode == 74, qPrintable(result.describe()));
    const QString out = QString::fromUtf8(result.out);
    // The tile's reason is the module's own line.
    QVERIFY2(out.contains(QStringLiteral("%1 module 1: refused: %2").arg(refusing[0], reason)),
             qPrintable(out));
    // Each tile's row in the summary: the device, the sum of the tile's two counts, then each
    // count, e.g. counts 2 and 0 give "<device> 2 2 0".
    for (int position = 1; position <= 4; ++position) {
        const QStringList& counts = tileCounts[position - 1];
        const int modules = counts.value(0).toInt() + counts.value(1).toInt();
        // The device path is escaped so it matches as literal text.
        const QRegularExpression row(QStringLiteral("\n%1 +%2 +%3 +%4\n")
                                         .arg(QRegularExpression::escape(slotDevices[position - 1]))
                                         .arg(modules)
                                         .arg(counts.value(0), counts.value(1)));
        QVERIFY2(row.match(out).hasMatch(), qPrintable(out + counts.join(QLatin1Char(' '))));
    }
}

void CliBoardTest::loop_showsAScannedUnitIdAsText()
{
    // A unit id that is markup: the page must show it as text and never run it.
    const QString unit = QStringLiteral("<img src=x onerror=alert(1)>");
    const QString device = startEmulator(sims_, {}).first();
    const QString profile = folder_.write("line.qcf", profileText());
    CliProcess loop(
        {"--records", "none", "apply", profile, "--loop", "--scan", "--board", "0", "-p", device});
    openPage(boardUrl(loop));
    loop.process().write(unit.toUtf8() + '\n');
    QElapsedTimer clock;
    clock.start();
    QVERIFY(waitForState(1, QStringLiteral("passed"), clock) >= 0);
    QCOMPARE(browser_.texts(tile(1, ".unit-id")), QStringList{unit});
    QCOMPARE(browser_.texts(QStringLiteral("#recent .unit-id")), QStringList{unit});
    // No element inside any unit-id and no img anywhere: the id was not parsed as HTML.
    QCOMPARE(browser_.count(QStringLiteral("#tiles .unit-id *, #recent .unit-id *, img[src=x]")), 0);
    QCOMPARE(browser_.alerts(), (QJsonObject{{"count", 0}, {"open", false}}));
    // Without a store there is no records view to ask for.
    QCOMPARE(browser_.fetchStatus(QStringLiteral("GET"), QStringLiteral("/api/records")), 404);
    ::kill(pid_t(loop.process().processId()), SIGINT);
    // The one module passed, so the run ends with 0.
    QCOMPARE(loop.finish().exitCode, 0);
}

void CliBoardTest::board_showsTheRecordsAndTheirCsv()
{
    // A station's records: two modules that passed and one that failed.
    const QStringList devices = startEmulator(sims_, {"--count", "2"});
    const QStringList refusing = startEmulator(refusing_, {"--refuse", "0x09"});
    const QString profile = folder_.write("line.qcf", profileText());
    const QString store = QStringLiteral("sqlite:") + folder_.path("station.sqlite");
    // A one-shot run with the refusing module as its third port fills the store with two passes
    // and a failure.
    const CliResult apply = runInProcess(
        {"--records", store, "apply", profile, "-p", devices[0], "-p", devices[1], "-p", refusing[0]});
    QCOMPARE(apply.exitCode, 74);

    CliProcess board({"--records", store, "board", "0"});
    // The #records fragment opens the records view; a board run alone has no fixture, so no tiles.
    openPage(boardUrl(board) + QStringLiteral("#records"));
    QCOMPARE(browser_.count(QStringLiteral("#tiles .tile")), 0);
    const QString rows = QStringLiteral("#records tr[data-record]");
    QTRY_COMPARE_WITH_TIMEOUT(browser_.count(rows), 3, PageTimeoutMs);
    // Filtering by status leaves one row, the failure.
    browser_.select(QStringLiteral("select[name=status]"), QStringLiteral("failed"));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.count(rows), 1, PageTimeoutMs);
    QCOMPARE(browser_.texts(rows + QStringLiteral(" .badge")), QStringList{"Failed"});

    browser_.click(QStringLiteral("#csv"));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.downloads(), QStringList{"records.csv"}, PageTimeoutMs);
    QFile downloaded(downloads_.filePath(QStringLiteral("records.csv")));
    QVERIFY(downloaded.open(QIODevice::ReadOnly));
    const CliResult csv =
        runInProcess({"--records", store, "records", "--status", "failed", "--format", "csv"});
    QCOMPARE(csv.exitCode, 0);
    // The page's CSV and the records command's CSV with the same filter must be byte for byte the
    // same.
    QCOMPARE(downloaded.readAll(), csv.out);
    // Removed so the downloads folder, shared by every test, holds no records.csv afterwards.
    downloaded.remove();

    ::kill(pid_t(board.process().processId()), SIGTERM);
    QCOMPARE(board.finish().exitCode, 0);
}

void CliBoardTest::board_csvOfADayIsTheCommandsCsv()
{
    // Around 2026-12-16 in Berlin (UTC+1): the last moment of the day
    // before, its first and last, and the first of the day after.
    const QList<std::pair<int, const char*>> started{{0, "2026-12-15T22:59:59.999Z"},
                                                     {1, "2026-12-15T23:00:00.000Z"},
                                                     {2, "2026-12-16T12:00:00.000Z"},
                                                     {3, "2026-12-16T22:59:59.999Z"},
                                                     {4, "2026-12-16T23:00:00.000Z"}};
    const QString url = QStringLiteral("sqlite:") + folder_.path("days.sqlite");
    QString problem;
    // The records are put into the store directly, not through the program.
    ardenza::records::RecordStore store(*ardenza::records::StoreLocation::parse(url, &problem));
    for (const auto& [n, time] : started) {
        ardenza::records::ModuleRecord record = sampleRecord(n);
        record.startedMs = QDateTime::fromString(QLatin1String(time), Qt::ISODateWithMs).toMSecsSinceEpoch();
        ardenza::records::StoreError error;
        QVERIFY2(store.insert(record, &error), qPrintable(error.message));
    }
    // Closed before the board opens the same file.
    store.close();
    // Both the board and the records command get the same TZ, so both read the day in Berlin's
    // local time.
    QProcessEnvironment berlin = cliEnvironment();
    berlin.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));

    CliProcess board({"--records", url, "board", "0"}, {}, berlin);
    const QUrl boardAddress(boardUrl(board));
    QVERIFY(boardAddress.isValid());
    const HttpAnswer day =
        httpGet(quint16(boardAddress.port()), "/api/records.csv?since=2026-12-16&until=2026-12-16");
    QCOMPARE(day.status, 200);
    const CliResult cli = runInProcess(
        {"--records", url, "records", "--since", "2026-12-16", "--until", "2026-12-16", "--format", "csv"},
        berlin);
    QCOMPARE(cli.exitCode, 0);
    QCOMPARE(day.body, cli.out);
    QStringList ids;
    // Rows 1 to 3 after the heading; a UUID without braces is 36 characters, so each row must
    // begin with its record's id.
    for (const QByteArray& line : cli.out.split('\n').mid(1, 3))
        ids.append(QString::fromLatin1(line.left(36)));
    QCOMPARE(ids, (QStringList{sampleId(1).toString(QUuid::WithoutBraces),
                               sampleId(2).toString(QUuid::WithoutBraces),
                               sampleId(3).toString(QUuid::WithoutBraces)}));
    // The heading and three rows, each ending in a newline: no other sample got in.
    QCOMPARE(cli.out.count('\n'), 4);

    ::kill(pid_t(board.process().processId()), SIGTERM);
    QCOMPARE(board.finish().exitCode, 0);
}

void CliBoardTest::board_postgresShowsTheLinesYieldAsStationsStore()
{
    PostgresServer server;
    QVERIFY2(server.start() && server.createDatabase(QStringLiteral("line")), qPrintable(server.error()));
    const QString store = server.url(QStringLiteral("line"));
    const QString device = startEmulator(sims_, {}).first();
    const QString profile = folder_.write("line.qcf", profileText());
    QCOMPARE(
        runInProcess({"--records", store, "--station", "line-1", "apply", profile, "-p", device}).exitCode,
        0);

    CliProcess board({"--records", store, "board", "0"});
    openPage(boardUrl(board) + QStringLiteral("#records"));
    // Grouping by hour; both applies below are expected in one bar.
    browser_.select(QStringLiteral("select[name=by]"), QStringLiteral("hour"));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(QStringLiteral("#chart-title")),
                              QStringList{"Units and first-pass yield per hour"}, PageTimeoutMs);
    const QString bars = QStringLiteral("#chart rect.bar title");
    QTRY_COMPARE_WITH_TIMEOUT(browser_.count(bars), 1, PageTimeoutMs);
    QVERIFY2(
        browser_.texts(bars).value(0).endsWith(QStringLiteral(": 1 units, 1 passed, 0 failed, first-pass "
                                                              "yield 100 %")),
        qPrintable(browser_.texts(bars).value(0)));

    // Another station stores a record: the page shows it without being asked. The first apply
    // set the module's Data Rate, so this station finds its speed.
    QCOMPARE(runInProcess({"--records", store, "--station", "line-2", "apply", profile, "--all", "-b", "auto",
                           "-p", device})
                 .exitCode,
             0);
    // The page is not reloaded: the second station's record must reach it on its own.
    QTRY_VERIFY_WITH_TIMEOUT(browser_.texts(bars).value(0).contains(QStringLiteral(": 2 units, 2 passed")),
                             PageTimeoutMs);
    QCOMPARE(browser_.count(QStringLiteral("#records tr[data-record]")), 2);
    QVERIFY(!browser_.texts(QStringLiteral("body")).value(0).contains(QStringLiteral("postgresql")));

    ::kill(pid_t(board.process().processId()), SIGINT);
    QCOMPARE(board.finish().exitCode, 0);
}

// Each row: arguments the program must refuse before serving anything, and a text its stderr must
// hold.
void CliBoardTest::badAddresses_areRefusedWithTheReason_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    const QString profile = folder_.write("line.qcf", profileText());
    // clang-format off
    QTest::newRow("a port beyond 65535") << QStringList{"board", "70000"}
        << "'70000' is not [ADDRESS:]PORT: the port must be a number from 0 to 65535, not '70000'";
    QTest::newRow("a host name") << QStringList{"board", "board.example:8080"}
        << "'board.example' is not an IP address";
    QTest::newRow("no port") << QStringList{"board"} << "ADDRESS is required";
    QTest::newRow("--board without --loop") << QStringList{"apply", profile, "--board", "8080", "-p", "/dev/null"}
        << "--board requires --loop";
    QTest::newRow("--board with a bad port") << QStringList{"apply", profile, "--loop", "--board", "80x", "-p", "/dev/null"}
        << "the port must be a number from 0 to 65535, not '80x'";
    QTest::newRow("no store to show") << QStringList{"--records", "none", "board", "0"}
        << "board shows the records, and --records none names no store";
    // clang-format on
}

void CliBoardTest::badAddresses_areRefusedWithTheReason()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    const CliResult result = runInProcess(arguments);
    // Every refusal here ends with 64.
    QVERIFY2(result.exitCode == 64, qPrintable(result.describe()));
    QVERIFY2(result.err.contains(said.toUtf8()), qPrintable(result.describe()));
    // The board's address is never said, so nothing was served.
    QVERIFY(!result.err.contains("the board: http"));
}

void CliBoardTest::addressInUse_isReportedAndNothingIsTouched()
{
    QTcpServer taken;
    // A listener on some free local port, which the loop is then asked to serve on.
    QVERIFY(taken.listen(QHostAddress::LocalHost));
    // --verbose makes the emulator report frames, so the absence of "rx " below shows the module
    // was never spoken to.
    const QString device = startEmulator(sims_, {"--verbose"}).first();
    const QString profile = folder_.write("line.qcf", profileText());
    const QString address = QStringLiteral("127.0.0.1:%1").arg(taken.serverPort());
    const CliResult result =
        runInProcess({"--records", "none", "apply", profile, "--loop", "--board", address, "-p", device});
    // A board that cannot be served ends the run with 69, not the 64 of a bad argument.
    QVERIFY2(result.exitCode == 69, qPrintable(result.describe()));
    QVERIFY2(result.err.contains(QStringLiteral("cannot serve the board on %1: ").arg(address).toUtf8()),
             qPrintable(result.describe()));
    QVERIFY2(!sims_.diagnostics().contains("rx "), "no frame reaches the module");
}

void CliBoardTest::addressBeyondThisMachine_isWarnedOf()
{
    const QString store = QStringLiteral("sqlite:") + folder_.path("warned.sqlite");
    CliProcess board({"--records", store, "board", "0.0.0.0:0"});
    QVERIFY(board.waitForOutput("the board: http://", true));
    static const QRegularExpression warning(QStringLiteral(
        "warning: the board on 0\\.0\\.0\\.0:[1-9][0-9]* can be seen by everyone on that network\n"));
    QVERIFY2(warning.match(QString::fromUtf8(board.errorsSoFar())).hasMatch(),
             board.errorsSoFar().constData());
    ::kill(pid_t(board.process().processId()), SIGTERM);
    QCOMPARE(board.finish().exitCode, 0);
}

void CliBoardTest::loop_keepsItsDescriptorsUnderIdleConnections()
{
    constexpr int Idle = 1100; // beyond the usual 1024 open files
    rlimit files{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &files), 0);
    // The test itself holds 1100 sockets plus its own files, so it raises its soft limit to 2200
    // where the hard limit allows.
    if (files.rlim_cur < 2 * Idle) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 2 * Idle);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &files), 0);
    }
    // Fails if the hard limit keeps the test below 2200.
    QVERIFY2(files.rlim_cur >= 2 * Idle, "this test opens more connections than it may have files");

    const QString device = startEmulator(sims_, {}).first();
    sims_.control("out");
    const QString profile = folder_.write("line.qcf", profileText());
    const QString store = QStringLiteral("sqlite:") + folder_.path("crowded.sqlite");
    // The program with the usual limit of open files, whatever this test has.
    CliProcess loop({"--records", store, "apply", profile, "--loop", "--board", "0", "-p", device},
                    {"prlimit", "--nofile=1024", "--"});
    const QUrl url(boardUrl(loop));
    QVERIFY(url.isValid());
    const qint64 pid = loop.process().processId();
    // The count before any idle connection is the base of the bound below.
    const int before = descriptorsOf(pid);

    const IdleConnections idle(quint16(url.port()), Idle);
    QCOMPARE(idle.count(), Idle);
    int most = 0;
    QElapsedTimer clock;
    clock.start();
    // Samples the program's descriptors every 20 ms for a second while the connections are held.
    while (!clock.hasExpired(1000)) {
        most = std::max(most, descriptorsOf(pid));
        QTest::qWait(20);
    }
    // The port and the store open while the board is crowded.
    sims_.control("in 1");
    QTRY_VERIFY2_WITH_TIMEOUT(loop.outputSoFar().contains(device.toUtf8() + " module 1: ok"),
                              qPrintable(QString::fromUtf8(loop.outputSoFar() + loop.errorsSoFar())), 30000);
    most = std::max(most, descriptorsOf(pid));
    qInfo("%d descriptors before %d idle connections, at most %d with them", before, Idle, most);
    // Allows at most 136 descriptors beyond those before, e.g. 20 before gives at most 156, far
    // below the 1100 connections opened.
    QVERIFY2(most <= before + 128 + 8, qPrintable(QString::number(most)));
    // The idle ones are closed within seconds, and the page is served again.
    QTRY_COMPARE_WITH_TIMEOUT(httpGet(quint16(url.port()), "/api/info").status, 200, 30000);

    ::kill(pid_t(pid), SIGINT);
    const CliResult result = loop.finish();
    QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
    const CliResult records = runInProcess({"--records", store, "records", "--format", "csv"});
    // The CSV's lines end in CRLF: two of them.
    QCOMPARE(records.out.count("\r\n"), 2); // the heading and the module's record
}

void CliBoardTest::loop_saysNothingOfWhatClientsDo_data()
{
    QTest::addColumn<QString>("verbosity");
    QTest::addColumn<int>("refusalLines");

    // Without -v stderr has no refusal line; with -v, exactly one.
    QTest::newRow("normal") << QString() << 0;
    QTest::newRow("-v") << QStringLiteral("-v") << 1;
}

void CliBoardTest::loop_saysNothingOfWhatClientsDo()
{
    QFETCH(QString, verbosity);
    QFETCH(int, refusalLines);

    const QString device = startEmulator(sims_, {}).first();
    sims_.control("out");
    const QString profile = folder_.write("line.qcf", profileText());
    QStringList arguments{"--records", "none", "apply", profile, "--loop", "--board", "0", "-p", device};
    // -v goes first, before every other argument.
    if (!verbosity.isEmpty())
        arguments.prepend(verbosity);
    CliProcess loop(arguments);
    const QUrl url(boardUrl(loop));
    QVERIFY(url.isValid());
    const quint16 port = quint16(url.port());
    // Only what stderr says after the board's address is checked below.
    const qsizetype saidBefore = loop.errorsSoFar().size();

    // Pages of other sites, more boards than are kept, bodies, heads that are none.
    std::vector<std::unique_ptr<EventClient>> clients;
    // 90 event clients: those with n = 0, 5, …, 85, 18 in all, come from another origin; the other
    // 72 from the board's own address.
    for (int n = 0; n < 90; ++n) {
        clients.push_back(std::make_unique<EventClient>(n % 5 == 0 ? QStringLiteral("http://evil.example")
                                                                   : url.toString(QUrl::RemovePath)));
        clients.back()->open(port);
    }
    // What they are answered is the board's tests' business; here only what the terminal shows.
    for (int n = 0; n < 5; ++n) {
        // A POST and a request line without a version, five times each.
        httpRequest(port, "POST", "/api/fixture", {}, "stop=1");
        rawExchange(port, "GET /\r\n\r\n", 2000);
    }
    // 18 foreign clients plus 72 − 64 = 8 over the limit: the wait ends at 26 closed.
    QVERIFY(spinUntil([&] {
        // A fifth from elsewhere, and the 72 others 8 beyond the 64.
        return std::count_if(clients.begin(), clients.end(), [](const auto& c) { return c->closed; }) ==
               18 + 8;
    }));
    // The waits and the clearing, which closes every client, let the program see them gone before
    // it is interrupted.
    QTest::qWait(500);
    clients.clear();
    QTest::qWait(500);

    ::kill(pid_t(loop.process().processId()), SIGINT);
    const CliResult result = loop.finish();
    QCOMPARE(result.exitCode, 0);
    const QString said = QString::fromUtf8(result.err.mid(saidBefore));
    const QStringList lines = said.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Every line it said, refusals included, carries the program's prefix; nothing else reached
    // the terminal.
    for (const QString& line : lines)
        QVERIFY2(line.startsWith(QLatin1String("ardenza-cli: ")), qPrintable(said));
    const QStringList refusals = lines.filter(QStringLiteral("the board refused"));
    QVERIFY2(refusals.size() == refusalLines, qPrintable(said));
    if (refusalLines > 0)
        QVERIFY2(refusals.first().startsWith(QLatin1String("ardenza-cli: the board refused 1 ")),
                 qPrintable(said));
}

// A main without a GUI application; the QTRY macros and qWait still run the event loop.
QTEST_GUILESS_MAIN(CliBoardTest)
#include "test_cli_board.moc"
