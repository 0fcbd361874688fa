/*
 * Times apply --loop with and without the board, and measures the board's memory and
 * responsiveness under load, against emulated modules. LoopDrive runs the command-line program as
 * a child process and plays the fixture in this thread's event loop. It parses the JSON lines on
 * standard output and takes each finished module out. It puts one in when standard error says a
 * port waits. Once the board's address appears on standard error, it connects WebSocket event
 * clients and starts any BoardAbuse. The three entry points build runs of different kinds on one
 * emulator, interleave them TimingRuns times, and print medians of the figures each run returns.
 */
#include "BoardBench.h"

#include "BoardAbuse.h"
#include "Figures.h"
#include "StoreConnection.h"
#include "sim/EmulatorProcess.h"
#include "support/ProcessMemory.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <array>
#include <csignal>
#include <memory>

namespace ardenza::bench {
namespace {

constexpr int LoopPorts = 8;
constexpr int EventClients = 50;
constexpr int TimedModules = 4 * LoopPorts; // a run of the timing figures, after a first round
constexpr int TimingRuns = 3;               // of each kind, interleaved
// Twenty minutes for one run; after that the loop quits without done_ set, and the run fails the
// bench.
constexpr int RunTimeLimitMs = 20 * 60 * 1000;

// What one LoopDrive run measured: times in ms, memory in kB.
struct LoopFigures {
    double jobMs = 0;    // the median module's own time, from its line
    double moduleMs = 0; // wall time per module on a port: the job and the taking out and putting in
    qint64 rssStartKb = 0;
    qint64 rssEndKb = 0;
    qint64 rssPeakKb = 0;      // the most it was resident, from its start to the end
    qint64 fewestMessages = 0; // that any event client received
    int clientsAtEnd = 0;      // still connected
};

// A negative figure means the process's memory could not be read, and the bench ends.
qint64 residentKb(qint64 pid)
{
    const qint64 kb = testing::residentKb(pid);
    if (kb < 0)
        fail(QStringLiteral("cannot read the memory of process %1").arg(pid));
    return kb;
}

// apply --loop driven like a fixture: each module taken out once its line
// is printed, and a fresh one put in once the port says it waits for one.
// Runs in this thread's event loop, so that the event clients read as
// browsers would, and the abuse, when given, goes on meanwhile.
class LoopDrive {
public:
    LoopDrive(sim::EmulatorProcess& emulator, const QStringList& arguments, int clients,
              BoardAbuse* abuse = nullptr, const QString& records = QStringLiteral("none"))
        : emulator_(emulator), devices_(emulator.devicePaths()), clients_(clients), abuse_(abuse)
    {
        emulator_.control(QStringLiteral("out"));
        emulator_.control(QStringLiteral("in"));
        arguments_ = QStringList{QStringLiteral("--json"), QStringLiteral("-v"), QStringLiteral("--records"),
                                 records} +
                     arguments;
        for (const QString& device : devices_)
            arguments_ << QStringLiteral("-p") << device;
    }

    // Call once per LoopDrive: the process's signals are connected here, so a second call would
    // connect them twice.
    LoopFigures run(const QString& cliProgram, int moduleCount)
    {
        moduleCount_ = moduleCount;
        QObject::connect(&program_, &QProcess::readyReadStandardOutput, [this] { readModules(); });
        QObject::connect(&program_, &QProcess::readyReadStandardError, [this] { readErrors(); });
        // The loop ends when the program exits, when readModules has seen enough modules, or at
        // RunTimeLimitMs; only the second sets done_, so the other two fail the bench.
        QObject::connect(&program_, &QProcess::finished, &loop_, &QEventLoop::quit);
        QTimer::singleShot(RunTimeLimitMs, &loop_, &QEventLoop::quit);
        program_.start(cliProgram, arguments_);
        loop_.exec();
        if (!done_)
            fail(QStringLiteral("apply --loop %1 ended after %2 modules: %3")
                     .arg(arguments_.join(QLatin1Char(' ')))
                     .arg(modules_)
                     .arg(QString::fromLocal8Bit(errors_.right(2000))));
        // Wall time since the warm-up round, times the ports, per timed module: 32 modules in
        // 40000 ms on 8 ports give 40000 × 8 / 32 = 10000 ms for each module's turn on its port.
        figures_.moduleMs = double(clock_.nsecsElapsed()) / 1e6 * LoopPorts / moduleCount_;
        // Memory is read while the program still runs, before SIGINT ends it.
        figures_.rssEndKb = residentKb(program_.processId());
        figures_.rssPeakKb = testing::peakResidentKb(program_.processId());
        figures_.jobMs = median(jobMs_);
        for (const auto& client : sockets_)
            figures_.clientsAtEnd += client.socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        if (!sockets_.empty())
            figures_.fewestMessages =
                std::min_element(sockets_.begin(), sockets_.end(), [](const auto& a, const auto& b) {
                    return a.messages < b.messages;
                })->messages;
        // The abuse stops before the interrupt, so the closes that the program's end causes add
        // nothing to its figures.
        if (abuse_)
            abuse_->stop();
        ::kill(pid_t(program_.processId()), SIGINT);
        if (!program_.waitForFinished(30000) || program_.exitCode() != 0)
            fail(QStringLiteral("apply --loop did not end well: %1")
                     .arg(QString::fromLocal8Bit(errors_.right(2000))));
        return figures_;
    }

private:
    struct EventSocket {
        std::unique_ptr<QWebSocket> socket;
        qint64 messages = 0;
    };

