#include "RecordsBench.h"

#include "Figures.h"
#include "records/RecordSchema.h"
#include "records/RecordStore.h"
#include "records/SqlDialect.h"
#include "sim/EmulatorProcess.h"
#include "support/PostgresServer.h"
#include "support/QueryPlan.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <array>
#include <csignal>

namespace ardenza::bench {
namespace {

constexpr int LoopModules = 8;
constexpr int LoopRuns = 5; // of each kind, interleaved
constexpr int QueryRuns = 3;
// Qt's SQLite driver binds many values slowly, PostgreSQL's takes many a round trip.
constexpr int SqliteRowsPerStatement = 1;
constexpr int PostgresRowsPerStatement = 1000; // within its limit on bound values
constexpr int RowsPerTransaction = 100000;
constexpr qint64 FirstRecordMs = Q_INT64_C(1757000000000);
constexpr qint64 RecordSpacingMs = 8640; // a million records over a hundred days

records::StoreLocation locationOf(const QString& url)
{
    QString error;
    const std::optional<records::StoreLocation> location = records::StoreLocation::parse(url, &error);
    if (!location)
        fail(error);
    return *location;
}

// A connection of the bench's own to a store, beside the program's.
class StoreConnection {
public:
    StoreConnection(const records::StoreLocation& location, const QString& name) : name_(name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(records::dialectOf(location.kind).driver, name_);
        db.setDatabaseName(location.kind == records::StoreKind::Sqlite ? location.path : location.database);
        db.setHostName(location.host);
        db.setPort(location.port);
        db.setUserName(location.user);
        if (!db.open())
            fail(db.lastError().text());
    }
    ~StoreConnection()
    {
        QSqlDatabase::database(name_).close();
        QSqlDatabase::removeDatabase(name_);
    }
    StoreConnection(const StoreConnection&) = delete;
    StoreConnection& operator=(const StoreConnection&) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(name_); }

private:
    QString name_;
};

// From the start of the program to its eighth module line.
double loopRun(const QString& cliProgram, const QStringList& devices, const QString& profile,
               const QString& records, sim::EmulatorProcess& emulator)
{
    // Fresh modules, so that every run writes all thirteen registers of each.
    emulator.control(QStringLiteral("out"));
    emulator.control(QStringLiteral("in"));
    QStringList arguments{
        QStringLiteral("--json"), QStringLiteral("--records"), records, QStringLiteral("apply"), profile,
        QStringLiteral("--loop")};
    for (const QString& device : devices)
        arguments << QStringLiteral("-p") << device;
    QProcess loop;
    QElapsedTimer clock;
    clock.start();
    loop.start(cliProgram, arguments);
    QByteArray out;
    while (out.count("\"event\":\"module\"") < LoopModules) {
        if (!loop.waitForReadyRead(30000))
            fail(QStringLiteral("apply --loop with records %1 printed no more lines: %2")
                     .arg(records, QString::fromLocal8Bit(out + loop.readAllStandardError())));
        out += loop.readAllStandardOutput();
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    ::kill(pid_t(loop.processId()), SIGINT);
    if (!loop.waitForFinished(30000) || loop.exitCode() != 0 || out.count("\"status\":\"ok\"") != LoopModules)
        fail(QStringLiteral("apply --loop with records %1 did not pass every module: %2")
                 .arg(records, QString::fromLocal8Bit(out + loop.readAllStandardError())));
    return seconds;
}

// The record a million of which fill a store: the unit of every tenth is
// the one before it again, as a unit applied twice.
records::ModuleRecord recordNumbered(int n, const records::ModuleRecord& pattern)
{
    static const QUuid space = QUuid::createUuid();
    records::ModuleRecord record = pattern;
    record.id = QUuid::createUuidV5(space, QString::number(n));
    record.runId = QUuid::createUuidV5(space, QStringLiteral("run %1").arg(n / 1000));
    record.station = QStringLiteral("line-%1").arg(n % 8);
    record.slot = record.device = QStringLiteral("/dev/ttyUSB%1").arg(n % 16);
    record.slotPosition = n % 16 + 1;
    record.unitId = QStringLiteral("U%1").arg(n / 10 * 9 + std::min(n % 10, 8), 7, 10, QLatin1Char('0'));
    record.startedMs = FirstRecordMs + qint64(n) * RecordSpacingMs;
    record.durationMs = 1060 + n % 50;
    record.status = n % 20 == 0 ? records::RecordStatus::Failed : records::RecordStatus::Passed;
    return record;
}

// Many rows a statement and a transaction, on a connection of the bench's
// own; the records' registers are left out, as no query here reads them.
void fill(const QString& url, int count)
{
    const records::StoreLocation location = locationOf(url);
    {
        records::RecordStore store(location); // makes the tables and the indexes
        records::StoreError error;
        if (!store.open(&error))
            fail(error.message);
    }
    const records::ModuleRecord pattern{
        .toolVersion = QStringLiteral("0.10"),
        .operatorName = QStringLiteral("ana"),
        .profilePath = QStringLiteral("/srv/line.qcf"),
        .profileSha256 = QStringLiteral("86fed6044d131e2411edc904c36d73d2f39116f3c16edf7204208ad41de0af8e"),
        .profileBytes = QByteArray(215, 'p'),
    };
    const StoreConnection connection(location, QStringLiteral("bench-fill"));
    {
        QSqlDatabase db = connection.database();
        QSqlQuery query(db);
        const int rowsPerStatement =
            location.kind == records::StoreKind::Sqlite ? SqliteRowsPerStatement : PostgresRowsPerStatement;
        int prepared = 0;
        for (int first = 0; first < count; first += rowsPerStatement) {
            if (first % RowsPerTransaction == 0)
                db.transaction();
            const int rows = std::min(rowsPerStatement, count - first);
            if (rows != prepared && !query.prepare(records::schema::recordInsertion(prepared = rows)))
                fail(query.lastError().text());
            for (int n = first; n < first + rows; ++n)
                for (const QVariant& value : records::schema::recordValues(recordNumbered(n, pattern)))
                    query.addBindValue(value);
            if (!query.exec())
                fail(query.lastError().text());
            if ((first + rows) % RowsPerTransaction == 0 || first + rows == count)
                db.commit();
        }
        query.exec(location.kind == records::StoreKind::Sqlite ? QStringLiteral("ANALYZE")
                                                               : QStringLiteral("VACUUM ANALYZE"));
    }
}

double programRun(const QString& cliProgram, const QStringList& arguments)
{
    QProcess cli;
    QElapsedTimer clock;
    clock.start();
    cli.start(cliProgram, arguments);
    if (!cli.waitForFinished(600000) || cli.exitCode() != 0 || cli.readAllStandardOutput().isEmpty())
        fail(QStringLiteral("ardenza-cli %1 failed: %2")
                 .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(cli.readAllStandardError())));
    return double(clock.nsecsElapsed()) / 1e9;
}

void printPlan(const QString& url, const records::Statement& statement, const QString& index)
{
    QString error;
    const QStringList plan = testing::queryPlan(
        StoreConnection(locationOf(url), QStringLiteral("bench-plan")).database(), statement, &error);
    if (plan.isEmpty())
        fail(QStringLiteral("no plan: %1").arg(error));
    const bool uses = plan.join(QLatin1Char('\n')).contains(index);
    std::printf("    plan (%s %s):\n", uses ? "uses" : "does NOT use", qPrintable(index));
    for (const QString& line : plan)
        std::printf("      %s\n", qPrintable(line));
}

} // namespace

