/*
 * Checks FixtureState, the per-slot record of modules going through a fixture, through its feed
 * calls and the snapshots it gives. Tests drive it with feed(), which turns one line of words into
 * one call, and read the result back through describe(), which flattens a slot's tile into one
 * comparable line. A TestClock fixes the time-stamped fields. changed is expected once per
 * snapshot taken, so several tests take a snapshot first so that the next change emits again. The
 * last test checks the JSON that fixtureJson builds from a snapshot, byte for byte.
 */
#include "board/FixtureJson.h"
#include "station/FixtureState.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace ardenza::station;
using ardenza::board::fixtureJson;
using ardenza::records::RecordStatus;

namespace {

constexpr qint64 StartMs = Q_INT64_C(1765872000000); // 2025-12-16T08:00:00Z

// A clock that moves only when the test moves it.
struct TestClock {
    // Every call of the lambda below reads this field, so assigning nowMs moves the state's clock.
    qint64 nowMs = StartMs;
    FixtureState::Clock clock()
    {
        // The lambda holds this, so the TestClock must outlive the FixtureState it is given to;
        // each test declares the clock first.
        return [this] { return nowMs; };
    }
};

// One feed call written as words: "in 0 U1", "write 0 5 13", "verify 0",
// "pass 0", "differs 0 why", "fail 0 why", "out 0", "wait 0", "gone 0 notice", "back 0".
bool feed(FixtureState& state, const QString& step)
{
    // Split on single blanks. The second word is the slot; toInt turns anything non-numeric into
    // 0, while "-1" stays -1.
    const QStringList words = step.split(QLatin1Char(' '));
    const int slot = words.value(1).toInt();
    // Everything from the third word on, rejoined, so unit ids and reasons may hold blanks.
    const QString rest = words.mid(2).join(QLatin1Char(' '));
    const QString& verb = words.first();
    if (verb == QLatin1String("in"))
        return state.moduleIn(slot, rest);
    if (verb == QLatin1String("write"))
        return state.writing(slot, words.value(2).toInt(), words.value(3).toInt());
    if (verb == QLatin1String("verify"))
        return state.verifying(slot);
    // Each result verb passes a fixed duration; pass gives no reason.
    if (verb == QLatin1String("pass"))
        return state.finished(slot, RecordStatus::Passed, {}, 1200);
    if (verb == QLatin1String("differs"))
        return state.finished(slot, RecordStatus::Differs, rest, 1300);
    if (verb == QLatin1String("fail"))
        return state.finished(slot, RecordStatus::Failed, rest, 900);
    // The tests expect an interrupted result to show as failed on the tile.
    if (verb == QLatin1String("interrupted"))
        return state.finished(slot, RecordStatus::Interrupted, rest, 400);
    if (verb == QLatin1String("out"))
        return state.takenOut(slot);
    if (verb == QLatin1String("wait"))
        return state.waiting(slot);
    if (verb == QLatin1String("gone"))
        return state.adapterGone(slot, rest);
    if (verb == QLatin1String("back"))
        return state.adapterBack(slot);
    // An unknown verb aborts the run instead of returning false, which the tests read as a refused
    // slot.
    qFatal("no such step: %s", qPrintable(step));
}

QString describe(const SlotState& slot)
{
    // Phase, register progress, unit, reason and counts. The notice is appended only when
    // non-empty, so most expected tiles stay short.
    return QStringLiteral("%1 %2/%3 unit '%4' reason '%5' passed %6 failed %7")
               .arg(phaseName(slot.phase))
               .arg(slot.registerNumber)
               .arg(slot.registerCount)
               .arg(slot.unitId, slot.reason)
               .arg(slot.passed)
               .arg(slot.failed) +
           (slot.notice.isEmpty() ? QString() : QStringLiteral(" notice '%1'").arg(slot.notice));
}

} // namespace

class TestFixtureState : public QObject {
    Q_OBJECT
private slots:
    void feed_givesTheTile_data();
    void feed_givesTheTile();
    void counts_perSlotAndInTotal();
    void recent_keepsTheNewestTwenty();
    void unknownSlot_changesNothing_data();
    void unknownSlot_changesNothing();
    void changed_onceUntilTheNextSnapshot();
    void feedFromLoopThread_reachesTheBoardThreadQueued();
    void json_isWhatThePageReads();
};