    void readModules()
    {
        // Standard output comes in arbitrary pieces; output_ keeps the unfinished tail, and each
        // complete line is parsed as one JSON object.
        output_ += program_.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = output_.indexOf('\n')) >= 0) {
            const QJsonObject line = QJsonDocument::fromJson(output_.left(end)).object();
            output_.remove(0, end + 1);
            // Lines with another event are skipped, and so are lines that are not JSON, since they
            // parse to an empty object.
            if (line.value(QStringLiteral("event")).toString() != QLatin1String("module"))
                continue;
            if (line.value(QStringLiteral("status")).toString() != QLatin1String("ok"))
                fail(QStringLiteral("a module failed: %1")
                         .arg(line.value(QStringLiteral("message")).toString()));
            const qsizetype port = devices_.indexOf(line.value(QStringLiteral("device")).toString());
            // The finished module is taken out of its port, numbered from 1.
            emulator_.control(QStringLiteral("out %1").arg(port + 1));
            // The first round warms up: the program's start, the board's first clients.
            if (++modules_ == LoopPorts) {
                clock_.start();
                figures_.rssStartKb = residentKb(program_.processId());
            } else if (modules_ > LoopPorts) {
                jobMs_.append(line.value(QStringLiteral("elapsed_ms")).toDouble());
                // With LoopPorts 8 and moduleCount_ 32, modules 9 to 40 each add their elapsed_ms,
                // and the 40th sets done_ and ends the loop.
                if (modules_ == LoopPorts + moduleCount_) {
                    done_ = true;
                    loop_.quit();
                }
            }
        }
    }

