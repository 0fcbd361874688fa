// A station run in process against emulators, through a sink that notes
// every value it is told and in what order: a one-shot job on two ports, a
// loop of several modules on two slots with modules taken out and an
// adapter pulled, a store that refuses the records during the run; and the
// records the run kept.
#include "station/JobRecorder.h"
#include "station/RunSink.h"
#include "station/StationRun.h"

#include "records/connection/StoreLocation.h"
#include "sim/ModuleEmulator.h"
#include "support/PlannedJobs.h"
#include "support/SqliteConnection.h"
#include "support/StationSetup.h"

#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

using namespace ardenza;
using namespace ardenza::station;
using namespace ardenza::testing;
using ardenza::sim::ModuleEmulator;

namespace {

// Four threads and the emulators in this one may be slow on a busy machine: the program's own limit.
constexpr int TimeLimitMs = registers::ReplyTimeLimitMs;
// Should a run miss what it waits for, it is ended then and the checks say how.
constexpr int GiveUpMs = 20'000;

// Each value as a line, by the port it is about: what its work tells, and
// apart (they come from another thread) its records kept. A run of progress
// values shows as the last of them.
class RecordingSink : public RunSink {
public:
    explicit RecordingSink(int portCount) : events(portCount), kept(portCount) {}

    QList<QStringList> events; // by port
    QList<QStringList> kept;   // by port
    QStringList order;         // "port N: event", every value but progress, as they came
    QStringList recordIds;     // as the records were kept
    std::optional<RunOutcome> outcome;
    std::function<void(int port, const QString& event)> then; // after each value is noted

    void moduleStarted(int port, const QString& unitId) override
    {
        note(port, QStringLiteral("started") + (unitId.isEmpty() ? QString() : u' ' + unitId));
    }
    void progressed(int port, const JobProgress& progress) override
    {
        const QString event = QStringLiteral("progress %1/%2").arg(progress.done).arg(progress.total);
        QStringList& port_ = events[port];
        if (!port_.isEmpty() && port_.last().startsWith(QLatin1String("progress ")))
            port_.last() = event;
        else
            port_.append(event);
    }
    void moduleFinished(int port, const PortReport& report) override
    {
        note(port, QStringLiteral("finished ") + statusName(report.status));
    }
    void slotWaiting(int port, const SlotWait& wait) override
    {
        note(port, QStringLiteral("waiting: ") + slotWaitWords(wait));
    }
    void moduleOut(int port) override { note(port, QStringLiteral("out")); }
    void portFinished(int port, const PortReport& report) override
    {
        note(port, QStringLiteral("port ") + statusName(report.status));
    }
    void recordKept(int port, const PortReport& report) override
    {
        if (!report.recordId.isEmpty())
            recordIds.append(report.recordId);
        note(port, QStringLiteral("kept ") + statusName(report.status) +
                       (report.recordId.isEmpty() ? QString() : QStringLiteral(" with an id")));
        kept[port].append(events[port].takeLast());
    }
    void runFinished(const RunOutcome& finished) override
    {
        outcome = finished;
        order.append(QStringLiteral("run"));
    }

    // "port 1: kept ok with an id", ... the values of these kinds, in the order they came.
    QStringList ordered(const QStringList& kinds) const
    {
        QStringList lines;
        for (const QString& line : order)
            if (kinds.contains(line.section(u' ', 2, 2)))
                lines.append(line);
        return lines;
    }

private:
    void note(int port, const QString& event)
    {
        events[port].append(event);
        order.append(QStringLiteral("port %1: %2").arg(port + 1).arg(event));
        if (then)
            then(port, event);
    }
};

QStringList statusesOf(const QList<PortReport>& reports)
{
    QStringList statuses;
    for (const PortReport& report : reports)
        statuses.append(statusName(report.status));
    return statuses;
}

QStringList talliesOf(const QList<SlotTally>& tallies)
{
    QStringList counts;
    for (const SlotTally& tally : tallies)
        counts.append(QStringLiteral("%1/%2").arg(tally.passed).arg(tally.modules));
    return counts;
}

// Read past the store's own checks (a schema raised refuses them), none
// when nothing made the file (a spool that nothing waits in).
QStringList recordIdsIn(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    QStringList ids;
    for (const QString& id : OwnConnection(path).column(QStringLiteral("SELECT id FROM ardenza_records")))
        ids.append(QUuid(id).toString(QUuid::WithoutBraces));
    return ids;
}

void giveUpLater(StationRun& run, QObject& context)
{
    QTimer::singleShot(GiveUpMs, &context, [&run] {
        run.interrupt();
        run.interrupt();
    });
}

enum class Store {
    None,   // nothing recorded
    Sqlite, // the records go in
    Raised, // its schema raised past this program's once the run began: the records wait in the spool
};

} // namespace

