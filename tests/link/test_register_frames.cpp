/*
 * Checks the link's register framing against fixed byte sequences. Write and read frames are built
 * as FF-led frames, and raw write and read replies are judged into a TransactionOutcome plus an
 * optional value. Register values are bounded to 0..255, and the late-reply guard stretches a time
 * limit by the line time of the expected reply. Each test slot is paired with a _data table that
 * Qt Test runs row by row.
 */
#include "link/LateReplyGuard.h"
#include "link/RegisterFrames.h"

#include <QTest>

using namespace ardenza;
using namespace ardenza::link;

class RegisterFramesTest : public QObject {
    Q_OBJECT
private slots:
    void writeFrame_data();
    void writeFrame();
    void readFrame_data();
    void readFrame();
    void writeReply_data();
    void writeReply();
    void readReply_data();
    void readReply();
    void registerValueRange_data();
    void registerValueRange();
    void lateReplyGuard_data();
    void lateReplyGuard();
};

// Values below 0x80 go out as one byte with count 2. Larger ones get the FE marker plus value -
// 128, with count 3.
void RegisterFramesTest::writeFrame_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("3 to 0x00") << 0x00 << 3 << QByteArray::fromHex("ff020003");
    // 200 - 128 = 72 = 0x48 follows the FE marker.
    QTest::newRow("200 to 0x05, marker and 72") << 0x05 << 200 << QByteArray::fromHex("ff0305fe48");
    // 128 - 128 = 0, so the marked form ends in 00.
    QTest::newRow("128 to 0x04, first marked value") << 0x04 << 128 << QByteArray::fromHex("ff0304fe00");
    // 0x7F is the largest value that needs no marker.
    QTest::newRow("127 stays one byte") << 0x0E << 127 << QByteArray::fromHex("ff020e7f");
    QTest::newRow("255 marked") << 0x0E << 255 << QByteArray::fromHex("ff030efe7f");
    // Zero has no special form and is sent as a plain 00 byte.
    QTest::newRow("0 goes out as a byte") << 0x0E << 0 << QByteArray::fromHex("ff020e00");
}

void RegisterFramesTest::writeFrame()
{
    QFETCH(int, address);
    QFETCH(int, value);
    QFETCH(QByteArray, frame);
    // Both ints are cast to quint8 because encodeWriteFrame takes bytes.
    QCOMPARE(encodeWriteFrame(quint8(address), quint8(value)).toHex(), frame.toHex());
}

void RegisterFramesTest::readFrame_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("frame");
    // A read frame always has count 2: FE, then the address.
    QTest::newRow("0x0D") << 0x0D << QByteArray::fromHex("ff02fe0d");
    QTest::newRow("0x00") << 0x00 << QByteArray::fromHex("ff02fe00");
    QTest::newRow("0x04") << 0x04 << QByteArray::fromHex("ff02fe04");
}

void RegisterFramesTest::readFrame()
{
    QFETCH(int, address);
    QFETCH(QByteArray, frame);
    QCOMPARE(encodeReadFrame(quint8(address)).toHex(), frame.toHex());
}

// Only the first byte decides. 06 acknowledges even with trailing bytes, an empty reply means none
// came, and anything else is not acknowledged, including a 06 in second place.
void RegisterFramesTest::writeReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<TransactionOutcome>("outcome");
    QTest::newRow("none") << QByteArray() << TransactionOutcome::NoReply;
    QTest::newRow("06") << QByteArray::fromHex("06") << TransactionOutcome::Acknowledged;
    QTest::newRow("06 and more") << QByteArray::fromHex("0615ff") << TransactionOutcome::Acknowledged;
    QTest::newRow("15") << QByteArray::fromHex("15") << TransactionOutcome::NotAcknowledged;
    QTest::newRow("00 then 06") << QByteArray::fromHex("0006") << TransactionOutcome::NotAcknowledged;
}

void RegisterFramesTest::writeReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(TransactionOutcome, outcome);
    const TransactionResult result = judgeWriteReply(reply);
    QCOMPARE(result.outcome, outcome);
    // A write never yields a value, and the reply bytes are kept exactly as received.
    QCOMPARE(result.value, std::nullopt);
    QCOMPARE(result.reply, reply);
}

