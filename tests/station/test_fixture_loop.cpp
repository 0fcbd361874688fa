// The loop on a fixture of several slots, against emulators in process:
// the scanned ids by the order the modules arrive in and by "slot:N", as
// the records keep them; what a slot says it waits for; and the speed a
// module that gave no reply answers at.
#include "station/JobPlanner.h"
#include "station/JobRecorder.h"
#include "station/JobRunner.h"
#include "station/ScannedUnits.h"

#include "records/store/RecordStore.h"
#include "sim/ModuleEmulator.h"
#include "support/PlannedJobs.h"
#include "support/RecordSamples.h"
#include "support/StationSetup.h"

#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

using namespace ardenza;
using namespace ardenza::station;
using ardenza::sim::ModuleEmulator;
using namespace ardenza::testing;

namespace {

// Replies come at once in process, but four ports' threads and the modules
// in this one may be slow to run on a busy machine: the program's own limit.
constexpr int TimeLimitMs = registers::ReplyTimeLimitMs;
// Should a loop miss what it waits for, it is ended then and the checks say how.
constexpr int GiveUpMs = 20'000;

void giveUpLater(JobRunner& runner)
{
    QTimer::singleShot(GiveUpMs, &runner, [&runner] {
        runner.interrupt();
        runner.interrupt();
    });
}

} // namespace

class FixtureLoopTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void scan_idsGoByArrivalAndSlot_intoTheRecords_data();
    void scan_idsGoByArrivalAndSlot_intoTheRecords();
    void scan_moduleGoneBeforeItsId_leavesItToTheNext();
    void waits_eachChangeSaidOnce_data();
    void waits_eachChangeSaidOnce();
    void noReply_findsTheSpeedAModuleAnswersAt_data();
    void noReply_findsTheSpeedAModuleAnswersAt();

private:
    TestFolder folder_;
    QString profile_;
};

void FixtureLoopTest::initTestCase()
{
    profile_ = ardenza::testing::stationHomeIn(folder_);
}

void FixtureLoopTest::scan_idsGoByArrivalAndSlot_intoTheRecords_data()
{
    QTest::addColumn<int>("slotCount");
    QTest::addColumn<QStringList>("before");  // scanned before the first module
    QTest::addColumn<QList<int>>("arrivals"); // slot positions, each once the one before is in
    QTest::addColumn<QStringList>("after");   // scanned once every module is in
    QTest::addColumn<QStringList>("units");   // in the records, by slot position
    // clang-format off
    QTest::newRow("2 slots in arrival order")
        << 2 << QStringList{} << QList{2, 1} << QStringList{"SN-A", "SN-B"} << QStringList{"SN-B", "SN-A"};
    QTest::newRow("2 slots by slot:N")
        << 2 << QStringList{"slot:2", "SN-A", "SN-B"} << QList{1, 2} << QStringList{} << QStringList{"SN-B", "SN-A"};
    QTest::newRow("4 slots in arrival order")
        << 4 << QStringList{} << QList{3, 1, 4, 2} << QStringList{"SN-A", "SN-B", "SN-C", "SN-D"}
        << QStringList{"SN-B", "SN-D", "SN-A", "SN-C"};
    QTest::newRow("4 slots by slot:N and in turn")
        << 4 << QStringList{"slot:4", "SN-A", "SN-B"} << QList{4, 2, 1, 3} << QStringList{"slot:1", "SN-C", "SN-D"}
        << QStringList{"SN-C", "SN-B", "SN-D", "SN-A"};
    // clang-format on
}

