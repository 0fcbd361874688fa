#include "StationsBench.h"

#include "BoardProcess.h"
#include "Figures.h"
#include "StoreConnection.h"
#include "records/store/RecordStore.h"
#include "support/BoardClient.h"
#include "support/PostgresServer.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <memory>
#include <unistd.h>

namespace ardenza::bench {
namespace {

constexpr int StationCount = 50;
constexpr int MinuteMs = 60000;
constexpr int Pages = 3;

// The stations, in a thread of their own: a record of the next station
// every 20 ms, so each stores one a second; at the end of the minute it
// says how many it stored, and goes with its connections in its thread.
class Stations : public QObject {
public:
    Stations(const QString& url, int* stored) : location_(locationOf(url)), storedOut_(stored)
    {
        for (int n = 0; n < StationCount; ++n) {
            stores_.push_back(std::make_unique<records::RecordStore>(location_));
            records::StoreError error;
            if (!stores_.back()->open(&error))
                fail(error.message);
        }
        connect(&timer_, &QTimer::timeout, this, &Stations::storeOne);
        timer_.setInterval(1000 / StationCount);
        timer_.start();
        clock_.start();
    }

private:
    void storeOne()
    {
        if (clock_.hasExpired(MinuteMs)) {
            timer_.stop();
            *storedOut_ = stored_;
            deleteLater();
            thread()->quit();
            return;
        }
        const int station = stored_ % StationCount;
        records::ModuleRecord record{
            .id = QUuid::createUuid(),
            .runId = QUuid::createUuid(),
            .toolVersion = QStringLiteral("0.10"),
            .station = QStringLiteral("station-%1").arg(station),
            .slot = QStringLiteral("/dev/ttyUSB0"),
            .slotPosition = 1,
            .unitId = QStringLiteral("S%1-%2").arg(station).arg(stored_ / StationCount),
            .startedMs = QDateTime::currentMSecsSinceEpoch(),
            .durationMs = 1040,
            .status = records::RecordStatus::Passed,
        };
        for (int i = 0; i < 13; ++i)
            record.registers.append({.name = QStringLiteral("register-%1").arg(i),
                                     .address = quint8(i),
                                     .expected = quint8(i),
                                     .before = quint8(0),
                                     .after = quint8(i),
                                     .attempts = 3,
                                     .result = QStringLiteral("written")});
        records::StoreError error;
        if (!stores_.at(std::size_t(station))->insert(record, &error))
            fail(error.message);
        ++stored_;
    }

    records::StoreLocation location_;
    std::vector<std::unique_ptr<records::RecordStore>> stores_;
    QTimer timer_;
    QElapsedTimer clock_;
    int stored_ = 0;
    int* storedOut_;
};

// The CPU time of the server and every process it started, in clock ticks:
// those still running, and those it has reaped (a station's backend ends with
// the station's connection, before the minute's last reading).
qint64 serverTicks(const QString& dataFolder)
{
    QFile pidFile(dataFolder + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(pidFile.fileName()));
    const QByteArray postmaster = pidFile.readLine().trimmed();
    qint64 ticks = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // After the name in parentheses: state, ppid, ..., utime (14th), stime,
        // and the reaped children's cutime and cstime (16th, 17th).
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() <= 14)
            continue;
        if (entry.toLatin1() == postmaster)
            ticks += fields.at(13).toLongLong() + fields.at(14).toLongLong();
        if (entry.toLatin1() == postmaster || fields.at(1) == postmaster)
            ticks += fields.at(11).toLongLong() + fields.at(12).toLongLong();
    }
    return ticks;
}

qint64 commits(const StoreConnection& connection)
{
    QSqlQuery query(connection.database());
    // Counts reach the statistics a little after their transactions.
    QThread::msleep(1500);
    query.exec(QStringLiteral("SELECT pg_stat_clear_snapshot()"));
    if (!query.exec(
            QStringLiteral("SELECT xact_commit FROM pg_stat_database WHERE datname = current_database()")) ||
        !query.next())
        fail(QStringLiteral("cannot read the server's statistics"));
    return query.value(0).toLongLong();
}

// The server logs every statement with the program that sent it while the
// stations run, so that the board's own can be counted.
class StatementLog {
public:
    StatementLog(const StoreConnection& connection, const QString& path)
        : connection_(connection), path_(path)
    {
        configure({QStringLiteral("ALTER SYSTEM SET log_statement = 'all'"),
                   QStringLiteral("ALTER SYSTEM SET log_line_prefix = '%m [%p] %a: '")});
    }
    ~StatementLog()
    {
        configure({QStringLiteral("ALTER SYSTEM RESET log_statement"),
                   QStringLiteral("ALTER SYSTEM RESET log_line_prefix")});
    }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    qint64 end() const { return QFileInfo(path_).size(); }

