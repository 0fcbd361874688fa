#include "RecordsBench.h"

#include "BoardProcess.h"
#include "Figures.h"
#include "StationsBench.h"
#include "StoreConnection.h"
#include "board/KeptReplies.h"
#include "records/query/CriteriaParser.h"
#include "records/store/RecordSchema.h"
#include "records/store/RecordStore.h"
#include "records/store/SqlDialect.h"
#include "records/store/SummaryStatement.h"
#include "sim/EmulatorProcess.h"
#include "support/BoardClient.h"
#include "support/PostgresServer.h"
#include "support/QueryPlan.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <array>
#include <csignal>
#include <functional>

namespace ardenza::bench {
namespace {

constexpr int LoopModules = 8;
constexpr int LoopRuns = 5; // of each kind, interleaved
constexpr int QueryRuns = 3;
constexpr int LargeStoreRuns = 1; // of a summary of every record, from this many records on
constexpr int LargeStore = 5000000;
constexpr qint64 DayMs = 86400000;
constexpr qint64 YearMs = 365 * DayMs;

// The loop's first round, from the program's start to its eighth module
// line: the store's opening is in it, once a run. The second, from fresh
// modules put in to their lines: what the records cost each module.
struct LoopRounds {
    double first = 0;
    double second = 0;
};

LoopRounds loopRun(const QString& cliProgram, const QStringList& devices, const QString& profile,
                   const QString& records, sim::EmulatorProcess& emulator)
{
    // Fresh modules, so that every run writes all thirteen registers of each.
    emulator.control(QStringLiteral("out"));
    emulator.control(QStringLiteral("in"));
    QStringList arguments{QStringLiteral("--json"),    QStringLiteral("-v"),
                          QStringLiteral("--records"), records,
                          QStringLiteral("apply"),     profile,
                          QStringLiteral("--loop")};
    for (const QString& device : devices)
        arguments << QStringLiteral("-p") << device;
    QProcess loop;
    loop.setProcessChannelMode(QProcess::MergedChannels); // the module lines and what the ports wait for
    QByteArray out;
    const auto waitFor = [&](const char* text, qsizetype count) {
        while (out.count(text) < count) {
            if (!loop.waitForReadyRead(30000))
                fail(QStringLiteral("apply --loop with records %1 printed no more lines: %2")
                         .arg(records, QString::fromLocal8Bit(out)));
            out += loop.readAll();
        }
    };
    constexpr const char* ModuleLine = "\"event\":\"module\"";
    constexpr const char* Waiting = ": waiting for a module";
    LoopRounds rounds;
    QElapsedTimer clock;
    clock.start();
    loop.start(cliProgram, arguments);
    waitFor(ModuleLine, LoopModules);
    rounds.first = double(clock.nsecsElapsed()) / 1e9;
    const qsizetype waitedBefore = out.count(Waiting);
    emulator.control(QStringLiteral("out"));
    waitFor(Waiting, waitedBefore + LoopModules);
    clock.start();
    emulator.control(QStringLiteral("in"));
    waitFor(ModuleLine, 2 * LoopModules);
    rounds.second = double(clock.nsecsElapsed()) / 1e9;
    ::kill(pid_t(loop.processId()), SIGINT);
    if (!loop.waitForFinished(30000) || loop.exitCode() != 0 ||
        out.count("\"status\":\"ok\"") != 2 * LoopModules)
        fail(QStringLiteral("apply --loop with records %1 did not pass every module: %2")
                 .arg(records, QString::fromLocal8Bit(out + loop.readAll())));
    return rounds;
}

double programRun(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(1800000) || process.exitCode() != 0 ||
        process.readAllStandardOutput().isEmpty())
        fail(QStringLiteral("%1 %2 failed: %3")
                 .arg(program, arguments.join(QLatin1Char(' ')),
                      QString::fromLocal8Bit(process.readAllStandardError())));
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

// A store of many records, and how its own client runs a statement.
struct StoreUnderTest {
    const char* name;
    QString url;
    QStringList client; // the statement follows as the last argument
};

// The floor: the statement run by the store's own client, from its start.
double clientRun(const StoreUnderTest& store, const QString& sql)
{
    QProcess client;
    QElapsedTimer clock;
    clock.start();
    client.start(store.client.first(), store.client.mid(1) << sql);
    if (!client.waitForFinished(1800000) || client.exitCode() != 0 ||
        client.readAllStandardOutput().isEmpty())
        fail(QStringLiteral("%1 failed: %2")
                 .arg(store.client.first(), QString::fromLocal8Bit(client.readAllStandardError())));
    return double(clock.nsecsElapsed()) / 1e9;
}

void printAgainstFloor(const char* figure, const QList<double>& program, const QList<double>& floor,
                       const char* target)
{
    printRow(figure, ms(median(program)), ms(median(floor)), times(median(program) / median(floor)), target);
}

// records summary by day, station and profile, of every record and of the
// last day, against one plain aggregate of the same records by sqlite3 or
// psql, interleaved.
void summariesThroughTheProgram(const QString& cliProgram, const StoreUnderTest& store, int allRuns,
                                qint64 firstMs, qint64 lastMs)
{
    const records::StoreLocation location = locationOf(store.url);
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDate lastDay = QDateTime::fromMSecsSinceEpoch(lastMs, zone).date();
    const qint64 dayStartMs = lastDay.startOfDay(zone).toMSecsSinceEpoch();
    const StoreConnection connection(location, QStringLiteral("bench-floor"));
    // Each program's start alone, so that a short question can be judged
    // without it: ardenza-cli loads Qt, sqlite3 and psql load little.
    QList<double> programStart;
    QList<double> clientStart;
    for (int run = 0; run < QueryRuns; ++run) {
        programStart << programRun(cliProgram, {QStringLiteral("--version")});
        clientStart << programRun(store.client.first(), {QStringLiteral("--version")});
    }
    printRow("  each program's start alone (--version)", ms(median(programStart)), ms(median(clientStart)),
             times(median(programStart) / median(clientStart)), "");
    for (const records::SummaryGrouping grouping :
         {records::SummaryGrouping::Day, records::SummaryGrouping::Station,
          records::SummaryGrouping::Profile}) {
        const QString by = records::groupingName(grouping);
        const QStringList summary{QStringLiteral("--records"), store.url,
                                  QStringLiteral("records"),   QStringLiteral("summary"),
                                  QStringLiteral("--by"),      by};
        for (const bool oneDay : {false, true}) {
            const records::RecordFilter filter =
                oneDay ? records::RecordFilter{.sinceMs = dayStartMs} : records::RecordFilter{};
            const records::Statement floorStatement = records::plainGroupingStatement(
                filter, grouping,
                records::ZoneOffsets::of(zone, oneDay ? dayStartMs : firstMs, lastMs + DayMs));
            const QStringList arguments =
                oneDay ? summary + QStringList{QStringLiteral("--since"), lastDay.toString(Qt::ISODate)}
                       : summary;
            QList<double> program;
            QList<double> floor;
            for (int run = 0; run < (oneDay ? QueryRuns : allRuns); ++run) {
                program << programRun(cliProgram, arguments);
                floor << clientRun(store, connection.whole(floorStatement));
            }
            const QByteArray figure =
                QStringLiteral("  records summary --by %1, %2")
                    .arg(by, oneDay ? QStringLiteral("the last day") : QStringLiteral("every record"))
                    .toUtf8();
            printAgainstFloor(figure.constData(), program, floor, "target <= 2x");
            if (!oneDay)
                continue;
            const double ownProgram = median(program) - median(programStart);
            const double ownFloor = median(floor) - median(clientStart);
            printRow("    the same less each program's start", ms(ownProgram), ms(ownFloor),
                     times(ownProgram / ownFloor), "");
        }
    }
    printPlan(store.url,
              records::summaryStatement({.sinceMs = dayStartMs}, records::SummaryGrouping::Day,
                                        records::ZoneOffsets::of(zone, dayStartMs, lastMs + DayMs)),
              QStringLiteral("ardenza_records_started"));
}

double statementRun(const StoreConnection& connection, const records::Statement& statement)
{
    QElapsedTimer clock;
    clock.start();
    connection.run(statement);
    return double(clock.nsecsElapsed()) / 1e9;
}

// Where pages of records begin, a thousand records apart from the newest on.
QList<records::RecordPosition> pagePositions(const StoreConnection& connection, int count)
{
    QList<records::RecordPosition> positions;
    QSqlQuery query(connection.database());
    for (int page = 1; page <= count; ++page) {
        if (!query.exec(QStringLiteral("SELECT started_ms, id FROM %1 ORDER BY started_ms DESC, id DESC "
                                       "LIMIT 1 OFFSET %2")
                            .arg(records::schema::RecordTable)
                            .arg(1000 * page)) ||
            !query.next())
            fail(QStringLiteral("no record %1 from the newest: %2")
                     .arg(1000 * page)
                     .arg(query.lastError().text()));
        positions.append({query.value(0).toLongLong(), QUuid::fromString(query.value(1).toString())});
    }
    return positions;
}

// The page's questions to the board as it opens: the chart of today by
// hour, of the last 30 days by day and the first page of records, each
// against its statement in a connection of the bench's own; and a page of
// records the board has not written before.
void boardQueries(const QString& cliProgram, const StoreUnderTest& store)
{
    const records::StoreLocation location = locationOf(store.url);
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const BoardProcess board(cliProgram, store.url);
    board.get("/api/records"); // the store opens at the first question
    const StoreConnection connection(location, QStringLiteral("bench-board-floor"));
    struct Question {
        const char* figure;
        std::function<QByteArray(int run)> path;
        std::function<records::Statement(int run)> floor;
        const char* target = nullptr; // none: the board's own target of the store's kind
    };
    const auto summaryOver =
        [&](int days, records::SummaryGrouping grouping,
            const std::function<records::Statement(const records::RecordFilter&, records::SummaryGrouping,
                                                   const records::ZoneOffsets&)>& statement) {
            const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
            const qint64 sinceMs = QDateTime::fromMSecsSinceEpoch(nowMs, zone)
                                       .date()
                                       .addDays(1 - days)
                                       .startOfDay(zone)
                                       .toMSecsSinceEpoch();
            return statement({.sinceMs = sinceMs, .untilMs = nowMs}, grouping,
                             records::ZoneOffsets::of(zone, sinceMs, nowMs));
        };
    const auto always = [](const QByteArray& path) { return [path](int) { return path; }; };
    // The board keeps what it wrote of each record; a page further back in
    // each run has records it has never written.
    const QList<records::RecordPosition> olderPages = pagePositions(connection, QueryRuns);
    const QList<Question> questions{
        {"  board /api/summary (today by hour)", always("/api/summary?by=hour"),
         [&](int) { return summaryOver(1, records::SummaryGrouping::Hour, records::summaryStatement); }},
        {"  board /api/summary?by=day (30 days)", always("/api/summary?by=day"),
         [&](int) { return summaryOver(30, records::SummaryGrouping::Day, records::summaryStatement); }},
        // After the question before, which left the past days' groups kept:
        // what a refresh of the page's chart costs, against reading today's
        // records once.
        {"    refreshed, vs one plain scan of today", always("/api/summary?by=day"),
         [&](int) { return summaryOver(1, records::SummaryGrouping::Day, records::plainGroupingStatement); },
         "target <= 2x"},
        {"  board /api/records, the first page", always("/api/records"),
         [&](int) { return records::listStatement({.limit = 201}); }},
        {"  board /api/records, a page not asked before",
         [&](int run) {
             return "/api/records?before=" +
                    QUrl::toPercentEncoding(records::CriteriaParser::positionText(olderPages.at(run)));
         },
         [&](int run) { return records::listStatement({.before = olderPages.at(run), .limit = 201}); },
         "(what the first page costs unkept)"},
    };
    // The floor of an answer: its statement in a warm connection of the
    // bench's own, every value taken, and the board's answer of a file it
    // keeps in memory, which is the HTTP alone.
    for (const Question& question : questions) {
        QList<double> answers;
        QList<double> statements;
        QList<double> bare;
        int run = 0;
        const std::array<std::function<void()>, 3> measures{
            [&] { answers << board.get(question.path(run)); },
            [&] { statements << statementRun(connection, question.floor(run)); },
            [&] { bare << board.get("/favicon.svg"); },
        };
        for (; run < QueryRuns; ++run) {
            QThread::msleep(board::KeptReplies::LifetimeMs + 100); // past the answer it keeps
            // The first after the pause finds the machine idle and its caches
            // cold, and is the slower for it: each takes that place in turn.
            for (std::size_t step = 0; step < measures.size(); ++step)
                measures[(std::size_t(run) + step) % measures.size()]();
        }
        const double floor = median(statements) + median(bare);
        printRow(question.figure, ms(median(answers)), ms(floor), times(median(answers) / floor),
                 question.target                                   ? question.target
                 : location.kind == records::StoreKind::Postgresql ? "target <= 1.5x, <= 100 ms"
                                                                   : "target <= 1.5x");
        printRow("    of the floor, the board's bare answer", ms(median(bare)), QString(), QString(), "");
    }
}

} // namespace

void loopWithRecords(const QString& simProgram, const QString& cliProgram, const QString& profile,
                     testing::PostgresServer& server)
{
    sim::EmulatorProcess emulator(simProgram);
    QString error;
    // The profile's Data Rate change is left out: these figures are of the records.
    if (!emulator.start({QStringLiteral("--speed-fixed"), QStringLiteral("--count"),
                         QString::number(LoopModules), QStringLiteral("--wire-speed"),
                         QStringLiteral("2400")},
                        &error))
        fail(error);
    const QTemporaryDir folder;
    if (!server.createDatabase(QStringLiteral("loop")))
        fail(server.error());
    enum Kind { Off, Sqlite, Postgresql, KindCount };
    const std::array<QString, KindCount> stores{
        QStringLiteral("none"), QStringLiteral("sqlite:") + folder.filePath(QStringLiteral("loop.sqlite")),
        server.url(QStringLiteral("loop"))};
    std::array<QList<double>, KindCount> first;
    std::array<QList<double>, KindCount> second;
    for (int run = 0; run < LoopRuns; ++run)
        for (std::size_t kind = 0; kind < KindCount; ++kind) {
            const LoopRounds rounds =
                loopRun(cliProgram, emulator.devicePaths(), profile, stores[kind], emulator);
            first[kind] << rounds.first;
            second[kind] << rounds.second;
        }
    const auto printRounds = [&](const char* title, const std::array<QList<double>, KindCount>& samples,
                                 const char* target) {
        const double off = median(samples[Off]);
        printRow(title, ms(off), QString(), QString(), "");
        printRow("  records in SQLite vs off", ms(median(samples[Sqlite])), ms(off),
                 times(median(samples[Sqlite]) / off), target);
        printRow("  records in PostgreSQL vs off", ms(median(samples[Postgresql])), ms(off),
                 times(median(samples[Postgresql]) / off), target);
    };
    printRounds("apply --loop, 8 modules, 2400 baud: records off", first, "(the store's opening in it)");
    printRounds("  its second round of 8: records off", second, "target <= 1.02x");
}

void queriesOverManyRecords(const QString& cliProgram, testing::PostgresServer& server,
                            const QList<int>& counts, const QSet<records::StoreKind>& kinds)
{
    const QTemporaryDir folder;
    for (const int count : counts) {
        const QString name = QStringLiteral("many%1").arg(count);
        if (!server.createDatabase(name))
            fail(server.error());
        for (const StoreUnderTest& store :
             {StoreUnderTest{"SQLite",
                             QStringLiteral("sqlite:") + folder.filePath(name + QStringLiteral(".sqlite")),
                             {QStringLiteral("sqlite3"), folder.filePath(name + QStringLiteral(".sqlite"))}},
              StoreUnderTest{"PostgreSQL",
                             server.url(name),
                             {server.psqlProgram(), QStringLiteral("-X"), QStringLiteral("-q"),
                              QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-h"),
                              QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                              QString::number(server.port()), QStringLiteral("-U"),
                              QLatin1String(testing::PostgresServer::User), QStringLiteral("-d"), name,
                              QStringLiteral("-c")}}}) {
            if (!kinds.contains(locationOf(store.url).kind))
                continue;
            // A year of records up to now, so that the board's today has some.
            const qint64 lastMs = QDateTime::currentMSecsSinceEpoch();
            const qint64 spacingMs = YearMs / count;
            const qint64 firstMs = lastMs - qint64(count - 1) * spacingMs;
            QElapsedTimer clock;
            clock.start();
            fillStore(store.url, count, firstMs, spacingMs);
            std::printf("%s: %d records over a year made in %.0f s\n", store.name, count,
                        double(clock.elapsed()) / 1e3);
            summariesThroughTheProgram(cliProgram, store, count >= LargeStore ? LargeStoreRuns : QueryRuns,
                                       firstMs, lastMs);
            boardQueries(cliProgram, store);
            if (locationOf(store.url).kind == records::StoreKind::Postgresql)
                stationsWithTheBoard(cliProgram, server, name);
        }
    }
}

} // namespace ardenza::bench