Q_DECLARE_METATYPE(Store)

class StationRunTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void oneShot_eachPortTold_recordsKept_data();
    void oneShot_eachPortTold_recordsKept();
    void loop_eachModuleAndSlotTold_recordsKept_data();
    void loop_eachModuleAndSlotTold_recordsKept();

private:
    // The recorder of a run on these ports into the store's folder.
    std::unique_ptr<JobRecorder> recorderFor(Store store, const QList<PortReport>& ports) const;
    QString storePath() const { return folder_.path(QStringLiteral("records.sqlite")); }
    QString spoolPath() const { return records::StoreLocation::spoolFor(sqliteAt(storePath())).path; }

    TestFolder folder_;
    QString profile_;
};

void StationRunTest::initTestCase()
{
    profile_ = ardenza::testing::stationHomeIn(folder_);
}

std::unique_ptr<JobRecorder> StationRunTest::recorderFor(Store store, const QList<PortReport>& ports) const
{
    QFile::remove(storePath());
    QFile::remove(spoolPath());
    QStringList names;
    for (const PortReport& port : ports)
        names.append(port.port);
    std::unique_ptr<JobRecorder> recorder = JobRecorder::start(
        {.runId = QUuid::createUuid(),
         .ports = names,
         .exitStatus = [](PortStatus status) { return status == PortStatus::Ok ? 0 : 1; }},
        store == Store::None ? std::nullopt : std::optional(sqliteAt(storePath())), [](const QString&) {});
    if (const std::optional<records::StoreError> refusal = recorder->storeReady())
        qFatal("store refused: %s", qPrintable(refusal->message));
    if (store == Store::Raised)
        OwnConnection(storePath())
            .column(QStringLiteral("UPDATE ardenza_schema SET version = 99, writable_from = 99"));
    return recorder;
}

void StationRunTest::oneShot_eachPortTold_recordsKept_data()
{
    QTest::addColumn<JobKind>("kind");
    QTest::addColumn<bool>("secondPresent"); // else it names no device and never runs
    QTest::addColumn<Store>("store");
    QTest::addColumn<QStringList>("first");  // what the first port's work tells, in order
    QTest::addColumn<QStringList>("second"); // and the second's
    QTest::addColumn<QStringList>("kept");   // each port's record, in port order
    QTest::addColumn<bool>("storeRefused");
    QTest::addColumn<int>("stored"); // records in the store
    QTest::addColumn<int>("spooled");
    const QStringList applied{"progress 39/39", "port ok"};
    const QStringList read{"progress 13/13", "port ok"};
    const QStringList missing{"port not-present"};
    // clang-format off
    QTest::newRow("apply on 2 ports, recorded")
        << JobKind::Apply << true << Store::Sqlite << applied << applied
        << QStringList{"port 1: kept ok with an id", "port 2: kept ok with an id"} << false << 2 << 0;
    QTest::newRow("apply, the second port missing")
        << JobKind::Apply << false << Store::Sqlite << applied << missing
        << QStringList{"port 1: kept ok with an id", "port 2: kept not-present"} << false << 1 << 0;
    QTest::newRow("apply, the store refusing once the run began")
        << JobKind::Apply << true << Store::Raised << applied << applied
        << QStringList{"port 1: kept ok with an id", "port 2: kept ok with an id"} << true << 0 << 2;
    QTest::newRow("read on 2 ports, nothing recorded")
        << JobKind::Read << true << Store::None << read << read
        << QStringList{"port 1: kept ok", "port 2: kept ok"} << false << 0 << 0;
    // clang-format on
}

