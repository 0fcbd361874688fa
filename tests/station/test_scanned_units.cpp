// One scanner for a fixture: which module each scanned id goes to, by the
// order the slots began to wait and by "slot:N", and what is refused.
#include "station/ScannedUnits.h"

#include <QSignalSpy>
#include <QTest>

using namespace ardenza::station;

// Tests how ScannedUnits hands each scanned id to one slot of a fixture. A slot calls take(); if
// it finds nothing, it queues as waiting, and later ids go to the slot waiting longest. A "slot:N"
// line, counted from 1 and case-insensitive, instead reserves the next kept id for slot N. Repeats
// and out-of-range slots are refused, and the tests also cover putBack, leave and close.
// Registering Scan lets it serve as a data column.
Q_DECLARE_METATYPE(ardenza::station::ScannedUnits::Scan)

namespace {

// What each slot takes now, "-" for none; the slots that find none wait from then on, in this order.
QStringList takeFor(ScannedUnits& units, const QList<int>& order)
{
    QStringList ids;
    for (const int slot : order)
        ids.append(units.take(slot).id.value_or(QStringLiteral("-")));
    return ids;
}

} // namespace

class ScannedUnitsTest : public QObject {
    Q_OBJECT
private slots:
    void ids_goByWaitAndSlot_data();
    void ids_goByWaitAndSlot();
    void scan_refusesRepeatsAndSlotsThatAreNot_data();
    void scan_refusesRepeatsAndSlotsThatAreNot();
    void putBack_goesFirstAndKeepsItsSlot();
    void leave_handsTheSlotsIdOn();
    void closed_saidOnlyOnceNoIdIsLeft();
};

void ScannedUnitsTest::ids_goByWaitAndSlot_data()
{
    QTest::addColumn<int>("slotCount");
    QTest::addColumn<QStringList>("before"); // scanned before any slot looks
    QTest::addColumn<QList<int>>("waiting"); // slots that look, in this order (from 0)
    QTest::addColumn<QStringList>("after");  // scanned then
    QTest::addColumn<QStringList>("taken");  // what each slot has then, in slot order
    // clang-format off
    QTest::newRow("2 slots, oldest id to the first to look")
        << 2 << QStringList{"SN-A", "SN-B"} << QList{1, 0} << QStringList{} << QStringList{"SN-B", "SN-A"};
    // Slot index 1 began waiting first, so SN-A goes to it and SN-B goes to slot 0.
    QTest::newRow("2 slots, the id to the slot waiting longest")
        << 2 << QStringList{} << QList{1, 0} << QStringList{"SN-A", "SN-B"} << QStringList{"SN-B", "SN-A"};
    // slot:2 reserves SN-A for slot index 1, so slot 0, though it looks first, gets the next id,
    // SN-B.
    QTest::newRow("2 slots, slot:2 passes over slot 1")
        << 2 << QStringList{"slot:2", "SN-A", "SN-B"} << QList{0, 1} << QStringList{} << QStringList{"SN-B", "SN-A"};
    QTest::newRow("2 slots, slot:1 for a slot that waits behind another")
        << 2 << QStringList{} << QList{1, 0} << QStringList{"slot:1", "SN-A", "SN-B"} << QStringList{"SN-A", "SN-B"};
    // Slots wait in the order 2, 0, 3, 1 and get A, B, C, D in that order. Read in slot order,
    // that is B, D, A, C.
    QTest::newRow("4 slots, in the order they wait")
        << 4 << QStringList{} << QList{2, 0, 3, 1} << QStringList{"SN-A", "SN-B", "SN-C", "SN-D"}
        << QStringList{"SN-B", "SN-D", "SN-A", "SN-C"};
    // slot:4 gives SN-A to index 3 and slot:3 gives SN-B to index 2. SN-C goes to slot 0, which
    // looks first, and slot 1 waits until SN-D arrives.
    QTest::newRow("4 slots, by slot:N and the rest in turn")
        << 4 << QStringList{"slot:4", "SN-A", "slot:3", "SN-B", "SN-C"} << QList{0, 1, 2, 3} << QStringList{"SN-D"}
        << QStringList{"SN-C", "SN-D", "SN-B", "SN-A"};
    // SLOT:3 replaces slot:2, so SN-A goes to index 2 and slots 0 and 1 find nothing.
    QTest::newRow("the later slot:N counts")
        << 4 << QStringList{"slot:2", "SLOT:3", "SN-A"} << QList{0, 1, 2} << QStringList{} << QStringList{"-", "-", "SN-A", "-"};
    // clang-format on
}

void ScannedUnitsTest::ids_goByWaitAndSlot()
{
    QFETCH(int, slotCount);
    QFETCH(QStringList, before);
    QFETCH(QList<int>, waiting);
    QFETCH(QStringList, after);
    QFETCH(QStringList, taken);
    ScannedUnits units(slotCount);
    for (const QString& line : before)
        units.scan(line);
    QStringList had = takeFor(units, waiting);
    for (const QString& line : after)
        units.scan(line);
    // Slots that found nothing at first look again once the later scans are in.
    QStringList now(slotCount, QStringLiteral("-"));
    for (qsizetype i = 0; i < waiting.size(); ++i)
        now[waiting[i]] = had[i] != QLatin1String("-") ? had[i] : units.take(waiting[i]).id.value_or("-");
    QCOMPARE(now, taken);
}

