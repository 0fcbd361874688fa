/*
 * Checks that RecordKeeper and RecordsWriter put each record in the store or, when the store
 * cannot be opened, in a SQLite spool, and that forwarding later moves spooled records into the
 * store exactly once. Every case works in its own TestFolder and reads results back through new
 * RecordStore connections, comparing them with sampleRecord output. The damaged-spool cases
 * corrupt a spool with damagedSpool, then expect three things: the readable records are salvaged
 * into a new spool, the damaged file is kept beside it as spool.damaged-*.sqlite, and later keeps
 * and forwards go on normally. Failure cases check the exact wording of messages and that files
 * stay byte for byte as they were.
 */
#include "support/RecordSamples.h"
#include "support/SpoolDamage.h"
#include "support/SqliteConnection.h"
#include "support/TestFolder.h"

#include "records/spool/DamagedSpoolReader.h"
#include "records/spool/RecordKeeper.h"
#include "records/spool/RecordsWriter.h"

#include <QFutureSynchronizer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QThread>

#include <functional>

using namespace ardenza::records;
using ardenza::testing::Damage;
using ardenza::testing::damagedSpool;
using ardenza::testing::everyRecord;
using ardenza::testing::OwnConnection;
using ardenza::testing::pageHolding;
using ardenza::testing::PageSize;
using ardenza::testing::Placement;
using ardenza::testing::sampleRecord;
using ardenza::testing::sqliteAt;
using ardenza::testing::tableLeaves;
using ardenza::testing::TestFolder;
using ardenza::testing::unitsIn;
using ardenza::testing::WriteProtection;
using ardenza::testing::zeroedHeader;

namespace {

// Keeps the order of the numbers given, so callers list them in the order the read-back comparison
// expects.
QList<ModuleRecord> samples(std::initializer_list<int> numbers)
{
    QList<ModuleRecord> records;
    for (int n : numbers)
        records.append(sampleRecord(n));
    return records;
}

// Opens a RecordStore of its own on every call, so the result shows what is on disk, not what a
// keeper's connection holds.
QList<ModuleRecord> recordsAt(const QString& path)
{
    RecordStore store(sqliteAt(path));
    return everyRecord(store);
}

// Fills a store or spool directly, bypassing the keeper, to build a state that an earlier run or a
// kill could leave. A refused insert ends the whole run through qFatal, because later comparisons
// against a half-filled fixture would mean nothing.
void storeAll(const QString& path, const QList<ModuleRecord>& records)
{
    RecordStore store(sqliteAt(path));
    StoreError error;
    for (const ModuleRecord& record : records)
        if (!store.insert(record, &error))
            qFatal("%s", qPrintable(error.message));
}

// sliced(5) drops the five-character prefix of ids such as "unit-3", leaving "3" and so 3.
QSet<int> numbersOf(const QList<ModuleRecord>& records)
{
    QSet<int> numbers;
    for (const ModuleRecord& record : records)
        numbers.insert(record.unitId.sliced(5).toInt());
    return numbers;
}

// Only the folder's top level is searched, with the name pattern a set-aside damaged spool gets;
// tests expect exactly one such file after a salvage.
QStringList setAsideBeside(const TestFolder& folder)
{
    return QDir(folder.path(QString())).entryList({QStringLiteral("spool.damaged-*.sqlite")});
}

// A store nothing can reach: its folder is missing.
StoreLocation storeAway(const TestFolder& folder)
{
    return sqliteAt(folder.path(QStringLiteral("gone/records.sqlite")));
}

} // namespace

// Lets Placement travel as a QTest data column in the damaged-spool rows.
Q_DECLARE_METATYPE(ardenza::testing::Placement)