void StationRunTest::oneShot_eachPortTold_recordsKept()
{
    QFETCH(JobKind, kind);
    QFETCH(bool, secondPresent);
    QFETCH(Store, store);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, kept);
    QFETCH(bool, storeRefused);
    QFETCH(int, stored);
    QFETCH(int, spooled);
    std::vector<std::unique_ptr<ModuleEmulator>> modules;
    modules.push_back(startedModule());
    modules.push_back(startedModule());
    QList<PortReport> ports{portOf(modules[0]->devicePath()), portOf(modules[1]->devicePath())};
    if (!secondPresent)
        ports[1] = {.port = QStringLiteral("/dev/ardenza-missing"),
                    .status = PortStatus::NotPresent,
                    .message = QStringLiteral("no such device")};
    const std::unique_ptr<JobRecorder> recorder = recorderFor(store, ports);
    const WorkerSettings settings{.plan = planned({.kind = kind, .profilePath = profile_}).plan,
                                  .timeoutMs = TimeLimitMs};
    StationRun run(ports, settings, *recorder);
    RecordingSink sink(2);

    run.run(sink);

    QCOMPARE(sink.events, (QList<QStringList>{first, second}));
    // The ports end in their order, each record kept after its port ended, the run's end last of all.
    QCOMPARE(sink.ordered({"kept"}), kept);
    QCOMPARE(sink.ordered({"port"}), (QStringList{"port 1: " + first.last(), "port 2: " + second.last()}));
    for (const QString& port : {QStringLiteral("port 1:"), QStringLiteral("port 2:")}) {
        const QStringList ended = sink.ordered({"port", "kept"}).filter(port);
        QCOMPARE(ended.size(), 2);
        QVERIFY2(ended[0].contains(QLatin1String(": port ")), qPrintable(ended.join(", ")));
    }
    QCOMPARE(sink.order.last(), QStringLiteral("run"));
    QVERIFY(sink.outcome);
    QCOMPARE(statusesOf(sink.outcome->ports), (QStringList{"ok", secondPresent ? "ok" : "not-present"}));
    QCOMPARE(sink.outcome->interrupted, false);
    QCOMPARE(sink.outcome->storeRefused, storeRefused);
    QVERIFY(sink.outcome->tallies.isEmpty());
    QStringList outcomeIds;
    for (const PortReport& report : sink.outcome->ports)
        if (!report.recordId.isEmpty())
            outcomeIds.append(report.recordId);
    QCOMPARE(outcomeIds, sink.recordIds);
    if (store == Store::None)
        return;
    QCOMPARE(recordIdsIn(storePath()).size(), stored);
    QCOMPARE(recordIdsIn(spoolPath()).size(), spooled);
    QStringList recorded = recordIdsIn(storePath()) + recordIdsIn(spoolPath());
    recorded.sort();
    sink.recordIds.sort();
    QCOMPARE(recorded, sink.recordIds);
}

void StationRunTest::loop_eachModuleAndSlotTold_recordsKept_data()
{
    QTest::addColumn<QList<int>>("arrivals"); // slot positions, each put in once the one before is out
    QTest::addColumn<int>("pulled");          // the arrival whose adapter is pulled instead; 0: none
    QTest::addColumn<QStringList>("first");   // what the first slot's work tells, in order
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QStringList>("tallies"); // passed/modules by slot
    const QStringList module{"started", "progress 39/39", "finished ok",
                             "waiting: waiting for the module to be taken out"};
    const QStringList taken{"out", "waiting: waiting for a module"};
    const QStringList start{"waiting: waiting for a module"};
    const QStringList end{"port ok"};
    // clang-format off
    QTest::newRow("three modules on 2 slots, each taken out")
        << QList{1, 2, 1} << 0 << start + module + taken + module + taken + end
        << start + module + taken + end << QStringList{"2/2", "1/1"};
    QTest::newRow("the second slot's adapter pulled after its module")
        << QList{2, 1} << 1 << start + module + taken + end
        << start + module + QStringList{"waiting: the adapter is gone; waiting for it to come back"} + end
        << QStringList{"1/1", "1/1"};
    // clang-format on
}

