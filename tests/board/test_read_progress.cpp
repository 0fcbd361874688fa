/*
 * Checks how long ReadProgress reports a client as idle. Each row feeds samples of bytes taken and
 * bytes still waiting, at whole seconds after a zero time point, then asks idleFor at a later
 * second. The rows show that idle time is zero when the last sample has nothing waiting or nothing
 * was ever sampled. Otherwise it counts from the latest sample where taken grew or nothing waited,
 * or else from the first sample.
 */
#include "board/ReadProgress.h"

#include <QTest>

#include <chrono>

using namespace ardenza::board;

namespace {

// A sample: at this many seconds, the client has taken so much, and so much waits for it.
struct Sample {
    int atS;
    qint64 taken;
    qint64 waiting;
};

} // namespace

Q_DECLARE_METATYPE(QList<Sample>)

class TestReadProgress : public QObject {
    Q_OBJECT
private slots:
    void idleTime_data();
    void idleTime();
};

void TestReadProgress::idleTime_data()
{
    QTest::addColumn<QList<Sample>>("samples");
    QTest::addColumn<int>("atS");
    QTest::addColumn<int>("idleS");

    QTest::newRow("never sampled") << QList<Sample>{} << 5 << 0;
    QTest::newRow("nothing waits") << QList<Sample>{{0, 0, 0}, {10, 0, 0}} << 20 << 0;
    QTest::newRow("waiting from its first sample") << QList<Sample>{{3, 100, 50}} << 10 << 7;
    QTest::newRow("took nothing since the first") << QList<Sample>{{0, 100, 50}, {4, 100, 80}} << 9 << 9;
    QTest::newRow("took more at the last") << QList<Sample>{{0, 100, 50}, {4, 120, 80}} << 9 << 5;
    // Taken last grew at second 2, so at second 12 the client has been idle for 12 - 2 = 10
    // seconds, even though waiting keeps growing.
    QTest::newRow("its last byte, then nothing")
        << QList<Sample>{{0, 100, 50}, {2, 200, 80}, {6, 200, 500}, {8, 200, 900}} << 12 << 10;
    QTest::newRow("drained, then more waits")
        << QList<Sample>{{0, 100, 50}, {5, 100, 0}, {7, 100, 30}} << 9 << 4;
}

void TestReadProgress::idleTime()
{
    QFETCH(QList<Sample>, samples);
    QFETCH(int, atS);
    QFETCH(int, idleS);

    // A default time point serves as zero, so each sample's seconds are offsets from it and the
    // expected duration compares exactly.
    const ReadProgress::Clock::time_point start{};
    ReadProgress progress;
    for (const Sample& sample : samples)
        progress.sample(sample.taken, sample.waiting, start + std::chrono::seconds(sample.atS));
    QCOMPARE(progress.idleFor(start + std::chrono::seconds(atS)),
             ReadProgress::Clock::duration(std::chrono::seconds(idleS)));
}

QTEST_GUILESS_MAIN(TestReadProgress)
#include "test_read_progress.moc"