    void readErrors()
    {
        // errors_ keeps the whole standard error for failure messages; errorLine_ keeps only the
        // part after the last newline.
        const QByteArray more = program_.readAllStandardError();
        errors_ += more;
        errorLine_ += more;
        qsizetype end = 0;
        while ((end = errorLine_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(errorLine_.left(end));
            errorLine_.remove(0, end + 1);
            // Captures host:port from the line that announces the board; the clients and the abuse
            // start only then, as the port is known from that line alone.
            static const QRegularExpression board(QStringLiteral("the board: http://([^/]+)/"));
            if (const QRegularExpressionMatch served = board.match(line); served.hasMatch()) {
                connectClients(served.captured(1));
                if (abuse_)
                    abuse_->start(quint16(QUrl(QStringLiteral("http://") + served.captured(1)).port()));
            }
            // A port that says it waits gets a module put in, numbered from 1.
            for (qsizetype port = 0; port < devices_.size(); ++port)
                if (line.endsWith(devices_[port] + QStringLiteral(": waiting for a module")))
                    emulator_.control(QStringLiteral("in %1").arg(port + 1));
        }
    }

    void connectClients(const QString& hostAndPort)
    {
        sockets_.reserve(std::size_t(clients_)); // each client's count stays where its slot points
        for (int n = 0; n < clients_; ++n) {
            auto& client = sockets_.emplace_back(
                EventSocket{std::make_unique<QWebSocket>(QStringLiteral("http://") + hostAndPort), 0});
            // Each counter is reached through a pointer into its vector element, which the reserve
            // keeps from moving as later clients are added.
            qint64* messages = &client.messages;
            QObject::connect(client.socket.get(), &QWebSocket::textMessageReceived,
                             [messages](const QString&) { ++*messages; });
            // Each client opens the board's /events WebSocket, with an Origin naming the board's
            // own address.
            client.socket->open(QUrl(QStringLiteral("ws://%1/events").arg(hostAndPort)));
        }
    }

    sim::EmulatorProcess& emulator_;
    QStringList devices_;
    QStringList arguments_;
    int clients_;
    BoardAbuse* abuse_;
    int moduleCount_ = 0;
    QProcess program_;
    QEventLoop loop_;
    QByteArray output_;
    QByteArray errors_;
    QByteArray errorLine_; // not yet ended
    std::vector<EventSocket> sockets_;
    QElapsedTimer clock_;
    QList<double> jobMs_;
    int modules_ = 0;
    bool done_ = false;
    LoopFigures figures_;
};

// --board 0 is added only for a run with the board; the profile is applied in a loop at the given
// speed.
QStringList loopArguments(const QString& profile, qint32 baud, bool board)
{
    QStringList arguments{QStringLiteral("-b"), QString::number(baud), QStringLiteral("apply"), profile,
                          QStringLiteral("--loop")};
    if (board)
        arguments << QStringLiteral("--board") << QStringLiteral("0");
    return arguments;
}

// The loop's eight modules; with a wire speed, as slow as a real line.
// The profile's Data Rate change is left out: these figures are of the board.
void startModules(sim::EmulatorProcess& emulator, const QStringList& wire = {})
{
    // LoopPorts modules at a fixed speed, followed by any wire arguments; a failed start ends the
    // bench.
    QString error;
    if (!emulator.start(QStringList{QStringLiteral("--speed-fixed"), QStringLiteral("--count"),
                                    QString::number(LoopPorts)} +
                            wire,
                        &error))
        fail(error);
}

// A 2400-baud wire makes each module's job as long as on a real slow line.
const QStringList SlowWire{QStringLiteral("--wire-speed"), QStringLiteral("2400")};

} // namespace

void loopWithBoardUnderAbuse(const QString& simProgram, const QString& cliProgram, const QString& profile)
{
    // Default counts: 300 idle connections, 4 endless bodies, 16 stalled event connections, no
    // exports or summaries.
    const AbuseCounts counts;
    QList<double> jobWithout;
    QList<double> jobWith;
    QList<double> peakWithout;
    QList<double> peakQuiet;
    QList<double> peakWith;
    QList<double> refusalMs;
    QList<double> idleKeptMs;
    int idleRefusedAtOnce = 0;
    qint64 bodyBytes = 0;
    sim::EmulatorProcess emulator(simProgram);
    startModules(emulator, SlowWire);
    // Each run makes three loops in turn on one emulator: no board, the board with one event
    // client, and the board with one client under the abuse; the abuse's samples of all runs are
    // pooled.
    for (int run = 0; run < TimingRuns; ++run) {
        const LoopFigures without =
            LoopDrive(emulator, loopArguments(profile, 2400, false), 0).run(cliProgram, TimedModules);
        // The board with its page open, as at a station, without and with the abuse.
        const LoopFigures quiet =
            LoopDrive(emulator, loopArguments(profile, 2400, true), 1).run(cliProgram, TimedModules);
        // A fresh BoardAbuse per run, so its samples start empty and its sockets close at the end
        // of the run's iteration.
        BoardAbuse abuse(counts);
        const LoopFigures with =
            LoopDrive(emulator, loopArguments(profile, 2400, true), 1, &abuse).run(cliProgram, TimedModules);
        jobWithout << without.jobMs;
        jobWith << with.jobMs;
        peakWithout << double(without.rssPeakKb);
        peakQuiet << double(quiet.rssPeakKb);
        peakWith << double(with.rssPeakKb);
        refusalMs << abuse.refusalMs();
        idleKeptMs << abuse.idleKeptMs();
        idleRefusedAtOnce += abuse.idleRefusedAtOnce();
        bodyBytes += abuse.bodyBytesSent();
    }
    // Without a refusal or a kept idle connection, the abuse reached nothing and its figures would
    // be empty medians.
    if (refusalMs.isEmpty() || idleKeptMs.isEmpty())
        fail(QStringLiteral("the abuse run saw no refusal"));
    const QString title = QStringLiteral("board under abuse (%1 idle, %2 bodies, %3 stalled)")
                              .arg(counts.idle)
                              .arg(counts.streams)
                              .arg(counts.stalled);
    printRow(qPrintable(title), QString(), QString(), QString(), "");
    // The medians are in ms and are divided by 1e3 before ms(), which the seconds figures
    // elsewhere are passed to directly.
    printRow("  module vs no board, same run", ms(median(jobWith) / 1e3), ms(median(jobWithout) / 1e3),
             times(median(jobWith) / median(jobWithout)), "target <= 1.02x");
    printRow("  peak resident memory vs no board", QStringLiteral("%1 kB").arg(median(peakWith), 0, 'f', 0),
             QStringLiteral("%1 kB").arg(median(peakWithout), 0, 'f', 0),
             times(median(peakWith) / median(peakWithout)), "target <= 1.1x");
    printRow("  peak vs the board with its page open, no abuse",
             QStringLiteral("%1 kB").arg(median(peakWith), 0, 'f', 0),
             QStringLiteral("%1 kB").arg(median(peakQuiet), 0, 'f', 0),
             times(median(peakWith) / median(peakQuiet)), "target: flat");
    printRow("  a streamed body's head to its 405 (median)", ms(median(refusalMs) / 1e3), QString(),
             QString(), "");
    printRow("  an idle connection kept for (median)", ms(median(idleKeptMs) / 1e3), QString(), QString(),
             "");
    printRow("  idle connections closed at once, beyond 128", QString::number(idleRefusedAtOnce), QString(),
             QString(), "");
    printRow("  body bytes the streams sent in all",
             QStringLiteral("%1 MB").arg(double(bodyBytes) / 1e6, 0, 'f', 0), QString(), QString(), "");
}

