#include "StationsBench.h"

#include "BoardProcess.h"
#include "Figures.h"
#include "StoreConnection.h"
#include "records/RecordStore.h"
#include "support/BoardClient.h"
#include "support/PostgresServer.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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

// The CPU time of the server and every process it started, in clock ticks.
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
        // After the name in parentheses: state, ppid, ..., utime (14th), stime (15th).
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12 && (entry.toLatin1() == postmaster || fields.at(1) == postmaster))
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

struct MinuteFigures {
    int stored = 0;
    double otherQueriesPerSecond = 0; // commits beyond the records'
    double serverCpuSeconds = 0;
    int pageFetches = 0;
};

MinuteFigures minute(const QString& cliProgram, testing::PostgresServer& server, const QString& url,
                     bool board)
{
    const StoreConnection connection(locationOf(url), QStringLiteral("bench-stations"));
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
    QObject::connect(&thread, &QThread::started, [&] { new Stations(url, &figures.stored); });
    const qint64 commitsBefore = commits(connection);
    const qint64 ticksBefore = serverTicks(server.socketFolder() + QStringLiteral("/data"));
    thread.start();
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
    figures.otherQueriesPerSecond = double(committed - figures.stored - 2) / (MinuteMs / 1000.0);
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
    printRow("    the board's queries a second, 3 pages open",
             QString::number(with.otherQueriesPerSecond, 'f', 1),
             QString::number(without.otherQueriesPerSecond, 'f', 1), QString(),
             "target: one a second per question");
    printRow("    the server's CPU over the minute, board vs none",
             QStringLiteral("%1 s").arg(with.serverCpuSeconds, 0, 'f', 2),
             QStringLiteral("%1 s").arg(without.serverCpuSeconds, 0, 'f', 2),
             times(with.serverCpuSeconds / without.serverCpuSeconds), "");
    std::printf("    the pages asked %d times\n", with.pageFetches);
}

} // namespace ardenza::bench