void TestFixtureState::feed_givesTheTile_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("tile");

    // Only slot 0's tile is compared. The rows trace its phase: a module going in starts writing
    // at 0/0, writing fills the register numbers, and each result counts once.
    QTest::newRow("at first") << QStringList{} << "waiting 0/0 unit '' reason '' passed 0 failed 0";
    QTest::newRow("module in") << QStringList{"in 0 U-1"}
                               << "writing 0/0 unit 'U-1' reason '' passed 0 failed 0";
    QTest::newRow("writing") << QStringList{"in 0 U-1", "write 0 5 13"}
                             << "writing 5/13 unit 'U-1' reason '' passed 0 failed 0";
    QTest::newRow("verifying") << QStringList{"in 0 U-1", "write 0 13 13", "verify 0"}
                               << "verifying 13/13 unit 'U-1' reason '' passed 0 failed 0";
    QTest::newRow("passed") << QStringList{"in 0 U-1", "verify 0", "pass 0"}
                            << "passed 0/0 unit 'U-1' reason '' passed 1 failed 0";
    // Differs and failed both count under failed, and the reason is kept.
    QTest::newRow("differs") << QStringList{"in 0 U-1", "differs 0 tx-channel holds 0, not 1"}
                             << "differs 0/0 unit 'U-1' reason 'tx-channel holds 0, not 1' passed 0 failed 1";
    QTest::newRow("failed") << QStringList{"in 0 U-1", "fail 0 no answer (NAK)"}
                            << "failed 0/0 unit 'U-1' reason 'no answer (NAK)' passed 0 failed 1";
    QTest::newRow("interrupted shows failed")
        << QStringList{"in 0 U-1", "interrupted 0 interrupted"}
        << "failed 0/0 unit 'U-1' reason 'interrupted' passed 0 failed 1";
    // Taking out keeps the last unit and reason until a new module or waiting clears them; the
    // counts are never reset.
    QTest::newRow("taken out keeps the unit") << QStringList{"in 0 U-1", "pass 0", "out 0"}
                                              << "taken-out 0/0 unit 'U-1' reason '' passed 1 failed 0";
    QTest::newRow("next module starts clean")
        << QStringList{"in 0 U-1", "fail 0 no answer", "out 0", "in 0 U-2", "write 0 1 13"}
        << "writing 1/13 unit 'U-2' reason '' passed 0 failed 1";
    QTest::newRow("waiting again shows no unit")
        << QStringList{"in 0 U-1", "fail 0 no answer", "out 0", "wait 0"}
        << "waiting 0/0 unit '' reason '' passed 0 failed 1";
    // An adapter notice sits over the phase instead of replacing it, survives a result, and back
    // clears it.
    QTest::newRow("adapter gone: the phase stays, with the notice")
        << QStringList{"in 0 U-1", "pass 0", "gone 0 the adapter is gone"}
        << "passed 0/0 unit 'U-1' reason '' passed 1 failed 0 notice 'the adapter is gone'";
    QTest::newRow("a module that ends meanwhile keeps the notice")
        << QStringList{"in 0 U-1", "gone 0 the adapter is gone", "fail 0 the device failed"}
        << "failed 0/0 unit 'U-1' reason 'the device failed' passed 0 failed 1 notice 'the adapter is gone'";
    QTest::newRow("adapter back") << QStringList{"in 0 U-1", "pass 0", "gone 0 the adapter is gone", "back 0"}
                                  << "passed 0/0 unit 'U-1' reason '' passed 1 failed 0";
    // Activity in slot 1 leaves slot 0's tile as it was at first.
    QTest::newRow("the other slot is another tile")
        << QStringList{"in 1 U-9", "pass 1"} << "waiting 0/0 unit '' reason '' passed 0 failed 0";
}

