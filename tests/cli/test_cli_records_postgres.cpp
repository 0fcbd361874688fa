// ardenza-cli's records in a PostgreSQL server of the test's own, against
// ardenza-sim: a line's loop, an outage in the middle of it, two stations
// at once, and passwords that never show; the one-shot runs in this process.
#include "CliInProcess.h"
#include "RecordedRuns.h"
#include "support/PostgresServer.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using namespace ardenza::testing;
using ardenza::records::ModuleRecord;
using ardenza::sim::EmulatorProcess;

namespace {

QStringList loopCommand(const QString& url, const QString& station, const QString& profile,
                        const QStringList& devices)
{
    QStringList command{"--json",     "-v", "--records", url,     "--station", station,
                        "--operator", "cy", "apply",     profile, "--loop"};
    for (const QString& device : devices)
        command << "-p" << device;
    return command;
}

// Statements run on the store as a newer program's upgrade would.
bool upgrade(int port, const QString& database, const QStringList& statements)
{
    bool done = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("upgrade"));
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(port);
        db.setUserName(QLatin1String(PostgresServer::User));
        db.setDatabaseName(database);
        done = db.open();
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            done = done && query.exec(statement);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("upgrade"));
    return done;
}

} // namespace

class CliRecordsPostgresTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void loopOfFourModules_everyRecordWhole();
    void serverStoppedInTheLoop_recordsSpooled_syncedExactlyOnce();
    void twoStationsAtOnce_everyRecordOnce();
    void upgradedUnderTheLoop_writtenWhileAllowedThenSpooled();
    void misconfiguredStore_refusedBeforeAnyPort_data();
    void misconfiguredStore_refusedBeforeAnyPort();
    void serverStoppedUnderTheBoard_libpqPrintsNothing();
    void password_maskedWhereverTheStoreIsShown_data();
    void password_maskedWhereverTheStoreIsShown();

private:
    QString freshDatabase(const QString& name);
    ModuleRecord expectedAt(const QString& station) const;

    PostgresServer server_;
    EmulatorProcess sim_{QStringLiteral(ARDENZA_SIM_PROGRAM)};
    EmulatorProcess otherSim_{QStringLiteral(ARDENZA_SIM_PROGRAM)};
    TestFolder folder_;
    QString profile_ = folder_.write("line.qcf", profileText());
    QString maskedDatabase_;
};

void CliRecordsPostgresTest::initTestCase()
{
    // No PostgreSQL is no pass: make test installs it.
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    maskedDatabase_ = freshDatabase("masked");
    QVERIFY2(server_.addPasswordRole("guarded", "right"), qPrintable(server_.error()));
}

void CliRecordsPostgresTest::cleanup()
{
    sim_.stop();
    otherSim_.stop();
}

QString CliRecordsPostgresTest::freshDatabase(const QString& name)
{
    if (!server_.createDatabase(name))
        qFatal("%s", qPrintable(server_.error()));
    return server_.url(name);
}

ModuleRecord CliRecordsPostgresTest::expectedAt(const QString& station) const
{
    ModuleRecord expected = appliedToFreshModule(profile_);
    expected.station = station;
    expected.operatorName = "cy";
    return expected;
}

void CliRecordsPostgresTest::loopOfFourModules_everyRecordWhole()
{
    const QString url = freshDatabase("line");
    const QStringList devices = startEmulator(sim_, {"--count", "2"});
    RunWindow window;
    CliProcess loop(loopCommand(url, "line-5", profile_, devices), {}, environmentIn(folder_));
    QVERIFY(driveRounds(loop, sim_, devices, 2));
    const CliResult result = interruptLoop(loop);
    window.end();
    QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));

    const QList<ModuleRecord> kept = recordsIn(url);
    QCOMPARE(kept.size(), 4);
    compareEach(kept, expectedAt("line-5"), devices, window);
    QStringList shown = recordIdsShown(result.out);
    QStringList stored = idsOf(kept);
    shown.sort();
    stored.sort();
    QCOMPARE(shown, stored);
}

