// The emulator's own rules: how it cuts frames, what it answers, how it misbehaves.
#include "sim/EmulatorOptions.h"
#include "sim/FrameReader.h"
#include "sim/RegisterBank.h"

#include <QRandomGenerator>
#include <QTest>

using namespace ardenza::sim;

// Registers Fault with Qt's meta-type system, so faults_data can use it as a column type and
// faults can QFETCH it.
Q_DECLARE_METATYPE(ardenza::sim::Fault)

class ModuleEmulatorTest : public QObject {
    Q_OBJECT
private slots:
    void framesAreCutFromTheStream_data();
    void framesAreCutFromTheStream();
    void aFrameMayComeInPieces();
    void answers_data();
    void answers();
    void faults_data();
    void faults();
    void faultNames_data();
    void faultNames();
    void delays_data();
    void delays();
    void jitteredDelaysFallOnBothSidesOfTheLimit();
};

// A frame starts with FF, then a count byte, then that many bytes. Each row feeds one whole stream
// to a fresh reader and lists the frames it must return, in order. Bytes outside a frame are
// dropped until the next FF.
void ModuleEmulatorTest::framesAreCutFromTheStream_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<QByteArray>>("frames");
    const QByteArray write = QByteArray::fromHex("ff020003");
    // 200 does not fit in a plain byte below 0x80, so it goes out as marker FE followed by 200 -
    // 128 = 72 = 0x48, which makes the count 3.
    const QByteArray highWrite = QByteArray::fromHex("ff0305fe48");
    // FE in the address position marks a read, and the register address follows it.
    const QByteArray read = QByteArray::fromHex("ff02fe0d");
    QTest::newRow("one write") << write << QList<QByteArray>{write};
    QTest::newRow("three in a row") << write + highWrite + read << QList<QByteArray>{write, highWrite, read};
    QTest::newRow("noise before a frame") << QByteArray::fromHex("0006aa") + read << QList<QByteArray>{read};
    // Count 07 is not taken as a frame, so the reader goes on looking for FF and picks up the
    // write that follows.
    QTest::newRow("bad count, then a frame")
        << QByteArray::fromHex("ff07") + write << QList<QByteArray>{write};
    // An FF where the count should be is taken as a new start byte, so FF FF 02 00 03 still yields
    // the write.
    QTest::newRow("FF as bad count starts over")
        << QByteArray::fromHex("ff") + write << QList<QByteArray>{write};
    // The count of 3 asks for three more bytes but only two follow, so nothing is returned yet.
    QTest::newRow("unfinished") << QByteArray::fromHex("ff0305fe") << QList<QByteArray>{};
}

void ModuleEmulatorTest::framesAreCutFromTheStream()
{
    QFETCH(QByteArray, stream);
    QFETCH(QList<QByteArray>, frames);
    FrameReader reader;
    // feed returns only the frames completed during this call.
    QCOMPARE(reader.feed(stream), frames);
}

// The reader keeps unfinished bytes between feed calls. The first two feeds only buffer. The third
// completes the high write and leaves FF 02 waiting. The fourth completes the read from those kept
// bytes.
void ModuleEmulatorTest::aFrameMayComeInPieces()
{
    FrameReader reader;
    QVERIFY(reader.feed(QByteArray::fromHex("ff03")).isEmpty());
    QVERIFY(reader.feed(QByteArray::fromHex("05fe")).isEmpty());
    QCOMPARE(reader.feed(QByteArray::fromHex("48ff02")),
             QList<QByteArray>{QByteArray::fromHex("ff0305fe48")});
    QCOMPARE(reader.feed(QByteArray::fromHex("fe0d")), QList<QByteArray>{QByteArray::fromHex("ff02fe0d")});
}

// Each row sends one frame to a fresh RegisterBank, checks the reply byte for byte, then reads one
// register to see whether the frame changed it. 06 acknowledges, a read's reply is 06, the
// address, then the value, and 15 refuses.
void ModuleEmulatorTest::answers_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("address"); // register to look at afterwards
    QTest::addColumn<int>("value");
    QTest::newRow("write 3") << QByteArray::fromHex("ff020003") << QByteArray::fromHex("06") << 0x00 << 3;
    QTest::newRow("write 200 marked")
        << QByteArray::fromHex("ff0305fe48") << QByteArray::fromHex("06") << 0x05 << 200;
    QTest::newRow("write 255 marked")
        << QByteArray::fromHex("ff030efe7f") << QByteArray::fromHex("06") << 0x0E << 255;
    // No write comes first, so 0x40 = 64 here, and 0x80 in the next row, are what a fresh bank
    // already holds.
    QTest::newRow("read 0x09") << QByteArray::fromHex("ff02fe09") << QByteArray::fromHex("060940") << 0x09
                               << 64;
    QTest::newRow("read 0x04, a high value")
        << QByteArray::fromHex("ff02fe04") << QByteArray::fromHex("060480") << 0x04 << 0x80;
    // 0x0F names no register, so the bank refuses, and register 0x00 keeps its 0.
    QTest::newRow("write to no register")
        << QByteArray::fromHex("ff020f01") << QByteArray::fromHex("15") << 0x00 << 0;
    QTest::newRow("read of no register")
        << QByteArray::fromHex("ff02fe0f") << QByteArray::fromHex("15") << 0x00 << 0;
    // fromHex skips the space. With count 3 the value must start with the FE marker, so 00 there
    // is refused and register 0x05 keeps its starting 16.
    QTest::newRow("count 3 without marker")
        << QByteArray::fromHex("ff030500 48") << QByteArray::fromHex("15") << 0x05 << 16;
    // 0x80 may not travel as a plain value byte without the FE marker, so this write is refused
    // and 0x05 stays 16.
    QTest::newRow("unmarked value above 7F")
        << QByteArray::fromHex("ff020580") << QByteArray::fromHex("15") << 0x05 << 16;
}