void loopWithRecords(const QString& simProgram, const QString& cliProgram, const QString& profile,
                     testing::PostgresServer& server)
{
    sim::EmulatorProcess emulator(simProgram);
    QString error;
    if (!emulator.start({QStringLiteral("--count"), QString::number(LoopModules),
                         QStringLiteral("--wire-speed"), QStringLiteral("2400")},
                        &error))
        fail(error);
    const QTemporaryDir folder;
    if (!server.createDatabase(QStringLiteral("loop")))
        fail(server.error());
    enum Kind { Off, Sqlite, Postgresql, KindCount };
    const std::array<QString, KindCount> stores{
        QStringLiteral("none"), QStringLiteral("sqlite:") + folder.filePath(QStringLiteral("loop.sqlite")),
        server.url(QStringLiteral("loop"))};
    std::array<QList<double>, KindCount> samples;
    for (int run = 0; run < LoopRuns; ++run)
        for (std::size_t kind = 0; kind < KindCount; ++kind)
            samples[kind] << loopRun(cliProgram, emulator.devicePaths(), profile, stores[kind], emulator);
    const double off = median(samples[Off]);
    printRow("apply --loop, 8 modules, 2400 baud: records off", ms(off), QString(), QString(), "");
    printRow("  records in SQLite vs off", ms(median(samples[Sqlite])), ms(off),
             times(median(samples[Sqlite]) / off), "target <= 1.02x");
    printRow("  records in PostgreSQL vs off", ms(median(samples[Postgresql])), ms(off),
             times(median(samples[Postgresql]) / off), "target <= 1.02x");
}

void queriesOverManyRecords(const QString& cliProgram, testing::PostgresServer& server, int count)
{
    const QTemporaryDir folder;
    if (!server.createDatabase(QStringLiteral("many")))
        fail(server.error());
    const QString unit = recordNumbered(count / 2, {}).unitId;
    struct Store {
        const char* name;
        QString url;
    };
    for (const Store& store :
         {Store{"SQLite", QStringLiteral("sqlite:") + folder.filePath(QStringLiteral("many.sqlite"))},
          Store{"PostgreSQL", server.url(QStringLiteral("many"))}}) {
        QElapsedTimer clock;
        clock.start();
        fill(store.url, count);
        std::printf("%s: %d records made in %.0f s\n", store.name, count, double(clock.elapsed()) / 1e3);
        const QStringList records{QStringLiteral("--records"), store.url, QStringLiteral("records")};
        QList<double> summaries;
        QList<double> units;
        for (int run = 0; run < QueryRuns; ++run) {
            summaries << programRun(cliProgram,
                                    records + QStringList{QStringLiteral("summary"), QStringLiteral("--by"),
                                                          QStringLiteral("day")});
            units << programRun(cliProgram, records + QStringList{QStringLiteral("--unit"), unit});
        }
        printRow("  records summary --by day (the program)", ms(median(summaries)), QString(), QString(), "");
        printPlan(store.url, records::summaryStatement({}), QStringLiteral("ardenza_records_unit"));
        printRow("  records --unit ID (the program)", ms(median(units)), QString(), QString(), "");
        printPlan(store.url, records::listStatement({.unitId = unit}),
                  QStringLiteral("ardenza_records_unit"));
    }
}

} // namespace ardenza::bench