void CliRecordsPostgresTest::serverStoppedInTheLoop_recordsSpooled_syncedExactlyOnce()
{
    const QString url = freshDatabase("outage");
    const QString device = startEmulator(sim_, {}).first();
    RunWindow window;
    CliProcess loop(loopCommand(url, "line-6", profile_, {device}), {}, environmentIn(folder_));
    QVERIFY(driveRounds(loop, sim_, {device}, 1));
    QVERIFY2(server_.stop(), qPrintable(server_.error()));
    // Two more modules while the server is away: spooled, and the loop goes on.
    for (int module = 2; module <= 3; ++module) {
        sim_.control("out");
        QVERIFY(loop.waitForCount(": waiting for a module", module - 1, true));
        sim_.control("in");
        QVERIFY(loop.waitForCount(QStringLiteral("\"module\":%1,").arg(module).toUtf8(), 1));
    }
    const CliResult result = interruptLoop(loop);
    window.end();
    QVERIFY2(server_.start(), qPrintable(server_.error()));

    QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
    const QList<QJsonObject> lines = jsonLines(result.out);
    QCOMPARE(lines.size(), 4);
    for (int module = 0; module < 3; ++module)
        QCOMPARE(lines[module]["status"].toString(), "ok");
    QCOMPARE(lines[3]["ports"][0]["passed"].toInt(), 3);
    QCOMPARE(QString::fromUtf8(result.err).count(QStringLiteral("waits in the spool ")), 2);
    QVERIFY2(result.err.contains(
                 ("until it can be forwarded: the records store " + url + " cannot be opened").toUtf8()),
             qPrintable(result.describe()));
    QCOMPARE(recordsIn(url).size(), 1);

    const CliResult sync = runInProcess({"--records", url, "records", "sync"}, environmentIn(folder_));
    QVERIFY2(sync.exitCode == 0, qPrintable(sync.describe()));
    QVERIFY2(sync.err.contains("forwarded 2 records from the spool "), qPrintable(sync.describe()));
    const QList<ModuleRecord> kept = recordsIn(url);
    QStringList stored = idsOf(kept);
    QStringList shown = recordIdsShown(result.out);
    stored.sort();
    shown.sort();
    QCOMPARE(stored, shown); // each exactly once
    compareEach(kept, expectedAt("line-6"), {device}, window);

    const CliResult again = runInProcess({"--records", url, "records", "sync"}, environmentIn(folder_));
    QVERIFY2(again.err.contains("forwarded 0 records from the spool "), qPrintable(again.describe()));
    QCOMPARE(recordsIn(url).size(), 3);
}

void CliRecordsPostgresTest::upgradedUnderTheLoop_writtenWhileAllowedThenSpooled()
{
    const QString url = freshDatabase("upgrade");
    const QString device = startEmulator(sim_, {}).first();
    CliProcess loop(loopCommand(url, "line-7", profile_, {device}), {}, environmentIn(folder_));
    QVERIFY(driveRounds(loop, sim_, {device}, 1));
    // A newer station's tables, which this version may still write.
    QVERIFY(upgrade(server_.port(), "upgrade",
                    {"ALTER TABLE ardenza_records ADD COLUMN fixture_temperature REAL DEFAULT 20",
                     "UPDATE ardenza_schema SET version = 5, writable_from = 4"}));
    sim_.control("out");
    QVERIFY(loop.waitForCount(": waiting for a module", 1, true));
    sim_.control("in");
    QVERIFY(loop.waitForCount("\"module\":2,", 1));
    // A station that starts now writes it too.
    const QString other = startEmulator(otherSim_, {}).first();
    const CliResult started = runInProcess(
        {"--records", url, "--station", "line-8", "set", "mtu=50", "-p", other}, environmentIn(folder_));
    QVERIFY2(started.exitCode == 0, qPrintable(started.describe()));
    QCOMPARE(recordsIn(url).size(), 3);

    // Then an upgrade that this version may no longer write.
    QVERIFY(upgrade(server_.port(), "upgrade", {"UPDATE ardenza_schema SET writable_from = 5"}));
    sim_.control("out");
    QVERIFY(loop.waitForCount(": waiting for a module", 2, true));
    sim_.control("in");
    QVERIFY(loop.waitForCount("\"module\":3,", 1));
    const CliResult result = interruptLoop(loop);
    QVERIFY2(result.exitCode == 78, qPrintable(result.describe()));
    QCOMPARE(QString::fromUtf8(result.err).count(QStringLiteral("waits in the spool ")), 1);
    QVERIFY2(
        result.err.contains(("until it can be forwarded: the records store " + url +
                             " has schema version 5, which version 5 or newer may write, and this program "
                             "writes version 4")
                                .toUtf8()),
        qPrintable(result.describe()));
    const QList<QJsonObject> lines = jsonLines(result.out);
    QCOMPARE(lines[2]["status"].toString(), "ok");
    QCOMPARE(lines.last()["exit_code"].toInt(), 78);
    QVERIFY(upgrade(server_.port(), "upgrade", {"UPDATE ardenza_schema SET writable_from = 3"}));
    QCOMPARE(recordsIn(url).size(), 3);
}