// A read reply needs three bytes: 06, an address byte that is not checked (AA here), then the
// value. Fewer bytes after 06 give ShortReply. A longer reply is accepted, and only its third byte
// is used.
void RegisterFramesTest::readReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<TransactionOutcome>("outcome");
    QTest::addColumn<int>("value"); // -1: none
    QTest::newRow("none") << QByteArray() << TransactionOutcome::NoReply << -1;
    QTest::newRow("06 alone") << QByteArray::fromHex("06") << TransactionOutcome::ShortReply << -1;
    QTest::newRow("06 xx") << QByteArray::fromHex("0600") << TransactionOutcome::ShortReply << -1;
    QTest::newRow("06 xx 01") << QByteArray::fromHex("06aa01") << TransactionOutcome::Acknowledged << 1;
    QTest::newRow("06 xx 00") << QByteArray::fromHex("06aa00") << TransactionOutcome::Acknowledged << 0;
    QTest::newRow("06 xx 80") << QByteArray::fromHex("06aa80") << TransactionOutcome::Acknowledged << 128;
    QTest::newRow("06 xx FF") << QByteArray::fromHex("06aaff") << TransactionOutcome::Acknowledged << 255;
    QTest::newRow("longer: third byte counts")
        << QByteArray::fromHex("06aa0455aa") << TransactionOutcome::Acknowledged << 4;
    // A first byte other than 06 gives NotAcknowledged with no value, even at full length.
    QTest::newRow("not acknowledged")
        << QByteArray::fromHex("15aa01") << TransactionOutcome::NotAcknowledged << -1;
    QTest::newRow("ack only second") << QByteArray::fromHex("000601") << TransactionOutcome::NotAcknowledged
                                     << -1;
}

void RegisterFramesTest::readReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(TransactionOutcome, outcome);
    QFETCH(int, value);
    const TransactionResult result = judgeReadReply(reply);
    QCOMPARE(result.outcome, outcome);
    // -1 in the table stands for no value, which is compared as std::nullopt.
    QCOMPARE(result.value, value < 0 ? std::nullopt : std::optional<quint8>(quint8(value)));
}

// isRegisterValue takes a qint16 and accepts 0 to 255 inclusive. -32768 checks the lowest qint16.
void RegisterFramesTest::registerValueRange_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("valid");
    QTest::newRow("-1") << -1 << false;
    QTest::newRow("0") << 0 << true;
    QTest::newRow("255") << 255 << true;
    QTest::newRow("256") << 256 << false;
    QTest::newRow("-32768") << -32768 << false;
}

void RegisterFramesTest::registerValueRange()
{
    QFETCH(int, value);
    QFETCH(bool, valid);
    QCOMPARE(registers::isRegisterValue(qint16(value)), valid);
}

// Guard = limit + line time of the reply, rounded up to whole milliseconds, at ten bits per byte.
// For example, 3 bytes at 2400 baud take 30 / 2400 s = 12.5 ms, so 200 becomes 213. At 115200 baud
// the 0.26 ms still adds a full 1 ms.
void RegisterFramesTest::lateReplyGuard_data()
{
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("replyLength");
    QTest::addColumn<int>("guardMs");
    // clang-format off
    QTest::newRow("a read's 3 bytes at 2400: 12.5 ms, rounded up") << 200 << 2400 << 3 << 213;
    QTest::newRow("a write's byte at 2400: 4.2 ms")                 << 200 << 2400 << 1 << 205;
    QTest::newRow("a read at 9600: 3.1 ms")                         << 200 << 9600 << 3 << 204;
    QTest::newRow("a read at 115200: 0.26 ms")                      << 200 << 115200 << 3 << 201;
    QTest::newRow("a read at 10400: 2.9 ms")                        << 200 << 10400 << 3 << 203;
    // A longer limit gets the same 13 ms added as the 200 ms case at 2400 baud.
    QTest::newRow("--timeout 1000 at 2400")                         << 1000 << 2400 << 3 << 1013;
    // clang-format on
}

void RegisterFramesTest::lateReplyGuard()
{
    QFETCH(int, limitMs);
    QFETCH(int, speed);
    QFETCH(int, replyLength);
    QFETCH(int, guardMs);
    QCOMPARE(lateReplyGuardMs(limitMs, speed, replyLength), guardMs);
}

// Expands to a main that builds a QCoreApplication and runs every private slot, with no GUI.
QTEST_GUILESS_MAIN(RegisterFramesTest)
#include "test_register_frames.moc"