void loopWithBoardExports(const QString& simProgram, const QString& cliProgram, const QString& profile)
{
    // One million records: a summary of the 30 days reads them all.
    constexpr int StoreRecords = 1000000;
    constexpr qint64 DayMs = 86400000;
    // Long enough for the first summary of the 30 days, which reads them all, to end in each run.
    constexpr int Modules = 4 * TimedModules;
    const QTemporaryDir folder;
    const QString store = QStringLiteral("sqlite:") + folder.filePath(QStringLiteral("board.sqlite"));
    // The last 30 days, up to now: the summaries' span.
    fillStore(store, StoreRecords, QDateTime::currentMSecsSinceEpoch() - 30 * DayMs,
              30 * DayMs / StoreRecords);
    // Each kind of run beside the operator's page, which asks /api/info.
    enum Kind { NoBoard, Idle, Exports, Summaries, All, KindCount };
    std::array<AbuseCounts, KindCount> counts;
    // Every kind starts with the timed operator page and nothing else; exports and summary askers
    // keep their default of 0.
    counts.fill({.idle = 0, .streams = 0, .stalled = 0, .timeOperator = true});
    // Exports and All add 8 unread CSV downloads; Summaries and All add one summary loop.
    counts[Exports].exports = counts[All].exports = 8;
    counts[Summaries].summaryAskers = counts[All].summaryAskers = 1;
    std::array<QList<double>, KindCount> jobMs, peakKb, infoMs;
    QList<double> summaryMs;
    int dropped = 0;
    sim::EmulatorProcess emulator(simProgram);
    startModules(emulator, SlowWire);
    for (int run = 0; run < TimingRuns; ++run)
        for (std::size_t kind = 0; kind < KindCount; ++kind) {
            BoardAbuse abuse(counts[kind]);
            const LoopFigures figures =
                LoopDrive(emulator, loopArguments(profile, 2400, kind != NoBoard), kind == NoBoard ? 0 : 1,
                          kind == NoBoard ? nullptr : &abuse, store)
                    .run(cliProgram, Modules);
            jobMs[kind] << figures.jobMs;
            peakKb[kind] << double(figures.rssPeakKb);
            infoMs[kind] << abuse.operatorMs();
            summaryMs << abuse.summaryMs();
            dropped += abuse.exportsDropped();
        }
    // The ratios below divide by the Idle and Summaries medians, which need at least one answer
    // each.
    if (infoMs[Idle].isEmpty() || infoMs[Summaries].isEmpty() || summaryMs.isEmpty())
        fail(QStringLiteral("the operator's page or the summaries were never answered"));
    const auto kb = [](double value) { return QStringLiteral("%1 kB").arg(value, 0, 'f', 0); };
    printRow("board over 1,000,000 records of 30 days", QString(), QString(), QString(), "");
    printRow("  peak memory, 8 unread CSVs vs the board idle", kb(median(peakKb[Exports])),
             kb(median(peakKb[Idle])), times(median(peakKb[Exports]) / median(peakKb[Idle])),
             "target <= 1.1x");
    printRow("  peak memory, all at once vs the board idle", kb(median(peakKb[All])),
             kb(median(peakKb[Idle])), times(median(peakKb[All]) / median(peakKb[Idle])), "");
    printRow("  /api/info, a summary loop beside vs none", ms(median(infoMs[Summaries]) / 1e3),
             ms(median(infoMs[Idle]) / 1e3), times(median(infoMs[Summaries]) / median(infoMs[Idle])),
             "target <= 2x");
    printRow("  /api/info, all at once vs none", ms(median(infoMs[All]) / 1e3),
             ms(median(infoMs[Idle]) / 1e3), times(median(infoMs[All]) / median(infoMs[Idle])), "");
    printRow("  module, all at once vs no board", ms(median(jobMs[All]) / 1e3),
             ms(median(jobMs[NoBoard]) / 1e3), times(median(jobMs[All]) / median(jobMs[NoBoard])),
             "target <= 1.02x");
    printRow("  the 30 days' summary, since a second on (median)", ms(median(summaryMs) / 1e3),
             QStringLiteral("%1 answers").arg(summaryMs.size()), QString(), "");
    printRow("  unread exports dropped after the write timeout", QString::number(dropped), QString(),
             QString(), "");
}