    // The statements the programs sent since from, less the stations'
    // records: the queries of the board (its store and its watcher both
    // name themselves) and of anything else of the program's.
    int queriesSince(qint64 from) const
    {
        QFile log(path_);
        if (!log.open(QIODevice::ReadOnly) || !log.seek(from))
            fail(QStringLiteral("cannot read the server's log %1").arg(path_));
        static const QRegularExpression statement(QStringLiteral(
            R"(\] ardenza-(config|board): LOG:  statement: (?!(PREPARE|EXECUTE) ardenza_record_))"));
        int count = 0;
        while (!log.atEnd())
            count += statement.match(QString::fromUtf8(log.readLine())).hasMatch() ? 1 : 0;
        return count;
    }

private:
    void configure(const QStringList& statements) const
    {
        QSqlQuery query(connection_.database());
        for (const QString& sql : statements + QStringList{QStringLiteral("SELECT pg_reload_conf()")})
            if (!query.exec(sql))
                fail(QStringLiteral("%1: the server refused it").arg(sql));
        QThread::msleep(500); // the server takes the new settings at its next turn
    }

    const StoreConnection& connection_;
    QString path_;
};

struct MinuteFigures {
    int stored = 0;
    double queriesPerSecond = 0;      // the program's statements beyond the records'
    double otherCommitsPerSecond = 0; // beyond the records'
    double serverCpuSeconds = 0;
    int pageFetches = 0;
};

MinuteFigures minute(const QString& cliProgram, testing::PostgresServer& server, const QString& url,
                     bool board)
{
    const StoreConnection connection(locationOf(url), QStringLiteral("bench-stations"));
    const StatementLog log(connection, server.logPath());
    std::unique_ptr<BoardProcess> boardProcess;
    std::vector<std::unique_ptr<testing::EventClient>> pages;
    if (board) {
        boardProcess = std::make_unique<BoardProcess>(cliProgram, url);
        for (int n = 0; n < Pages; ++n) {
            pages.push_back(std::make_unique<testing::EventClient>());
            if (!pages.back()->open(boardProcess->port()))
                fail(QStringLiteral("a page could not open the board's events"));
        }
    }
    QThread thread;
    MinuteFigures figures;
    QSemaphore opened; // the stations' stores, whose opening is not the board's
    QObject::connect(&thread, &QThread::started, [&] {
        new Stations(url, &figures.stored);
        opened.release();
    });
    const qint64 commitsBefore = commits(connection);
    const qint64 ticksBefore = serverTicks(server.socketFolder() + QStringLiteral("/data"));
    thread.start();
    opened.acquire();
    const qint64 logBefore = log.end();
    // Each page asks again after each message that records changed, as the page's script does.
    std::vector<int> handled(pages.size(), 0);
    while (!thread.isFinished()) {
        testing::spinUntil([] { return false; }, 50);
        for (std::size_t n = 0; n < pages.size(); ++n) {
            const int seen = pages[n]->countOf(QStringLiteral("records"));
            if (seen == handled[n])
                continue;
            handled[n] = seen;
            for (const QByteArray path : {"/api/records", "/api/summary?by=hour"})
                boardProcess->get(path);
            figures.pageFetches += 2;
        }
    }
    thread.wait();
    const qint64 ticks = serverTicks(server.socketFolder() + QStringLiteral("/data")) - ticksBefore;
    const qint64 committed = commits(connection) - commitsBefore;
    figures.serverCpuSeconds = double(ticks) / double(::sysconf(_SC_CLK_TCK));
    // Each record is one transaction; the two readings of the statistics are two more.
    figures.otherCommitsPerSecond = double(committed - figures.stored - 2) / (MinuteMs / 1000.0);
    figures.queriesPerSecond = log.queriesSince(logBefore) / (MinuteMs / 1000.0);
    return figures;
}

} // namespace

void stationsWithTheBoard(const QString& cliProgram, testing::PostgresServer& server, const QString& database)
{
    const QString url = server.url(database);
    const MinuteFigures without = minute(cliProgram, server, url, false);
    const MinuteFigures with = minute(cliProgram, server, url, true);
    std::printf("  fifty stations, a record a second each, for a minute (%d and %d records stored):\n",
                without.stored, with.stored);
    printRow("    the board's queries a second, 3 pages open", QString::number(with.queriesPerSecond, 'f', 1),
             QString::number(without.queriesPerSecond, 'f', 1), QString(),
             "target: one a second per question");
    printRow("    the server's commits a second beyond the records'",
             QString::number(with.otherCommitsPerSecond, 'f', 1),
             QString::number(without.otherCommitsPerSecond, 'f', 1), QString(), "");
    printRow("    the server's CPU over the minute, board vs none",
             QStringLiteral("%1 s").arg(with.serverCpuSeconds, 0, 'f', 2),
             QStringLiteral("%1 s").arg(without.serverCpuSeconds, 0, 'f', 2),
             times(with.serverCpuSeconds / without.serverCpuSeconds), "");
    std::printf("    the pages asked %d times\n", with.pageFetches);
}

} // namespace ardenza::bench