class TestRecordSpool : public QObject {
    Q_OBJECT
private slots:
    void keep_storeAway_spoolsAndWarnsNamingStoreAndReason();
    void keep_spoolAwayToo_recordNotStored();
    void forward_storeRefusesOne_removesOnlyWhatItConfirmed();
    void forward_recordStoredBefore_storedOnceAndTakenFromSpool();
    void forward_nothingEverSpooled_makesNoSpool();
    void writer_manyPortThreads_everyRecordStoredWhenItsFutureEnds();
    void writer_storeAwayThenBack_spoolForwardedExactlyOnce();
    // QTest pairs this _data slot with the slot of the same name below and runs that test once per
    // row it adds.
    void forward_damagedSpool_readableRecordsForwardedOnceAndFileKept_data();
    void forward_damagedSpool_readableRecordsForwardedOnceAndFileKept();
    void keep_spoolDamaged_setAsideAndRecordInNewSpool();
    void keep_damagedSpoolCannotBeSetAside_recordNotStoredAndSpoolAsItWas();
    void forward_noNewSpoolCanBeMade_damagedSpoolAsItWas();
};

void TestRecordSpool::keep_storeAway_spoolsAndWarnsNamingStoreAndReason()
{
    const TestFolder folder;
    const QString spool = folder.path("spool.sqlite");
    // Only the store's folder is missing; the spool lies directly in the existing folder, so it
    // can be created.
    RecordKeeper keeper(sqliteAt(folder.path("gone/records.sqlite")), sqliteAt(spool));
    const KeepOutcome outcome = keeper.keep(sampleRecord(1));
    QCOMPARE(outcome.recordId, ardenza::testing::sampleId(1));
    QCOMPARE(outcome.place, RecordPlace::Spool);
    const QString start =
        "record " + ardenza::testing::sampleId(1).toString(QUuid::WithoutBraces) + " waits in the spool " +
        spool + " until it can be forwarded: the records store sqlite:" + folder.path("gone/records.sqlite") +
        " cannot be opened: ";
    // The store's reason for failing is not fixed, so the test only checks that some text follows
    // the fixed prefix.
    QVERIFY2(outcome.message.startsWith(start) && outcome.message.size() > start.size(),
             qPrintable(outcome.message));
    QCOMPARE(recordsAt(spool), samples({1}));
}

void TestRecordSpool::keep_spoolAwayToo_recordNotStored()
{
    const TestFolder folder;
    RecordKeeper keeper(sqliteAt(folder.path("gone/records.sqlite")),
                        sqliteAt(folder.path("gone/spool.sqlite")));
    const KeepOutcome outcome = keeper.keep(sampleRecord(1));
    QCOMPARE(outcome.place, RecordPlace::Nowhere);
    QVERIFY2(outcome.message.startsWith("record not stored: the records store sqlite:" +
                                        folder.path("gone/records.sqlite") + " cannot be opened: "),
             qPrintable(outcome.message));
    // The spool's failure follows the store's, joined by "; ".
    QVERIFY2(outcome.message.contains("; the records store sqlite:" + folder.path("gone/spool.sqlite") +
                                      " cannot be opened: "),
             qPrintable(outcome.message));
    // Neither failed open may create a file or the missing folder.
    QCOMPARE(folder.entries(), QStringList());
}