void FixtureLoopTest::scan_idsGoByArrivalAndSlot_intoTheRecords()
{
    QFETCH(int, slotCount);
    QFETCH(QStringList, before);
    QFETCH(QList<int>, arrivals);
    QFETCH(QStringList, after);
    QFETCH(QStringList, units);
    std::vector<std::unique_ptr<ModuleEmulator>> modules;
    QList<PortReport> ports;
    QStringList portNames;
    for (int slot = 0; slot < slotCount; ++slot) {
        modules.push_back(startedModule());
        modules.back()->takeOut();
        ports.append(portOf(modules.back()->devicePath()));
        portNames.append(ports.back().port);
    }
    const TestFolder folder;
    QString storeError;
    const records::StoreLocation store = *records::StoreLocation::parse(
        "sqlite:" + folder.path(QStringLiteral("records.sqlite")), &storeError);
    const std::unique_ptr<JobRecorder> recorder =
        JobRecorder::start({.runId = QUuid::createUuid(),
                            .ports = portNames,
                            .exitStatus = [](PortStatus status) { return status == PortStatus::Ok ? 0 : 1; }},
                           store, [](const QString&) {});
    QVERIFY(!recorder->storeReady());
    ScannedUnits scanned(slotCount);
    for (const QString& line : before)
        scanned.scan(line);
    WorkerSettings settings{.plan = planned({.kind = JobKind::Apply, .profilePath = profile_}).plan,
                            .timeoutMs = TimeLimitMs,
                            .loop = true,
                            .scannedUnits = &scanned};
    JobRunner runner(ports, settings);

    // The next module goes in once the one before is in: waiting for its id or begun.
    qsizetype arrived = 0;
    int awaited = -1;
    const auto putInNext = [&] {
        if (arrived == arrivals.size()) {
            for (const QString& line : after)
                scanned.scan(line);
            return;
        }
        awaited = arrivals[arrived++] - 1;
        modules[std::size_t(awaited)]->putIn();
    };
    const auto isIn = [&](int slot) {
        if (slot == std::exchange(awaited, slot == awaited ? -1 : awaited))
            putInNext();
    };
    connect(&runner, &JobRunner::waiting, &runner, [&](int slot, const SlotWait& wait) {
        if (wait.kind == SlotWaitKind::UnitId)
            isIn(slot);
    });
    connect(&runner, &JobRunner::moduleIn, &runner, [&](int slot) { isIn(slot); });
    int kept = 0;
    connect(&runner, &JobRunner::moduleFinished, &runner, [&](int, const PortReport& report) {
        recorder->keep(report, [&](const PortReport&) {
            if (++kept == slotCount)
                runner.interrupt();
        });
    });
    QTimer::singleShot(0, &runner, putInNext);
    giveUpLater(runner);
    runner.run();
    recorder->finish();

    QStringList recorded(slotCount);
    records::RecordStore reading(store);
    for (const records::ModuleRecord& record : ardenza::testing::everyRecord(reading)) {
        QVERIFY2(record.status == records::RecordStatus::Passed, qPrintable(record.message));
        recorded[record.slotPosition - 1] += record.unitId;
    }
    QCOMPARE(recorded, units);
}

void FixtureLoopTest::scan_moduleGoneBeforeItsId_leavesItToTheNext()
{
    std::unique_ptr<ModuleEmulator> first = startedModule();
    std::unique_ptr<ModuleEmulator> second = startedModule();
    second->takeOut();
    ScannedUnits scanned(2);
    WorkerSettings settings{.plan = planned({.kind = JobKind::Read}).plan,
                            .timeoutMs = TimeLimitMs,
                            .loop = true,
                            .scannedUnits = &scanned};
    JobRunner runner({portOf(first->devicePath()), portOf(second->devicePath())}, settings);
    // Slot 1's module waits and goes; slot 2's waits; the id comes for the one that waited longest.
    connect(&runner, &JobRunner::waiting, &runner, [&](int slot, const SlotWait& wait) {
        if (wait.kind != SlotWaitKind::UnitId)
            return;
        if (slot == 0) {
            first->takeOut();
            second->putIn();
        } else {
            scanned.scan(QStringLiteral("SN-A"));
        }
    });
    QList<std::pair<int, QString>> begun;
    connect(&runner, &JobRunner::moduleIn, &runner, [&](int slot, const QString& unitId) {
        begun.append({slot, unitId});
        runner.interrupt();
    });
    giveUpLater(runner);
    runner.run();
    QCOMPARE(begun, (QList<std::pair<int, QString>>{{1, "SN-A"}}));
}

void FixtureLoopTest::waits_eachChangeSaidOnce_data()
{
    QTest::addColumn<bool>("device");        // else a device that does not exist
    QTest::addColumn<qint32>("moduleSpeed"); // 0: no module
    QTest::addColumn<bool>("scanning");
    QTest::addColumn<QStringList>("waits"); // what the slot says, in order; then it is stopped
    // clang-format off
    QTest::newRow("no such device") << false << 0 << false << QStringList{"no such device: waiting for it"};
    QTest::newRow("a module at 19200, then taken out")
        << true << 19200 << false
        << QStringList{"waiting for a module", "a module answers at 19200 baud: use -b 19200 or -b auto",
                       "waiting for a module"};
    QTest::newRow("a module waiting for its unit id") << true << 2400 << true << QStringList{"scan the unit id"};
    // clang-format on
}

