#include "support/RecordSamples.h"
#include "support/SqliteConnection.h"
#include "support/TestFolder.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace ardenza::records;
using ardenza::testing::TestFolder;

class TestKilledWriter : public QObject {
    Q_OBJECT
private slots:
    void killedWhileWriting_leavesWholeRecordsOnly_data();
    void killedWhileWriting_leavesWholeRecordsOnly();
};

void TestKilledWriter::killedWhileWriting_leavesWholeRecordsOnly_data()
{
    QTest::addColumn<bool>("storeAway");
    QTest::newRow("store") << false;
    QTest::newRow("spool") << true; // every record goes to the spool
}

void TestKilledWriter::killedWhileWriting_leavesWholeRecordsOnly()
{
    QFETCH(bool, storeAway);
    for (int round = 0; round < 10; ++round) {
        const TestFolder folder;
        const QString store = folder.path(storeAway ? "gone/records.sqlite" : "records.sqlite");
        const QString spool = folder.path("spool.sqlite");
        QProcess writer;
        QSignalSpy finished(&writer, &QProcess::finished);
        writer.start(QStringLiteral(RECORD_WRITER),
                     {QStringLiteral("sqlite:") + store, spool, QStringLiteral("line-1"), QStringLiteral("0"),
                      QStringLiteral("0")});
        QVERIFY2(writer.waitForReadyRead(30000), writer.readAllStandardError().constData());
        QTimer::singleShot(QRandomGenerator::global()->bounded(1, 50), &writer, &QProcess::kill);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        RecordStore kept(ardenza::testing::sqliteAt(storeAway ? spool : store));
        const QList<ModuleRecord> records = ardenza::testing::everyRecord(kept);
        QVERIFY(!records.isEmpty()); // the first was kept before "writing"
        for (int n = 0; n < records.size(); ++n) {
            ModuleRecord expected = ardenza::testing::sampleRecord(n);
            expected.station = QStringLiteral("line-1");
            ardenza::testing::compareRecords(records[n], expected);
            if (QTest::currentTestFailed())
                return;
        }
        ardenza::testing::OwnConnection own(storeAway ? spool : store);
        QCOMPARE(own.column(QStringLiteral("SELECT count(*) FROM ardenza_registers")),
                 QStringList{QString::number(records.size() * 13)});
        QCOMPARE(QFileInfo::exists(spool), storeAway);
    }
}

QTEST_GUILESS_MAIN(TestKilledWriter)
#include "test_killed_writer.moc"
