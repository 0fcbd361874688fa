// What the board's fixture shows of a loop's events, in the order they can
// come: a module's end once its record is kept, even when it was taken out
// before that; what a slot waits for when it is more than a module.
#include "station/FixtureFeed.h"
#include "station/FixtureState.h"
#include "station/JobRunner.h"

#include <QTest>

using namespace ardenza::station;

// These declarations let QTest data columns hold SlotPhase and QList<SlotWait>.
Q_DECLARE_METATYPE(ardenza::station::SlotPhase)
Q_DECLARE_METATYPE(QList<ardenza::station::SlotWait>)

namespace {

// Every report is for the same port and takes 1200 ms, which the end checks read back as
// durationMs 1200.0.
PortReport finished(PortStatus status, const QString& message)
{
    return {.port = QStringLiteral("/dev/ttyUSB1"), .status = status, .message = message, .elapsedMs = 1200};
}

} // namespace

// The tests emit the runner's signals themselves and call moduleKept by hand, then read the slot
// tiles from the fixture's snapshot.
class FixtureFeedTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void progress_showsTheWritesAndTheVerifying();
    void moduleEnd_showsOnceItsRecordIsKept_data();
    void moduleEnd_showsOnceItsRecordIsKept();
    void takenOutBeforeItsRecordIsKept_showsTheEndFirst();
    void waits_showTheirReasonUntilAModuleIsAwaitedAgain_data();
    void waits_showTheirReasonUntilAModuleIsAwaitedAgain();
    void goneAdapter_isNoticedOverTheTileUntilTheSlotGoesOn_data();
    void goneAdapter_isNoticedOverTheTileUntilTheSlotGoesOn();

private:
    // Each call takes a fresh snapshot, so a check sees every event emitted before it; the index
    // is 0 or 1 for the two slots.
    SlotState slot(int index) { return fixture_->snapshot().slotStates.at(index); }

    std::unique_ptr<JobRunner> runner_; // never run: the test sends its signals
    std::unique_ptr<FixtureState> fixture_;
    // Built anew by init before each test.
    FixtureFeed* feed_ = nullptr;
};

void FixtureFeedTest::init()
{
    // Two default port reports give the runner two slots, matching the two names set on the
    // fixture.
    runner_ = std::make_unique<JobRunner>(QList<PortReport>(2), WorkerSettings{});
    fixture_ = std::make_unique<FixtureState>();
    fixture_->setSlots({QStringLiteral("slot-1"), QStringLiteral("slot-2")});
    // The feed is made after the slots exist, so its events land on slot-1 and slot-2.
    feed_ = new FixtureFeed(*runner_, *fixture_);
}

void FixtureFeedTest::progress_showsTheWritesAndTheVerifying()
{
    emit runner_->moduleIn(1, QStringLiteral("U-7"));
    // Even the Reading stage shows the slot as Writing.
    emit runner_->progressed(1, {.stage = JobStage::Reading, .stageDone = 13, .stageTotal = 13});
    QCOMPARE(slot(1).phase, SlotPhase::Writing);
    QCOMPARE(slot(1).registerCount, 0); // the reads are no writes
    QCOMPARE(slot(1).unitId, QStringLiteral("U-7"));
    emit runner_->progressed(1, {.stage = JobStage::Writing, .stageDone = 4, .stageTotal = 9});
    // In the Writing stage, done and total become the tile's register number and count: 4 of 9.
    QCOMPARE(slot(1).registerNumber, 4);
    QCOMPARE(slot(1).registerCount, 9);
    emit runner_->progressed(1, {.stage = JobStage::Verifying, .stageDone = 1, .stageTotal = 9});
    QCOMPARE(slot(1).phase, SlotPhase::Verifying);
    // Events on slot 1 leave slot 0 in its starting Waiting phase.
    QCOMPARE(slot(0).phase, SlotPhase::Waiting);
}

void FixtureFeedTest::moduleEnd_showsOnceItsRecordIsKept_data()
{
    QTest::addColumn<PortStatus>("status");
    QTest::addColumn<SlotPhase>("shown");
    QTest::addColumn<QString>("reason");
    // clang-format off
    QTest::newRow("ok") << PortStatus::Ok << SlotPhase::Passed << QString();
    QTest::newRow("differs") << PortStatus::Differs << SlotPhase::Differs << "mtu read back 64, not 48";
    // Refused and RecordNotStored both show as Failed. Differs has a phase of its own.
    QTest::newRow("refused") << PortStatus::Refused << SlotPhase::Failed << "the write of mtu was answered with 15";
    QTest::newRow("record not stored") << PortStatus::RecordNotStored << SlotPhase::Failed << "the spool is full";
    // clang-format on
}

void FixtureFeedTest::moduleEnd_showsOnceItsRecordIsKept()
{
    QFETCH(PortStatus, status);
    QFETCH(SlotPhase, shown);
    QFETCH(QString, reason);
    emit runner_->moduleIn(0, {});
    emit runner_->moduleFinished(0, finished(status, reason));
    // moduleFinished alone leaves the slot Writing; the end shows only once moduleKept is called
    // for the same slot.
    QCOMPARE(slot(0).phase, SlotPhase::Writing);
    feed_->moduleKept(0, finished(status, reason));
    QCOMPARE(slot(0).phase, shown);
    QCOMPARE(slot(0).reason, reason);
    QCOMPARE(slot(0).durationMs, 1200.0);
    // Exactly one of the two counters is raised for a kept record, whatever its status.
    QCOMPARE(slot(0).passed + slot(0).failed, 1);
    emit runner_->moduleOut(0);
    QCOMPARE(slot(0).phase, SlotPhase::TakenOut);
}