void ScannedUnitsTest::scan_refusesRepeatsAndSlotsThatAreNot_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<ScannedUnits::Scan>>("scans");
    QTest::addColumn<QStringList>("slot2Takes"); // slot 2 alone, until it finds none
    using Scan = ScannedUnits::Scan;
    // clang-format off
    QTest::newRow("an id twice") << QStringList{"SN-1", "SN-1"} << QList{Scan::Kept, Scan::Repeated} << QStringList{"SN-1"};
    // Slots count from 1 to slotCount, so 0 and 3 are refused with two slots.
    QTest::newRow("slot:0 and slot:3 of 2") << QStringList{"slot:0", "slot:3", "SN-1"}
                                            << QList{Scan::NoSuchSlot, Scan::NoSuchSlot, Scan::Kept} << QStringList{"SN-1"};
    // The repeated SN-1 is refused without using up the reservation made by slot:1. SN-2 takes
    // that reservation, which leaves only SN-1 for slot index 1.
    QTest::newRow("a repeat leaves the slot to the next id")
        << QStringList{"SN-1", "slot:1", "SN-1", "SN-2"} << QList{Scan::Kept, Scan::SlotChosen, Scan::Repeated, Scan::Kept}
        << QStringList{"SN-1"};
    QTest::newRow("slot: with no number is an id") << QStringList{"slot:", "slot:x"} << QList{Scan::Kept, Scan::Kept}
                                                   << QStringList{"slot:", "slot:x"};
    // clang-format on
}

void ScannedUnitsTest::scan_refusesRepeatsAndSlotsThatAreNot()
{
    QFETCH(QStringList, lines);
    QFETCH(QList<ScannedUnits::Scan>, scans);
    QFETCH(QStringList, slot2Takes);
    ScannedUnits units(2);
    QSignalSpy changed(&units, &ScannedUnits::changed);
    QList<ScannedUnits::Scan> got;
    for (const QString& line : lines)
        got.append(units.scan(line));
    QCOMPARE(got, scans);
    // changed fires only for kept ids, not for repeats, slot choices or refusals.
    QCOMPARE(changed.size(), scans.count(ScannedUnits::Scan::Kept));
    QStringList taken;
    // Keeps taking for slot index 1 until it gets no id.
    for (std::optional<QString> id; (id = units.take(1).id);)
        taken.append(*id);
    QCOMPARE(taken, slot2Takes);
}

void ScannedUnitsTest::putBack_goesFirstAndKeepsItsSlot()
{
    ScannedUnits units(2);
    // Reserves the next id, SN-1, for slot index 1; SN-2 goes to whichever slot looks next.
    units.scan(QStringLiteral("slot:2"));
    units.scan(QStringLiteral("SN-1"));
    units.scan(QStringLiteral("SN-2"));
    const ScannedUnits::Taken kept = units.take(1);
    QCOMPARE(kept.keptFor, 1);
    const ScannedUnits::Taken free = units.take(1);
    QCOMPARE(free.keptFor, std::nullopt);
    // Both ids go back: SN-2 free and SN-1 still reserved.
    units.putBack(free);
    units.putBack(kept);
    // Slot 1 never takes what was kept for slot 2; both come back first.
    units.scan(QStringLiteral("SN-3"));
    // Slot 0 gets the returned SN-2 ahead of the newer SN-3. Slot 1 gets its reserved SN-1 and
    // then finds nothing.
    QCOMPARE(takeFor(units, {0, 0, 1, 1}), QStringList({"SN-2", "SN-3", "SN-1", "-"}));
}

void ScannedUnitsTest::leave_handsTheSlotsIdOn()
{
    ScannedUnits units(3);
    // With no ids yet, slots 0 and 1 both join the waiting queue in that order.
    QCOMPARE(takeFor(units, {0, 1}), QStringList({"-", "-"}));
    units.scan(QStringLiteral("SN-1")); // given to slot 1, which stops before it looks again
    QSignalSpy changed(&units, &ScannedUnits::changed);
    units.leave(0);
    QCOMPARE(changed.size(), 1); // slot 2 looks again
    // SN-1 passed from slot 0 to slot 1 when slot 0 left.
    QCOMPARE(takeFor(units, {1}), QStringList({"SN-1"}));
    units.leave(1);
    // With slots 0 and 1 gone, the new id goes to slot 2.
    units.scan(QStringLiteral("SN-2"));
    QCOMPARE(takeFor(units, {2}), QStringList({"SN-2"}));
}

void ScannedUnitsTest::closed_saidOnlyOnceNoIdIsLeft()
{
    ScannedUnits units(2);
    units.scan(QStringLiteral("SN-1"));
    QSignalSpy changed(&units, &ScannedUnits::changed);
    // Closing signals once, even though an id is still waiting.
    units.close();
    QCOMPARE(changed.size(), 1);
    const ScannedUnits::Taken first = units.take(0);
    // An id scanned before close can still be taken.
    QCOMPARE(first.id, QStringLiteral("SN-1"));
    const ScannedUnits::Taken second = units.take(1);
    QCOMPARE(second.id, std::nullopt);
    // Once no id is left, take reports closed without an id.
    QVERIFY(second.closed);
}

QTEST_GUILESS_MAIN(ScannedUnitsTest)
#include "test_scanned_units.moc"