void CliRecordsPostgresTest::twoStationsAtOnce_everyRecordOnce()
{
    // An empty database: both processes make the tables at the same moment.
    const QString url = freshDatabase("stations");
    const QStringList devices = startEmulator(sim_, {"--count", "4"});
    const QStringList first = devices.mid(0, 2);
    const QStringList second = devices.mid(2, 2);
    RunWindow window;
    CliProcess stationA(loopCommand(url, "station-a", profile_, first), {}, environmentIn(folder_));
    CliProcess stationB(loopCommand(url, "station-b", profile_, second), {}, environmentIn(folder_));
    QVERIFY(driveRounds({{&stationA, first}, {&stationB, second}}, sim_, 2));
    const CliResult a = interruptLoop(stationA);
    const CliResult b = interruptLoop(stationB);
    window.end();
    QVERIFY2(a.exitCode == 0, qPrintable(a.describe()));
    QVERIFY2(b.exitCode == 0, qPrintable(b.describe()));
    QVERIFY2(!a.err.contains("spool") && !b.err.contains("spool"), qPrintable(a.describe() + b.describe()));

    const QList<ModuleRecord> kept = recordsIn(url);
    QCOMPARE(kept.size(), 8);
    for (const auto& [station, ports, shown] :
         {std::tuple{QString("station-a"), first, recordIdsShown(a.out)},
          std::tuple{QString("station-b"), second, recordIdsShown(b.out)}}) {
        QList<ModuleRecord> own;
        for (const ModuleRecord& record : kept)
            if (record.station == station)
                own.append(record);
        QCOMPARE(own.size(), 4);
        compareEach(own, expectedAt(station), ports, window);
        QStringList stored = idsOf(own);
        QStringList lines = shown;
        stored.sort();
        lines.sort();
        QCOMPARE(stored, lines);
    }
}

// A store the server will not let this program use until someone changes
// the location is no outage: the run stops before any port, nothing spooled.
void CliRecordsPostgresTest::misconfiguredStore_refusedBeforeAnyPort_data()
{
    QTest::addColumn<QString>("url"); // @server: 127.0.0.1 and the server's port
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("message"); // on stderr
    // clang-format off
    QTest::newRow("no such database") << "postgresql://ardenza@@server/nonesuch" << 78
                                      << "refuses this login: connection to server at \"127.0.0.1\", port @port failed: FATAL: database \"nonesuch\" does not exist";
    QTest::newRow("no such role") << "postgresql://nobody_here@@server/masked" << 78
                                  << "FATAL: role \"nobody_here\" does not exist; check the database, the user and the password";
    QTest::newRow("wrong password") << "postgresql://guarded:wrong@@server/masked" << 78
                                    << "FATAL: password authentication failed for user \"guarded\"";
    QTest::newRow("no password") << "postgresql://guarded@@server/masked" << 78
                                 << "fe_sendauth: no password supplied";
    // Nobody listens there: an outage, the records wait in the spool.
    QTest::newRow("server away") << "postgresql://ardenza@127.0.0.1:1/masked" << 0
                                 << "waits in the spool";
    // clang-format on
}

void CliRecordsPostgresTest::misconfiguredStore_refusedBeforeAnyPort()
{
    QFETCH(QString, url);
    QFETCH(int, expected);
    QFETCH(QString, message);
    url.replace("@server", QStringLiteral("127.0.0.1:%1").arg(server_.port()));
    message.replace("@port", QString::number(server_.port()));
    const QString device = startEmulator(sim_, {}).first();
    const TestFolder own; // a spool of the row's own
    const QString trace = own.path("trace.txt");
    const CliResult result =
        runInProcess({"--records", url, "--trace", trace, "set", "mtu=50", "-p", device}, environmentIn(own));

    QVERIFY2(result.exitCode == expected, qPrintable(result.describe()));
    QVERIFY2(result.err.contains(message.toUtf8()), qPrintable(result.describe()));
    const bool refused = expected == 78;
    QFile traced(trace);
    QCOMPARE(traced.open(QIODevice::ReadOnly) && traced.readAll().contains(" open "), !refused);
    QCOMPARE(own.entries().contains("state"), !refused); // the spool's folder
}