void StationRunTest::loop_eachModuleAndSlotTold_recordsKept()
{
    QFETCH(QList<int>, arrivals);
    QFETCH(int, pulled);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, tallies);
    std::vector<std::unique_ptr<ModuleEmulator>> modules;
    QList<PortReport> ports;
    for (int slot = 0; slot < 2; ++slot) {
        modules.push_back(startedModule());
        modules.back()->takeOut();
        ports.append(portOf(modules.back()->devicePath()));
    }
    const std::unique_ptr<JobRecorder> recorder = recorderFor(Store::Sqlite, ports);
    // A pulled adapter is found nowhere again: its pty's number may go to another program's.
    const WorkerSettings settings{.plan = planned({.kind = JobKind::Apply, .profilePath = profile_}).plan,
                                  .timeoutMs = TimeLimitMs,
                                  .loop = true,
                                  .findDevice = [](const QString&) { return QString(); }};
    StationRun run(ports, settings, *recorder);
    RecordingSink sink(2);
    qsizetype arrived = 0;
    const auto putInNext = [&] {
        if (arrived == arrivals.size())
            run.interrupt();
        else
            modules[std::size_t(arrivals[arrived++] - 1)]->putIn();
    };
    // The first module comes once every slot waits for one, each goes once
    // its record is kept, and the next comes once a slot waits again or its
    // adapter is gone; after the last the run is stopped.
    int waitsForAModule = 0;
    sink.then = [&](int port, const QString& event) {
        if (event.startsWith(QLatin1String("kept"))) {
            if (arrived == pulled)
                modules[std::size_t(port)]->vanish();
            else
                modules[std::size_t(port)]->takeOut();
        } else if ((event == QLatin1String("waiting: waiting for a module") && ++waitsForAModule >= 2) ||
                   event.contains(QLatin1String("adapter is gone"))) {
            putInNext();
        }
    };
    QObject context;
    giveUpLater(run, context);

    run.run(sink);

    QCOMPARE(sink.events, (QList<QStringList>{first, second}));
    for (int slot = 0; slot < 2; ++slot) {
        const int modulesIn = int(arrivals.count(slot + 1));
        QCOMPARE(sink.kept[slot], QStringList(modulesIn, QStringLiteral("kept ok with an id")));
        // Each module's record after its end, before the next begins.
        const QString port = QStringLiteral("port %1:").arg(slot + 1);
        QStringList expected;
        for (int i = 0; i < modulesIn; ++i)
            expected << port + " started" << port + " finished ok" << port + " kept ok with an id";
        QCOMPARE(sink.ordered({"started", "finished", "kept"}).filter(port), expected);
    }
    QCOMPARE(sink.order.last(), QStringLiteral("run"));
    QVERIFY(sink.outcome);
    QCOMPARE(statusesOf(sink.outcome->ports), (QStringList{"ok", "ok"}));
    QCOMPARE(sink.outcome->interrupted, true);
    QCOMPARE(sink.outcome->storeRefused, false);
    QCOMPARE(talliesOf(sink.outcome->tallies), tallies);
    QStringList recorded = recordIdsIn(storePath());
    recorded.sort();
    sink.recordIds.sort();
    QCOMPARE(recorded, sink.recordIds);
    QCOMPARE(recorded.size(), arrivals.size());
}

QTEST_GUILESS_MAIN(StationRunTest)
#include "test_station_run.moc"