void loopWithBoard(const QString& simProgram, const QString& cliProgram, const QString& profile,
                   int moduleCount)
{
    QList<double> jobWithout;
    QList<double> jobWith;
    QList<double> moduleWithout;
    QList<double> moduleWith;
    {
        // The braces end this slow-wire emulator before the second one is started.
        sim::EmulatorProcess emulator(simProgram);
        startModules(emulator, SlowWire);
        for (int run = 0; run < TimingRuns; ++run) {
            const LoopFigures without =
                LoopDrive(emulator, loopArguments(profile, 2400, false), 0).run(cliProgram, TimedModules);
            // The board run adds 50 event clients reading every message, as open pages would.
            const LoopFigures with = LoopDrive(emulator, loopArguments(profile, 2400, true), EventClients)
                                         .run(cliProgram, TimedModules);
            jobWithout << without.jobMs;
            jobWith << with.jobMs;
            moduleWithout << without.moduleMs;
            moduleWith << with.moduleMs;
        }
    }
    printRow("apply --loop, 8 ports, 2400 baud: module, no board", ms(median(jobWithout) / 1e3), QString(),
             QString(), "");
    printRow("  with the board and 50 event clients vs none", ms(median(jobWith) / 1e3),
             ms(median(jobWithout) / 1e3), times(median(jobWith) / median(jobWithout)), "target <= 1.02x");
    printRow("  a module's whole turn, in and out, vs none", ms(median(moduleWith) / 1e3),
             ms(median(moduleWithout) / 1e3), times(median(moduleWith) / median(moduleWithout)),
             "target <= 1.02x");

    // The memory run has no wire speed and loops at 115200, so many modules pass quickly; its end
    // memory is compared with that after the warm-up round.
    sim::EmulatorProcess emulator(simProgram);
    startModules(emulator);
    const LoopFigures many =
        LoopDrive(emulator, loopArguments(profile, 115200, true), EventClients).run(cliProgram, moduleCount);
    const QString title = QStringLiteral("board: memory over %1 modules, 50 clients").arg(moduleCount);
    printRow(qPrintable(title), QStringLiteral("%1 kB").arg(many.rssEndKb),
             QStringLiteral("%1 kB").arg(many.rssStartKb),
             times(double(many.rssEndKb) / double(many.rssStartKb)), "target: flat");
    printRow("  event clients connected at the end", QString::number(many.clientsAtEnd),
             QString::number(EventClients), QString(), "");
    printRow("  messages the least served client received", QString::number(many.fewestMessages), QString(),
             QString(), "");
}

} // namespace ardenza::bench