void ModuleEmulatorTest::answers()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, reply);
    QFETCH(int, address);
    QFETCH(int, value);
    RegisterBank registers;
    // Comparing hex strings makes a mismatch print as readable hex.
    QCOMPARE(registers.answer(frame).toHex(), reply.toHex());
    QCOMPARE(registers.value(address), value);
}

// applyFault turns a correct reply into what goes on the wire. NoReply sends nothing, Nak swaps
// the leading 06 for 15 and keeps the rest, ShortReply drops the last byte, and ExtraBytes appends
// 55 AA.
void ModuleEmulatorTest::faults_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("onTheWire");
    const QByteArray readReply = QByteArray::fromHex("060940");
    QTest::newRow("none") << Fault::None << readReply << readReply;
    QTest::newRow("no reply") << Fault::NoReply << readReply << QByteArray();
    QTest::newRow("NAK a read") << Fault::Nak << readReply << QByteArray::fromHex("150940");
    QTest::newRow("NAK a write") << Fault::Nak << QByteArray::fromHex("06") << QByteArray::fromHex("15");
    QTest::newRow("short read") << Fault::ShortReply << readReply << QByteArray::fromHex("0609");
    QTest::newRow("extra bytes") << Fault::ExtraBytes << QByteArray::fromHex("06")
                                 << QByteArray::fromHex("0655aa");
}

void ModuleEmulatorTest::faults()
{
    QFETCH(Fault, fault);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, onTheWire);
    QCOMPARE(applyFault(fault, reply).toHex(), onTheWire.toHex());
}

// Names are matched case-sensitively, so "NAK" in capitals is unknown.
void ModuleEmulatorTest::faultNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("fault"); // -1: unknown
    QTest::newRow("none") << "none" << int(Fault::None);
    QTest::newRow("no-reply") << "no-reply" << int(Fault::NoReply);
    QTest::newRow("nak") << "nak" << int(Fault::Nak);
    QTest::newRow("short") << "short" << int(Fault::ShortReply);
    QTest::newRow("extra") << "extra" << int(Fault::ExtraBytes);
    QTest::newRow("unknown") << "NAK" << -1;
}

void ModuleEmulatorTest::faultNames()
{
    QFETCH(QString, name);
    QFETCH(int, fault);
    const auto parsed = faultFromName(name);
    // -1 stands for an empty result, so known faults and the unknown case share one int column.
    QCOMPARE(parsed ? int(*parsed) : -1, fault);
}

// A single number gives a fixed delay, and "from-to" gives an inclusive range. A range must not
// run backwards, and both ends must be present, non-negative numbers, so "-5", "180-" and "" are
// refused.
void ModuleEmulatorTest::delays_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fromMs"); // -1: refused
    QTest::addColumn<int>("toMs");
    // clang-format off
    QTest::newRow("one number: always that")  << "250" << 250 << 250;
    QTest::newRow("a range")                  << "180-260" << 180 << 260;
    QTest::newRow("a range of one")           << "200-200" << 200 << 200;
    QTest::newRow("from zero")                << "0-40" << 0 << 40;
    QTest::newRow("backwards")                << "260-180" << -1 << -1;
    QTest::newRow("negative")                 << "-5" << -1 << -1;
    QTest::newRow("open end")                 << "180-" << -1 << -1;
    QTest::newRow("not a number")             << "soon" << -1 << -1;
    QTest::newRow("empty")                    << "" << -1 << -1;
    // clang-format on
}

void ModuleEmulatorTest::delays()
{
    QFETCH(QString, text);
    QFETCH(int, fromMs);
    QFETCH(int, toMs);
    QString error;
    const std::optional<DelayRange> range = delayRangeFromText(text, &error);
    QCOMPARE(range ? range->fromMs : -1, fromMs);
    QCOMPARE(range ? range->toMs : -1, toMs);
    // The error text is filled exactly when parsing fails and stays empty on success.
    QCOMPARE(error.isEmpty(), bool(range));
}

// Draws 1000 delays from a fixed setting and from a 180–260 range. It checks that the fixed one
// never varies and that the range is covered end to end and evenly around 200 ms.
void ModuleEmulatorTest::jitteredDelaysFallOnBothSidesOfTheLimit()
{
    // A fixed seed makes the same 1000 picks on every run, so the checks below give the same
    // result each time.
    QRandomGenerator random(32);
    const EmulatorOptions fixed{.replyDelayMs = 250};
    const EmulatorOptions jittered{.replyDelayMs = 180, .replyDelayUpToMs = 260};
    QList<int> picked;
    for (int reply = 0; reply < 1000; ++reply) {
        QCOMPARE(fixed.pickReplyDelayMs(random), 250);
        picked.append(jittered.pickReplyDelayMs(random));
    }
    std::sort(picked.begin(), picked.end());
    // With 81 possible values and 1000 picks, each end value is expected about 12 times, so both
    // ends should appear.
    QCOMPARE(picked.first(), 180);
    QCOMPARE(picked.last(), 260);
    // Evenly: about a quarter in time, three quarters late.
    const qsizetype inTime = std::count_if(picked.begin(), picked.end(), [](int ms) { return ms <= 200; });
    // 180..200 is 21 of the 81 values, so about 21 / 81 × 1000 ≈ 259 picks are expected in time.
    // The window from 200 to 320 leaves room for random spread.
    QVERIFY2(inTime > 200 && inTime < 320, qPrintable(QString::number(inTime)));
}

// Expands to a main that builds a QCoreApplication and runs every private slot, with no GUI.
QTEST_GUILESS_MAIN(ModuleEmulatorTest)
#include "test_module_emulator.moc"