void TestFixtureState::feed_givesTheTile()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, tile);

    FixtureState state;
    // Two slots, so the last row has another slot to feed.
    state.setSlots({QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")});
    for (const QString& step : steps)
        QVERIFY(feed(state, step));
    const FixtureSnapshot snapshot = state.snapshot();
    // A snapshot lists one state per slot given to setSlots.
    QCOMPARE(snapshot.slotStates.size(), 2);
    QCOMPARE(describe(snapshot.slotStates[0]), tile);
}

void TestFixtureState::counts_perSlotAndInTotal()
{
    FixtureState state;
    state.setSlots({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // Results count without a module going in first. Slot 0: two passes and a fail give 2/1; slot
    // 1: differs and a pass give 1/1; slot 2: 1/0.
    for (const char* step : {"pass 0", "pass 0", "fail 0 x", "differs 1 y", "pass 1", "pass 2"})
        QVERIFY(feed(state, QLatin1String(step)));
    const FixtureSnapshot snapshot = state.snapshot();
    QCOMPARE(snapshot.slotStates[0].passed, 2);
    QCOMPARE(snapshot.slotStates[0].failed, 1);
    QCOMPARE(snapshot.slotStates[1].passed, 1);
    QCOMPARE(snapshot.slotStates[1].failed, 1);
    QCOMPARE(snapshot.slotStates[2].passed, 1);
    QCOMPARE(snapshot.slotStates[2].failed, 0);
    QCOMPARE(snapshot.passed(), 4);
    QCOMPARE(snapshot.failed(), 2);
    // Yield is passes over all results: 4 / (4 + 2).
    QCOMPARE(snapshot.yield(), std::optional<double>(4.0 / 6.0));

    FixtureState fresh;
    fresh.setSlots({QStringLiteral("a")});
    // With no results the yield is empty rather than a division by zero.
    QCOMPARE(fresh.snapshot().yield(), std::nullopt);
}

void TestFixtureState::recent_keepsTheNewestTwenty()
{
    TestClock clock;
    FixtureState state(clock.clock());
    state.setSlots({QStringLiteral("a"), QStringLiteral("b")});
    // 25 results alternate between the slots, one second apart, with durations 1000 + n; runs 0,
    // 5, 10, 15 and 20 fail.
    for (int n = 0; n < 25; ++n) {
        clock.nowMs = StartMs + n * 1000;
        QVERIFY(state.moduleIn(n % 2, QStringLiteral("u%1").arg(n)));
        QVERIFY(state.finished(n % 2, n % 5 == 0 ? RecordStatus::Failed : RecordStatus::Passed,
                               QStringLiteral("why %1").arg(n), 1000 + n));
    }
    const QList<ResultEntry> recent = state.snapshot().recent;
    QStringList units;
    for (const ResultEntry& entry : recent)
        units.append(entry.unitId);
    // Newest first and capped at twenty, so u0 to u4 have dropped off.
    QCOMPARE(units, (QStringList{"u24", "u23", "u22", "u21", "u20", "u19", "u18", "u17", "u16", "u15",
                                 "u14", "u13", "u12", "u11", "u10", "u9",  "u8",  "u7",  "u6",  "u5"}));
    QCOMPARE(recent.first().position, 1); // slot 0, as the page counts
    QCOMPARE(recent.first().slotName, QStringLiteral("a"));
    // u24 finished at StartMs + 24 * 1000 and took 1000 + 24 ms.
    QCOMPARE(recent.first().finishedMs, StartMs + 24000);
    QCOMPARE(recent.first().durationMs, 1024.0);
    QCOMPARE(phaseName(recent[4].outcome), QStringLiteral("failed")); // u20
    QCOMPARE(recent[4].reason, QStringLiteral("why 20"));
    // u21 passed with "why 21" given, yet its entry keeps no reason.
    QCOMPARE(recent[3].reason, QString()); // a pass has no reason
}

void TestFixtureState::unknownSlot_changesNothing_data()
{
    QTest::addColumn<QString>("step");
    // Slots are indexed 0 and 1 here; -1, 2 and 7 fall outside and must be refused.
    QTest::newRow("below") << "in -1 U";
    QTest::newRow("past the last") << "in 2 U";
    QTest::newRow("result past the last") << "pass 2";
    QTest::newRow("out past the last") << "out 7";
}

void TestFixtureState::unknownSlot_changesNothing()
{
    QFETCH(QString, step);

    FixtureState state;
    state.setSlots({QStringLiteral("a"), QStringLiteral("b")});
    (void)state.snapshot();
    // The snapshot just taken re-arms changed, so a wrongful change would show up in the spy.
    QSignalSpy changed(&state, &FixtureState::changed);
    QVERIFY(!feed(state, step));
    QCOMPARE(changed.count(), 0);
    const FixtureSnapshot snapshot = state.snapshot();
    // Neither slot nor the recent list moved.
    QCOMPARE(describe(snapshot.slotStates[0]),
             QStringLiteral("waiting 0/0 unit '' reason '' passed 0 failed 0"));
    QCOMPARE(describe(snapshot.slotStates[1]),
             QStringLiteral("waiting 0/0 unit '' reason '' passed 0 failed 0"));
    QVERIFY(snapshot.recent.isEmpty());
}

void TestFixtureState::changed_onceUntilTheNextSnapshot()
{
    FixtureState state;
    QSignalSpy changed(&state, &FixtureState::changed);
    // The spy is attached before setSlots, so a signal from setSlots would count too.
    state.setSlots({QStringLiteral("a")});
    for (int k = 1; k <= 100; ++k)
        QVERIFY(state.writing(0, k, 100));
    // setSlots and 100 writes together raise changed once while no snapshot is taken.
    QCOMPARE(changed.count(), 1);
    // The snapshot shows the last write, not the first, and re-arms the signal.
    QCOMPARE(state.snapshot().slotStates[0].registerNumber, 100);
    QVERIFY(state.verifying(0));
    QCOMPARE(changed.count(), 2);
}

// The state lives in this thread while writing() runs on another. changed must arrive here queued,
// and since each delivery takes a snapshot, the signal re-arms only as fast as this thread reads.
void TestFixtureState::feedFromLoopThread_reachesTheBoardThreadQueued()
{
    FixtureState state;
    state.setSlots({QStringLiteral("a"), QStringLiteral("b")});
    (void)state.snapshot();
    QList<QThread*> deliveredIn;
    int lastSeen = 0;
    // Connected to this with the default connection type, so an emission on the loop thread is
    // posted to this object's thread.
    connect(&state, &FixtureState::changed, this, [&] {
        deliveredIn.append(QThread::currentThread());
        // This snapshot re-arms changed, so a later write posts again.
        lastSeen = state.snapshot().slotStates[1].registerNumber;
    });
    constexpr int Updates = 20000;
    std::unique_ptr<QThread> loop(QThread::create([&state] {
        for (int k = 1; k <= Updates; ++k)
            state.writing(1, k, Updates);
    }));
    loop->start();
    QVERIFY(loop->wait(60000));
    // Spins the event loop until the queued deliveries have read the last write, 20000.
    QTRY_COMPARE(lastSeen, Updates);
    // Each signal a snapshot answered: however many updates, as many posts as the board took.
    QVERIFY(!deliveredIn.isEmpty());
    QVERIFY(std::all_of(deliveredIn.begin(), deliveredIn.end(),
                        [](QThread* t) { return t == QThread::currentThread(); }));
    qInfo("%d updates from the loop's thread reached the board as %lld posted events", Updates,
          qlonglong(deliveredIn.size()));
}

// Shows how a snapshot becomes the page's JSON. Keys come out sorted by QJsonObject, positions are
// one-based, and the profile hash is cut to its first 12 characters. Yield is 0 for a slot with
// only a failure and null for a slot with no results. sinceMs carries the clock at the slot's last
// step.
void TestFixtureState::json_isWhatThePageReads()
{
    TestClock clock;
    FixtureState state(clock.clock());
    state.setStation(QStringLiteral("line-1 <east>"));
    state.setProfile(QStringLiteral("/srv/line.qcf"),
                     QStringLiteral("86fed6044d131e2411edc904c36d73d2f39116f3c16edf7204208ad41de0af8e"));
    state.setSlots({QStringLiteral("pci-0000:00:14.0-usb-0:1.1:1.0-port0"), QStringLiteral("/dev/ttyUSB1")});
    clock.nowMs = StartMs + 1000;
    QVERIFY(state.moduleIn(0, QStringLiteral("U-7")));
    clock.nowMs = StartMs + 2000;
    QVERIFY(state.finished(0, RecordStatus::Failed, QStringLiteral("no answer"), 812.5));
    clock.nowMs = StartMs + 3000;
    QVERIFY(state.moduleIn(1, QStringLiteral("U-8")));
    QVERIFY(state.writing(1, 4, 13));
    QVERIFY(state.adapterGone(1, QStringLiteral("the adapter is gone; waiting for it to come back")));
    // takenMs is the clock when the snapshot is taken, +3500, later than any step.
    clock.nowMs = StartMs + 3500;

    // Slot 2's notice shows beside its writing phase, and its durationMs stays 0 because it has
    // not finished.
    const QByteArray expected =
        R"({"profile":{"name":"/srv/line.qcf","sha256":"86fed6044d13"},"recent":[{"durationMs":812.5,)"
        R"("finishedMs":1765872002000,"position":1,"reason":"no answer","slot":"pci-0000:00:14.0-usb-0:1.1:1.0-port0",)"
        R"("state":"failed","unit":"U-7"}],"slots":[{"durationMs":812.5,"failed":1,)"
        R"("name":"pci-0000:00:14.0-usb-0:1.1:1.0-port0","notice":"","passed":0,"position":1,"reason":"no answer",)"
        R"("register":0,"registers":0,"sinceMs":1765872002000,"state":"failed","unit":"U-7","yield":0},)"
        R"({"durationMs":0,"failed":0,"name":"/dev/ttyUSB1",)"
        R"("notice":"the adapter is gone; waiting for it to come back","passed":0,"position":2,"reason":"","register":4,)"
        R"("registers":13,"sinceMs":1765872003000,"state":"writing","unit":"U-8","yield":null}],)"
        R"("station":"line-1 <east>","takenMs":1765872003500,"totals":{"failed":1,"passed":0,"yield":0}})";
    QCOMPARE(QJsonDocument(fixtureJson(state.snapshot())).toJson(QJsonDocument::Compact), expected);
}

// GUILESS still makes a QCoreApplication, whose event loop the queued delivery test needs.
QTEST_GUILESS_MAIN(TestFixtureState)
#include "test_fixture_state.moc"