void FixtureFeedTest::takenOutBeforeItsRecordIsKept_showsTheEndFirst()
{
    emit runner_->moduleIn(0, {});
    emit runner_->moduleFinished(0, finished(PortStatus::Ok, {}));
    emit runner_->moduleOut(0);
    // Taking the module out before its record is kept does not yet show an end.
    QCOMPARE(slot(0).phase, SlotPhase::Writing);
    feed_->moduleKept(0, finished(PortStatus::Ok, {}));
    // Once the record is kept, the slot goes straight to TakenOut, and the pass is still counted.
    QCOMPARE(slot(0).phase, SlotPhase::TakenOut);
    QCOMPARE(slot(0).passed, 1);
    // The recent list gains one entry for each kept record.
    QCOMPARE(fixture_->snapshot().recent.size(), 1);
    // The next module's end waits for its own record again.
    emit runner_->moduleIn(0, {});
    emit runner_->moduleFinished(0, finished(PortStatus::Ok, {}));
    // The earlier kept record does not count for the new module, so its end waits again.
    QCOMPARE(slot(0).phase, SlotPhase::Writing);
}

void FixtureFeedTest::waits_showTheirReasonUntilAModuleIsAwaitedAgain_data()
{
    QTest::addColumn<QList<SlotWait>>("waits"); // in the order they come, on slot 1
    QTest::addColumn<QString>("reason");
    // A default SlotWait means waiting for a module; when it comes last, it clears any reason
    // shown.
    const SlotWait module{};
    const SlotWait missing{
        .kind = SlotWaitKind::Opening, .status = PortStatus::NotPresent, .reason = "no such device"};
    const SlotWait fast{.kind = SlotWaitKind::OtherSpeed, .speed = 19200};
    const SlotWait unit{.kind = SlotWaitKind::UnitId};
    // clang-format off
    QTest::newRow("a module, at the start") << QList{module} << QString();
    // An Opening wait shows its reason followed by ": waiting for it".
    QTest::newRow("no device") << QList{module, missing} << "no such device: waiting for it";
    QTest::newRow("the device came") << QList{missing, module} << QString();
    QTest::newRow("another speed") << QList{module, fast} << "a module answers at 19200 baud: use -b 19200 or -b auto";
    QTest::newRow("a unit id") << QList{module, unit} << "scan the unit id";
    QTest::newRow("the module went before its id came") << QList{unit, module} << QString();
    // InputClosed after a UnitId wait leaves the unit-id reason standing.
    QTest::newRow("the id came, and the end with it") << QList{unit, SlotWait{.kind = SlotWaitKind::InputClosed}}
                                                       << "scan the unit id";
    // clang-format on
}

void FixtureFeedTest::waits_showTheirReasonUntilAModuleIsAwaitedAgain()
{
    QFETCH(QList<SlotWait>, waits);
    QFETCH(QString, reason);
    for (const SlotWait& wait : waits)
        emit runner_->waiting(1, wait);
    // No sequence of waits moves the slot out of the Waiting phase.
    QCOMPARE(slot(1).phase, SlotPhase::Waiting);
    QCOMPARE(slot(1).reason, reason);
    // Waits sent on slot 1 leave slot 0 without a reason.
    QCOMPARE(slot(0).reason, QString());
}

void FixtureFeedTest::goneAdapter_isNoticedOverTheTileUntilTheSlotGoesOn_data()
{
    QTest::addColumn<QStringList>("steps"); // on slot 1: a module passed, then these
    QTest::addColumn<SlotPhase>("phase");
    QTest::addColumn<QString>("notice");
    const QString gone = QStringLiteral("the adapter is gone; waiting for it to come back");
    // clang-format off
    QTest::newRow("gone while the module waits to be taken out") << QStringList{"gone"} << SlotPhase::Passed << gone;
    QTest::newRow("back, the module still to be taken out") << QStringList{"gone", "take-out"} << SlotPhase::Passed << QString();
    // A TakeOut wait or a module wait clears the notice while the tile keeps showing Passed.
    QTest::newRow("back, waiting for a module") << QStringList{"gone", "module"} << SlotPhase::Passed << QString();
    // moduleIn clears the notice and starts the Writing phase.
    QTest::newRow("back with a module in at once") << QStringList{"gone", "in"} << SlotPhase::Writing << QString();
    // clang-format on
}

void FixtureFeedTest::goneAdapter_isNoticedOverTheTileUntilTheSlotGoesOn()
{
    QFETCH(QStringList, steps);
    QFETCH(SlotPhase, phase);
    QFETCH(QString, notice);
    emit runner_->moduleIn(1, {});
    emit runner_->moduleFinished(1, finished(PortStatus::Ok, {}));
    // Slot 1 first passes a module and keeps its record, so the steps begin from a Passed tile.
    feed_->moduleKept(1, finished(PortStatus::Ok, {}));
    for (const QString& step : steps) {
        if (step == QLatin1String("in"))
            emit runner_->moduleIn(1, {});
        else if (step == QLatin1String("gone"))
            emit runner_->waiting(1, {.kind = SlotWaitKind::AdapterGone});
        else if (step == QLatin1String("take-out"))
            emit runner_->waiting(1, {.kind = SlotWaitKind::TakeOut});
        else
            emit runner_->waiting(1, {});
    }
    QCOMPARE(slot(1).phase, phase);
    QCOMPARE(slot(1).notice, notice);
    // The notice is only set on the slot that received the AdapterGone wait.
    QCOMPARE(slot(0).notice, QString());
}

QTEST_GUILESS_MAIN(FixtureFeedTest)
#include "test_fixture_feed.moc"