// The spool holds 4, 1, 3, 2 and a trigger makes the store refuse unit-3. The outcome, with store
// {1, 2} and spool {3, 4}, shows two things: forward does not take records in the order they were
// spooled, and after the refusal record 4 does not reach the store.
void TestRecordSpool::forward_storeRefusesOne_removesOnlyWhatItConfirmed()
{
    const TestFolder folder;
    const QString storePath = folder.path("records.sqlite");
    const QString spoolPath = folder.path("spool.sqlite");
    storeAll(spoolPath, samples({4, 1, 3, 2}));
    {
        RecordStore store(sqliteAt(storePath));
        StoreError error;
        // Opening the store first creates its table, so the trigger has something to attach to.
        // Leaving the block destroys both connections before the keeper opens the file.
        QVERIFY2(store.open(&error), qPrintable(error.message));
        OwnConnection own(storePath);
        own.column(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ardenza_records WHEN NEW.unit_id = "
                                  "'unit-3' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
    }
    {
        RecordKeeper keeper(sqliteAt(storePath), sqliteAt(spoolPath));
        const ForwardReport report = keeper.forward();
        QCOMPARE(report.forwarded, 2);
        QCOMPARE(report.remaining, 2);
        QVERIFY2(report.problem.startsWith("the records store sqlite:" + storePath +
                                           " failed: refused by the test"),
                 qPrintable(report.problem));
    }
    QCOMPARE(recordsAt(storePath), samples({1, 2}));
    QCOMPARE(recordsAt(spoolPath), samples({3, 4}));

    // With the trigger gone, a second forward moves the two left over and reports no problem.
    OwnConnection(storePath).column(QStringLiteral("DROP TRIGGER refuse"));
    RecordKeeper keeper(sqliteAt(storePath), sqliteAt(spoolPath));
    const ForwardReport report = keeper.forward();
    QCOMPARE(report.forwarded, 2);
    QCOMPARE(report.remaining, 0);
    QCOMPARE(report.problem, QString());
    QCOMPARE(recordsAt(storePath), samples({1, 2, 3, 4}));
    QCOMPARE(recordsAt(spoolPath), QList<ModuleRecord>());
}

void TestRecordSpool::forward_recordStoredBefore_storedOnceAndTakenFromSpool()
{
    // As a kill between storing a record and taking it from the spool leaves it.
    const TestFolder folder;
    // Record 2 is in both files. Forward counts it as forwarded and takes it from the spool, yet
    // the store ends with one copy of it.
    storeAll(folder.path("records.sqlite"), samples({1, 2}));
    storeAll(folder.path("spool.sqlite"), samples({2, 3}));
    RecordKeeper keeper(sqliteAt(folder.path("records.sqlite")), sqliteAt(folder.path("spool.sqlite")));
    const ForwardReport report = keeper.forward();
    QCOMPARE(report.forwarded, 2);
    QCOMPARE(report.remaining, 0);
    QCOMPARE(recordsAt(folder.path("records.sqlite")), samples({1, 2, 3}));
    QCOMPARE(recordsAt(folder.path("spool.sqlite")), QList<ModuleRecord>());
}

void TestRecordSpool::forward_nothingEverSpooled_makesNoSpool()
{
    const TestFolder folder;
    RecordKeeper keeper(sqliteAt(folder.path("records.sqlite")), sqliteAt(folder.path("spool.sqlite")));
    const ForwardReport report = keeper.forward();
    QCOMPARE(report.forwarded, 0);
    QCOMPARE(report.remaining, 0);
    QCOMPARE(report.problem, QString());
    // Forwarding from a spool that was never made must not create the file.
    QVERIFY(!QFileInfo::exists(folder.path("spool.sqlite")));
}

// Eight threads share one writer. Each thread writes five records, waits on each future, and then
// reads the record back on a connection of its own. A record counts only if it is in the store and
// readable the moment its future ends.
void TestRecordSpool::writer_manyPortThreads_everyRecordStoredWhenItsFutureEnds()
{
    const TestFolder folder;
    const QString storePath = folder.path("records.sqlite");
    RecordsWriter writer(sqliteAt(storePath), sqliteAt(folder.path("spool.sqlite")));
    constexpr int Ports = 8;
    constexpr int ModulesPerPort = 5;
    QList<QThread*> ports;
    // Each thread appends only to its own entry, so the lists need no lock.
    QList<QStringList> problems(Ports);
    for (int port = 0; port < Ports; ++port)
        ports.append(QThread::create([&, port] {
            RecordStore reader(sqliteAt(storePath)); // a connection of this thread's own
            for (int module = 0; module < ModulesPerPort; ++module) {
                // Numbers run 0 to 39, each once: port 2, module 3 gives 13.
                const ModuleRecord record = sampleRecord(port * ModulesPerPort + module);
                QFuture<KeepOutcome> future = writer.write(record);
                future.waitForFinished();
                StoreError error;
                // A Spool or Nowhere outcome counts as a problem here, as does a record that reads
                // back different.
                if (future.result().place != RecordPlace::Store)
                    problems[port].append(future.result().message);
                else if (reader.record(record.id, &error) != record)
                    problems[port].append(QStringLiteral("record %1 not readable when its future ended: %2")
                                              .arg(record.id.toString(), error.message));
            }
        }));
    for (QThread* port : ports)
        port->start();
    for (QThread* port : ports) {
        // Each thread gets up to 60000 ms to finish.
        QVERIFY(port->wait(60000));
        delete port;
    }
    for (const QStringList& portProblems : problems)
        QVERIFY2(portProblems.isEmpty(), qPrintable(portProblems.join(QLatin1Char('\n'))));
    QList<ModuleRecord> expected;
    for (int n = 0; n < Ports * ModulesPerPort; ++n)
        expected.append(sampleRecord(n));
    QCOMPARE(recordsAt(storePath), expected);
}

// The store's folder "later" is missing at first, so records 1 to 3 are spooled. Once the folder
// exists, record 4 goes straight to the store while 1 to 3 still wait in the spool. The first
// forwardSpool moves three, and the second finds nothing.
void TestRecordSpool::writer_storeAwayThenBack_spoolForwardedExactlyOnce()
{
    const TestFolder folder;
    const QString storePath = folder.path("later/records.sqlite");
    const QString spoolPath = folder.path("spool.sqlite");
    {
        RecordsWriter writer(sqliteAt(storePath), sqliteAt(spoolPath));
        QList<QFuture<KeepOutcome>> futures;
        for (int n : {1, 2, 3})
            futures.append(writer.write(sampleRecord(n)));
        for (QFuture<KeepOutcome>& future : futures)
            QCOMPARE(future.result().place, RecordPlace::Spool);
        QVERIFY(QDir().mkpath(QFileInfo(storePath).absolutePath())); // the store is back
        QCOMPARE(writer.write(sampleRecord(4)).result().place, RecordPlace::Store);
        const ForwardReport report = writer.forwardSpool().result();
        QCOMPARE(report.forwarded, 3);
        QCOMPARE(report.remaining, 0);
        QCOMPARE(writer.forwardSpool().result().forwarded, 0);
    }
    // Read only after the writer's block has ended and the writer is destroyed.
    QCOMPARE(recordsAt(storePath), samples({1, 2, 3, 4}));
    QCOMPARE(recordsAt(spoolPath), QList<ModuleRecord>());
}

void TestRecordSpool::forward_damagedSpool_readableRecordsForwardedOnceAndFileKept_data()
{
    // Each Placement maps the intact file's bytes to the Damage to apply.
    QTest::addColumn<Placement>("placement");
    QTest::addColumn<bool>("schemaReadable");   // page 1, where SQLite finds the tables
    QTest::addColumn<QString>("registersLost"); // records without all their registers: none, some, any

    QTest::newRow("4 KiB of garbage across two pages in the middle") << Placement([](const QByteArray& file) {
        // Garbage starts 1000 bytes past the middle: in a 100000-byte file it covers bytes 51000
        // to 55095.
        return Damage{.kind = Damage::Garbage, .from = file.size() / 2 + 1000, .length = 4096};
    }) << true << "any";
    // pageHolding overwrites the page that contains the given text; a page of records leaves no
    // record with partial registers.
    QTest::newRow("a page of records overwritten") << pageHolding("unit-100") << true << "none";
    QTest::newRow("a page of registers overwritten") << pageHolding("register-") << true << "some";
    QTest::newRow("cut in the middle") << Placement([](const QByteArray& file) {
        // Half the size, rounded down to whole pages: with 4096-byte pages, a 100000-byte file is
        // cut at 49152.
        return Damage{.kind = Damage::Cut, .from = file.size() / 2 / PageSize * PageSize};
    }) << true << "any";
    QTest::newRow("header zeroed") << Placement(zeroedHeader) << false << "none";
}

void TestRecordSpool::forward_damagedSpool_readableRecordsForwardedOnceAndFileKept()
{
    QFETCH(Placement, placement);
    QFETCH(bool, schemaReadable);
    QFETCH(QString, registersLost);
    const TestFolder folder;
    const QString storePath = folder.path("records.sqlite");
    const QString spoolPath = folder.path("spool.sqlite");
    // Writes a 200-record spool and returns its bytes before the damage, the damage applied, and
    // the bytes after.
    const auto [whole, damage, broken] = damagedSpool(folder.path("spool.sqlite"), 200, placement);
    // The rows SQLite can still reach lie on the pages the damage left alone;
    // none lies anywhere but on a page of table rows.
    // Captured by name: clang 14 cannot capture a structured binding.
    const auto untouched = [&spoiled = damage](qint64 start) {
        // A page is untouched if it ends at or before the damage start, or, for garbage only,
        // starts at or after the damage end; a cut loses everything from its start onward. With
        // the damage starting at 8192 and 4096-byte pages, the page at 4096 is untouched and the
        // page at 8192 is not.
        return start + PageSize <= spoiled.from ||
               (spoiled.kind != Damage::Cut && start >= spoiled.from + spoiled.length);
    };
    // intact is the lower bound of what must be salvaged: units on table pages the damage missed.
    // visible is the upper bound: units SQLite can still find in the broken file. With an
    // unreadable schema both are empty.
    const QSet<int> intact = schemaReadable ? unitsIn(tableLeaves(whole, untouched)) : QSet<int>();
    const QSet<int> visible = schemaReadable ? unitsIn(tableLeaves(broken)) : QSet<int>();

    const ForwardReport report = RecordKeeper(sqliteAt(storePath), sqliteAt(spoolPath)).forward();
    QVERIFY(report.salvage);
    QCOMPARE(report.salvage->problem, QString());
    QCOMPARE(report.problem, QString());
    const QList<ModuleRecord> stored = recordsAt(storePath);
    const QSet<int> numbers = numbersOf(stored);
    // With a readable schema, more than 50 intact units must exist, so the containment checks
    // below test something real.
    QVERIFY2(intact.size() > 50 || !schemaReadable, qPrintable(QString::number(intact.size())));
    // Every intact unit reached the store, and the store holds nothing that was not visible in the
    // broken file.
    QVERIFY2(numbers.contains(intact), qPrintable(QString::number(numbers.size())));
    QVERIFY2(visible.contains(numbers), qPrintable(QString::number(numbers.size())));
    // Equal sizes mean no unit was stored twice.
    QCOMPARE(stored.size(), numbers.size());
    // Some may have gone before the damage showed.
    QCOMPARE(report.forwarded, int(stored.size()));
    // recovered may be smaller than forwarded but must be positive whenever the schema could be
    // read.
    QVERIFY2(report.salvage->recovered <= report.forwarded &&
                 (report.salvage->recovered > 0 || !schemaReadable),
             qPrintable(QString::number(report.salvage->recovered)));
    QCOMPARE(report.remaining, 0);

    // A record ending in RegistersLostNote must carry an in-order subsequence of its sample's
    // registers. With sample registers a, b, c, d, salvaged a, c passes. Salvaged c, a fails,
    // because after matching c only d is left, and searching for a empties the list.
    int withoutAllRegisters = 0;
    for (const ModuleRecord& record : stored) {
        ModuleRecord expected = sampleRecord(record.unitId.sliced(5).toInt());
        if (record.message.endsWith(RegistersLostNote)) {
            ++withoutAllRegisters;
            // The registers that could be read, in their order.
            QList<RegisterEntry> rest = expected.registers;
            for (const RegisterEntry& entry : record.registers) {
                while (!rest.isEmpty() && rest.first() != entry)
                    rest.removeFirst();
                QVERIFY2(!rest.isEmpty(), qPrintable(entry.name));
                rest.removeFirst();
            }
            // The note is appended with "; " or stands alone. The expected registers become the
            // ones read, so compareRecords then checks every other field.
            expected.message =
                expected.message.isEmpty() ? RegistersLostNote : expected.message + "; " + RegistersLostNote;
            expected.registers = record.registers;
        }
        ardenza::testing::compareRecords(record, expected);
    }
    QCOMPARE(report.salvage->registersLost, withoutAllRegisters);
    // The "any" rows set no expectation on lost registers.
    if (registersLost == "none")
        QCOMPARE(withoutAllRegisters, 0);
    if (registersLost == "some")
        QVERIFY(withoutAllRegisters > 0);
    const QString lostRegisters =
        withoutAllRegisters > 0
            ? QStringLiteral(", %1 of them without all their registers").arg(withoutAllRegisters)
            : QString();
    // For 120 recovered, 3 of them without all registers, the text reads "...120 records could
    // still be read from it and wait in a new spool, 3 of them without all their registers; the
    // damaged file is kept as ...".
    QCOMPARE(
        report.salvage->text(spoolPath),
        QStringLiteral("the spool %1 was damaged: %2 records could still be read from it and wait in a new "
                       "spool%3; the damaged file is kept as %4")
            .arg(spoolPath)
            .arg(report.salvage->recovered)
            .arg(lostRegisters, report.salvage->setAsidePath));

    // The damaged file is kept beside the new spool, its damage as it was.
    QCOMPARE(setAsideBeside(folder), QStringList{QFileInfo(report.salvage->setAsidePath).fileName()});
    // Exactly these three entries: the store, the set-aside file and the new spool.
    QCOMPARE(folder.entries(), QStringList({"records.sqlite", setAsideBeside(folder)[0], "spool.sqlite"}));
    const QByteArray kept = TestFolder::bytes(report.salvage->setAsidePath);
    // A cut file keeps its cut length; for garbage, the damaged range matches the broken bytes.
    if (damage.kind == Damage::Cut)
        QCOMPARE(kept.size(), damage.from);
    else
        QVERIFY(kept.mid(damage.from, damage.length) == broken.mid(damage.from, damage.length));
    // The new spool is empty once everything in it has been forwarded.
    QCOMPARE(recordsAt(spoolPath), QList<ModuleRecord>());

    // Again: nothing more, nothing twice.
    const ForwardReport again = RecordKeeper(sqliteAt(storePath), sqliteAt(spoolPath)).forward();
    // The new spool is sound, so a second forward salvages nothing and leaves the store as it was.
    QVERIFY(!again.salvage);
    QCOMPARE(again.forwarded, 0);
    QCOMPARE(again.problem, QString());
    QCOMPARE(recordsAt(storePath), stored);

    // New records wait in the new spool, and arrive.
    const KeepOutcome outcome = RecordKeeper(storeAway(folder), sqliteAt(spoolPath)).keep(sampleRecord(500));
    QCOMPARE(outcome.place, RecordPlace::Spool);
    QVERIFY2(!outcome.message.contains("damaged"), qPrintable(outcome.message));
    QCOMPARE(RecordKeeper(sqliteAt(storePath), sqliteAt(spoolPath)).forward().forwarded, 1);
    QCOMPARE(recordsAt(storePath), stored + samples({500}));
    QCOMPARE(setAsideBeside(folder).size(), 1);
}

void TestRecordSpool::keep_spoolDamaged_setAsideAndRecordInNewSpool()
{
    // A loop spools while the store is away, into a spool whose newest page
    // of records is overwritten: the next record must be written there.
    const TestFolder folder;
    const QString spoolPath = folder.path("spool.sqlite");
    // The page holding the newest spooled record, unit-199, is overwritten.
    const QByteArray broken = damagedSpool(folder.path("spool.sqlite"), 200, pageHolding("unit-199")).broken;
    const QSet<int> readable = unitsIn(tableLeaves(broken));
    // Guards the premise: the overwritten record must really be unreadable.
    QVERIFY(!readable.contains(199));

    QList<KeepOutcome> outcomes;
    {
        RecordsWriter writer(storeAway(folder), sqliteAt(spoolPath));
        // The first write finds the spool damaged, sets it aside, salvages its readable records
        // into a new spool, and spools 500 there. Its message ends with the salvage text.
        outcomes.append(writer.write(sampleRecord(500)).result());
        outcomes.append(writer.write(sampleRecord(501)).result());
    }
    QCOMPARE(outcomes[0].place, RecordPlace::Spool);
    const QStringList setAside = setAsideBeside(folder);
    QCOMPARE(setAside.size(), 1);
    const QString salvaged =
        QStringLiteral("; the spool %1 was damaged: %2 records could still be read from it "
                       "and wait in a new spool; the damaged file is kept as %3")
            .arg(spoolPath)
            .arg(readable.size())
            .arg(folder.path(setAside[0]));
    QVERIFY2(outcomes[0].message.endsWith(salvaged), qPrintable(outcomes[0].message));
    QCOMPARE(outcomes[1].place, RecordPlace::Spool);
    QVERIFY2(!outcomes[1].message.contains("damaged"), qPrintable(outcomes[1].message));
    // The set-aside file must keep exactly the broken bytes.
    QCOMPARE(TestFolder::bytes(folder.path(setAside[0])), broken);

    // The new spool holds the readable records in number order, followed by 500 and 501.
    QList<ModuleRecord> expected;
    for (int n = 0; n < 200; ++n)
        if (readable.contains(n))
            expected.append(sampleRecord(n));
    expected += samples({500, 501});
    QCOMPARE(recordsAt(spoolPath), expected);
    const QString storePath = folder.path("records.sqlite");
    const ForwardReport report = RecordKeeper(sqliteAt(storePath), sqliteAt(spoolPath)).forward();
    QCOMPARE(report.forwarded, int(expected.size()));
    QCOMPARE(recordsAt(storePath), expected);
}

void TestRecordSpool::keep_damagedSpoolCannotBeSetAside_recordNotStoredAndSpoolAsItWas()
{
    const TestFolder folder;
    const QString spoolPath = folder.path("spool.sqlite");
    // A spool of three records with a zeroed header, which SQLite rejects as not a database.
    const QByteArray broken = damagedSpool(folder.path("spool.sqlite"), 3, zeroedHeader).broken;
    const WriteProtection protection(folder.path(QString()));
    // Guards against passing trivially where the folder cannot be protected.
    QVERIFY(protection.isActive());

    const KeepOutcome outcome = RecordKeeper(storeAway(folder), sqliteAt(spoolPath)).keep(sampleRecord(3));
    QCOMPARE(outcome.place, RecordPlace::Nowhere);
    // The message runs as follows: the store's failure (.*), the spool's "file is not a database"
    // failure, and the set-aside failure. The set-aside part names a path ending in eight digits,
    // T, six digits, Z and .sqlite, followed by a reason.
    const QRegularExpression problem(
        "^record not stored: .*; the records store sqlite:" + QRegularExpression::escape(spoolPath) +
        " is not a SQLite database \\(file is not a database\\); it was left as it is; the spool " +
        QRegularExpression::escape(spoolPath) + " is damaged and could not be set aside as " +
        QRegularExpression::escape(folder.path("spool.damaged-")) + "\\d{8}T\\d{6}Z\\.sqlite: .+$");
    QVERIFY2(problem.match(outcome.message).hasMatch(), qPrintable(outcome.message));
    // A failed set-aside leaves the spool untouched and creates no other file.
    QCOMPARE(TestFolder::bytes(spoolPath), broken);
    QCOMPARE(folder.entries(), QStringList{"spool.sqlite"});
}

void TestRecordSpool::forward_noNewSpoolCanBeMade_damagedSpoolAsItWas()
{
    const TestFolder folder;
    const QString spoolPath = folder.path("spool.sqlite");
    const QByteArray broken = damagedSpool(folder.path("spool.sqlite"), 3, zeroedHeader).broken;
    // A directory at that path keeps a file from being created there.
    QVERIFY(QDir().mkpath(spoolPath + ".new")); // where the new spool is made

    const ForwardReport report =
        RecordKeeper(sqliteAt(folder.path("records.sqlite")), sqliteAt(spoolPath)).forward();
    QVERIFY(report.salvage);
    // Forward reports why no new spool could be made; the salvage records the same problem.
    QCOMPARE(report.problem, "the spool " + spoolPath +
                                 " is damaged and no new one could be made: the records store sqlite:" +
                                 spoolPath + ".new is not a regular file; it was left as it is");
    QCOMPARE(report.salvage->problem, report.problem);
    QCOMPARE(report.forwarded, 0);
    QCOMPARE(TestFolder::bytes(spoolPath), broken);
    // The damaged spool and the blocking directory are the only entries left.
    QCOMPARE(folder.entries(), QStringList({"spool.sqlite", "spool.sqlite.new"}));
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestRecordSpool)
#include "test_record_spool.moc"