void FixtureLoopTest::waits_eachChangeSaidOnce()
{
    QFETCH(bool, device);
    QFETCH(qint32, moduleSpeed);
    QFETCH(bool, scanning);
    QFETCH(QStringList, waits);
    std::unique_ptr<ModuleEmulator> module = startedModule({.uartSpeed = moduleSpeed});
    if (moduleSpeed == 0)
        module->takeOut();
    // A module at the port's speed that waits for its id is the last state, so it is started in.
    ScannedUnits scanned;
    WorkerSettings settings{.plan = planned({.kind = JobKind::Read}).plan,
                            .timeoutMs = TimeLimitMs,
                            .loop = true,
                            .scannedUnits = scanning ? &scanned : nullptr};
    JobRunner runner({portOf(device ? module->devicePath() : QStringLiteral("/dev/ardenza-missing"))},
                     settings);
    QStringList said;
    connect(&runner, &JobRunner::waiting, &runner, [&](int, const SlotWait& wait) {
        said.append(slotWaitWords(wait));
        if (wait.kind == SlotWaitKind::OtherSpeed)
            module->takeOut();
        // A few polls more, to show that nothing is said twice.
        if (said.size() == waits.size())
            QTimer::singleShot(4 * PortWorker::PollIntervalMs, &runner, [&runner] { runner.interrupt(); });
    });
    giveUpLater(runner);
    runner.run();
    QCOMPARE(said, waits);
}

void FixtureLoopTest::noReply_findsTheSpeedAModuleAnswersAt_data()
{
    QTest::addColumn<qint32>("moduleSpeed"); // 0: no module
    QTest::addColumn<bool>("autoSpeed");
    QTest::addColumn<QString>("status");
    QTest::addColumn<std::optional<qint32>>("answersAt");
    QTest::addColumn<QList<qint32>>("speeds"); // of the frames sent, in order
    const QList<qint32> threeTries(3, 2400);
    // clang-format off
    QTest::newRow("at the speed given: no probe more") << 2400 << false << "ok" << std::optional<qint32>()
                                                       << QList<qint32>(13, 2400);
    QTest::newRow("at 19200") << 19200 << false << "no-reply" << std::optional<qint32>(19200)
                              << threeTries + QList<qint32>{9600, 19200};
    QTest::newRow("no module") << 0 << false << "no-reply" << std::optional<qint32>()
                               << threeTries + QList<qint32>{9600, 19200, 38400, 57600, 115200, 10400, 31250};
    QTest::newRow("-b auto looked already") << 0 << true << "no-reply" << std::optional<qint32>()
                                            << QList<qint32>{2400, 9600, 19200, 38400, 57600, 115200, 10400, 31250};
    // clang-format on
}

void FixtureLoopTest::noReply_findsTheSpeedAModuleAnswersAt()
{
    QFETCH(qint32, moduleSpeed);
    QFETCH(bool, autoSpeed);
    QFETCH(QString, status);
    QFETCH(std::optional<qint32>, answersAt);
    QFETCH(QList<qint32>, speeds);
    std::unique_ptr<ModuleEmulator> module = startedModule({.uartSpeed = moduleSpeed});
    if (moduleSpeed == 0)
        module->takeOut();
    WorkerSettings settings{
        .plan = planned({.kind = JobKind::Read}).plan, .autoSpeed = autoSpeed, .timeoutMs = TimeLimitMs};
    JobRunner runner({portOf(module->devicePath())}, settings);

    const PortReport report = runner.run().first();

    QCOMPARE(statusName(report.status), status);
    QCOMPARE(report.answersAt, answersAt);
    QList<qint32> sent;
    for (const sim::ReceivedFrame& frame : module->frames())
        sent.append(frame.lineSpeed);
    QCOMPARE(sent, speeds);
}

QTEST_GUILESS_MAIN(FixtureLoopTest)
#include "test_fixture_loop.moc"
