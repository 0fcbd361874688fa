#include "support/TestFolder.h"
#include "support/RecordSamples.h"
#include "support/SqliteConnection.h"

#include "records/RecordKeeper.h"
#include "records/RecordsWriter.h"

#include <QFutureSynchronizer>
#include <QTest>
#include <QThread>

using namespace ardenza::records;
using ardenza::testing::everyRecord;
using ardenza::testing::OwnConnection;
using ardenza::testing::TestFolder;
using ardenza::testing::sampleRecord;
using ardenza::testing::sqliteAt;

namespace {

QList<ModuleRecord> samples(std::initializer_list<int> numbers)
{
    QList<ModuleRecord> records;
    for (int n : numbers)
        records.append(sampleRecord(n));
    return records;
}

QList<ModuleRecord> recordsAt(const QString& path)
{
    RecordStore store(sqliteAt(path));
    return everyRecord(store);
}

void storeAll(const QString& path, const QList<ModuleRecord>& records)
{
    RecordStore store(sqliteAt(path));
    StoreError error;
    for (const ModuleRecord& record : records)
        if (!store.insert(record, &error))
            qFatal("%s", qPrintable(error.message));
}

} // namespace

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
};

void TestRecordSpool::keep_storeAway_spoolsAndWarnsNamingStoreAndReason()
{
    const TestFolder folder;
    const QString spool = folder.path("spool.sqlite");
    RecordKeeper keeper(sqliteAt(folder.path("gone/records.sqlite")), sqliteAt(spool));
    const KeepOutcome outcome = keeper.keep(sampleRecord(1));
    QCOMPARE(outcome.recordId, ardenza::testing::sampleId(1));
    QCOMPARE(outcome.place, RecordPlace::Spool);
    const QString start =
        "record " + ardenza::testing::sampleId(1).toString(QUuid::WithoutBraces) + " waits in the spool " +
        spool + " until it can be forwarded: the records store sqlite:" + folder.path("gone/records.sqlite") +
        " cannot be opened: ";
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
    QVERIFY2(outcome.message.contains("; the records store sqlite:" + folder.path("gone/spool.sqlite") +
                                      " cannot be opened: "),
             qPrintable(outcome.message));
    QCOMPARE(folder.entries(), QStringList());
}

void TestRecordSpool::forward_storeRefusesOne_removesOnlyWhatItConfirmed()
{
    const TestFolder folder;
    const QString storePath = folder.path("records.sqlite");
    const QString spoolPath = folder.path("spool.sqlite");
    storeAll(spoolPath, samples({4, 1, 3, 2}));
    {
        RecordStore store(sqliteAt(storePath));
        StoreError error;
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
    QVERIFY(!QFileInfo::exists(folder.path("spool.sqlite")));
}

void TestRecordSpool::writer_manyPortThreads_everyRecordStoredWhenItsFutureEnds()
{
    const TestFolder folder;
    const QString storePath = folder.path("records.sqlite");
    RecordsWriter writer(sqliteAt(storePath), sqliteAt(folder.path("spool.sqlite")));
    constexpr int Ports = 8;
    constexpr int ModulesPerPort = 5;
    QList<QThread*> ports;
    QList<QStringList> problems(Ports);
    for (int port = 0; port < Ports; ++port)
        ports.append(QThread::create([&, port] {
            RecordStore reader(sqliteAt(storePath)); // a connection of this thread's own
            for (int module = 0; module < ModulesPerPort; ++module) {
                const ModuleRecord record = sampleRecord(port * ModulesPerPort + module);
                QFuture<KeepOutcome> future = writer.write(record);
                future.waitForFinished();
                StoreError error;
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
    QCOMPARE(recordsAt(storePath), samples({1, 2, 3, 4}));
    QCOMPARE(recordsAt(spoolPath), QList<ModuleRecord>());
}

QTEST_GUILESS_MAIN(TestRecordSpool)
#include "test_record_spool.moc"