// The loop's board listens on the store; when the server ends their
// sessions, libpq has its FATAL notice printed unless it is taken.
void CliRecordsPostgresTest::serverStoppedUnderTheBoard_libpqPrintsNothing()
{
    const QString url = freshDatabase("board");
    const QString device = startEmulator(sim_, {}).first();
    QStringList command = loopCommand(url, "line-7", profile_, {device});
    command << "--board"
            << "0";
    CliProcess loop(command, {}, environmentIn(folder_));
    QVERIFY(driveRounds(loop, sim_, {device}, 1));
    QVERIFY(loop.waitForOutput("the board: http://127.0.0.1:", true));
    QVERIFY2(server_.stop(), qPrintable(server_.error()));
    sim_.control("out");
    QVERIFY(loop.waitForCount(": waiting for a module", 1, true));
    sim_.control("in");
    QVERIFY(loop.waitForCount("\"module\":2,", 1));
    const CliResult result = interruptLoop(loop);
    QVERIFY2(server_.start(), qPrintable(server_.error()));

    QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
    QVERIFY2(result.err.contains("waits in the spool"), qPrintable(result.describe()));
    // libpq's own lines: "FATAL:  terminating connection due to administrator command".
    static const QRegularExpression libpqLine(QStringLiteral("^[A-Z]+:  "),
                                              QRegularExpression::MultilineOption);
    QVERIFY2(!libpqLine.match(QString::fromUtf8(result.err)).hasMatch(), qPrintable(result.describe()));
}

void CliRecordsPostgresTest::password_maskedWhereverTheStoreIsShown_data()
{
    QTest::addColumn<QString>("store"); // live: the server; away: a port nobody listens on; bad: no URL
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("expected");
    // clang-format off
    QTest::newRow("set, JSON and trace") << "live" << QStringList{"--json", "--trace", "-", "set", "mtu=50", "-p", "@port"} << 0;
    QTest::newRow("set, store away: warnings") << "away" << QStringList{"--json", "set", "mtu=50", "-p", "@port"} << 0;
    QTest::newRow("loop, store away") << "away" << QStringList{"--json", "--trace", "-", "apply", "@profile", "--loop", "-p", "@port"} << 0;
    QTest::newRow("records as JSON") << "live" << QStringList{"--json", "records"} << 0;
    QTest::newRow("records summary as JSON") << "live" << QStringList{"records", "summary", "--format", "json"} << 0;
    QTest::newRow("records, store away") << "away" << QStringList{"records"} << 69;
    QTest::newRow("records sync, store away") << "away" << QStringList{"records", "sync"} << 69;
    QTest::newRow("no URL") << "bad" << QStringList{"records"} << 64;
    // clang-format on
}

void CliRecordsPostgresTest::password_maskedWhereverTheStoreIsShown()
{
    QFETCH(QString, store);
    QFETCH(QStringList, arguments);
    QFETCH(int, expected);
    const QString device = startEmulator(sim_, {}).first();
    // The server trusts its user, so the password is never asked for.
    const QString url = store == "live" ? QString(maskedDatabase_).replace("ardenza@", "ardenza:s3cret@")
                        : store == "away"
                            ? QStringLiteral("postgresql://ardenza:s3cret@127.0.0.1:1/masked")
                            : QStringLiteral("postgresql://ardenza:s3cret@127.0.0.1:99999/masked");
    const QString masked = QString(url).replace(":s3cret@", ":***@");
    arguments.replaceInStrings("@port", device);
    arguments.replaceInStrings("@profile", profile_);
    CliProcess run(QStringList{"--records", url} + arguments, {}, environmentIn(folder_));
    if (arguments.contains("--loop")) {
        QVERIFY(driveRounds(run, sim_, {device}, 1));
        ::kill(pid_t(run.process().processId()), SIGINT);
    }
    const CliResult result = run.finish();

    QVERIFY2(result.exitCode == expected, qPrintable(result.describe()));
    const QByteArray everything = result.out + result.err;
    QVERIFY2(!everything.contains("s3cret"), qPrintable(result.describe()));
    QVERIFY2(everything.contains(masked.toUtf8()), qPrintable(result.describe()));
}

QTEST_GUILESS_MAIN(CliRecordsPostgresTest)
#include "test_cli_records_postgres.moc"
