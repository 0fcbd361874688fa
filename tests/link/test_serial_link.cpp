// Every transaction outcome against the emulator on a real pseudo-terminal,
// and every way an opening can fail.
#include "ModuleEmulator.h"
#include "RegisterFrames.h"
#include "ScriptedDialogs.h"
#include "SerialLink.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

using namespace ardenza;
using ardenza::sim::Fault;
using ardenza::sim::ModuleEmulator;
using ardenza::testing::ScriptedDialogs;

// Registers Fault with Qt's meta-type system, so replyFaults_data can use it as a column type.
Q_DECLARE_METATYPE(ardenza::sim::Fault)

class SerialLinkTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function and cleanup after it, so every test starts with
    // a fresh emulator and link.
    void init();
    void cleanup();

    void writeSendsTheFrameAndIsAcknowledged_data();
    void writeSendsTheFrameAndIsAcknowledged();
    void everyByteValueTravelsUnchanged();
    void replyFaults_data();
    void replyFaults();
    void lateReplyNeverReachesTheNextTransaction();
    void lineSettingsFollowTheBaudList();
    void comPositionPicksTheDevice();
    void failedOpening_data();
    void failedOpening();
    void portFailedIsClearedByTheNextOpening();
    void valueOutsideTheRegisterRangeIsRefused_data();
    void valueOutsideTheRegisterRangeIsRefused();
    void portIsFreeForOthersAfterEveryTransaction();
    void deviceVanishingEndsTheTransaction();
    void closeDownEndsTheWaitAndRefusesLaterOpenings();

private:
    // Bytes of the most recent frame the emulator received. Callers must first make sure at least
    // one frame was recorded.
    const QByteArray& lastFrame() const { return emulator_->frames().last().bytes; }

    // Owns the pseudo-terminal the link talks to. It records each received frame with the line
    // speed it arrived at.
    std::unique_ptr<ModuleEmulator> emulator_;
    // Collects every message box the link asks for, so tests can count and inspect them.
    ScriptedDialogs dialogs_;
    // Read by the link through the lambda given in init, so a test may change it between
    // transactions.
    PortSelection selection_;
    std::unique_ptr<SerialLink> link_;
};

void SerialLinkTest::init()
{
    emulator_ = std::make_unique<ModuleEmulator>();
    QString error;
    QVERIFY2(emulator_->start(&error), qPrintable(error));
    // COM position 0 is looked up through ARDENZA_COM1, which points the link at the emulator's
    // device.
    qputenv("ARDENZA_COM1", emulator_->devicePath().toLocal8Bit());
    dialogs_ = ScriptedDialogs();
    selection_ = PortSelection{0, 5};
    // The lambda returns selection_ by value each time it is called. Later changes to selection_
    // therefore reach the next opening.
    link_ = std::make_unique<SerialLink>(dialogs_, [this] { return selection_; });
}

void SerialLinkTest::cleanup()
{
    link_.reset();
    emulator_.reset();
    // Both variables are cleared because some tests also set ARDENZA_COM2.
    qunsetenv("ARDENZA_COM1");
    qunsetenv("ARDENZA_COM2");
}

void SerialLinkTest::writeSendsTheFrameAndIsAcknowledged_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("3 to 0x00") << 0x00 << 3 << QByteArray::fromHex("ff020003");
    QTest::newRow("200 to 0x05") << 0x05 << 200 << QByteArray::fromHex("ff0305fe48");
    QTest::newRow("128 to 0x04") << 0x04 << 128 << QByteArray::fromHex("ff0304fe00");
    QTest::newRow("0 to 0x0E") << 0x0E << 0 << QByteArray::fromHex("ff020e00");
}

void SerialLinkTest::writeSendsTheFrameAndIsAcknowledged()
{
    QFETCH(int, address);
    QFETCH(int, value);
    QFETCH(QByteArray, frame);
    // Presetting 0x55 makes the equality check below prove that the write actually changed the
    // register.
    emulator_->registers().setValue(address, 0x55);

    QVERIFY(link_->WriteRegister(qint16(address), qint16(value)));

    // Exactly one frame shows the write went out once, with no retry.
    QCOMPARE(emulator_->frames().size(), 1);
    QCOMPARE(lastFrame().toHex(), frame.toHex());
    QCOMPARE(emulator_->registers().value(address), value);
    QVERIFY(!link_->PortFailed());
    QVERIFY(dialogs_.messages.isEmpty());
}

void SerialLinkTest::everyByteValueTravelsUnchanged()
{
    // Every value 0..255 is written, so both plain and FE-marked encodings are covered. Reading
    // 255 - value pairs high reads with low writes.
    for (int value = 0; value <= 255; ++value) {
        QVERIFY(link_->WriteRegister(0x03, qint16(value)));
        QCOMPARE(emulator_->registers().value(0x03), value);
        emulator_->registers().setValue(0x09, quint8(255 - value));
        QCOMPARE(link_->ReadRegister(0x09), qint16(255 - value));
    }
}

// The fault applies to both replies. A write's lone 06 shortened by one byte leaves nothing, so
// ShortReply fails the write too. -1 is ReadRegister's failure result, and 0x2A is the value just
// written.
void SerialLinkTest::replyFaults_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("read");
    QTest::newRow("correct") << Fault::None << true << 0x2A;
    QTest::newRow("extra bytes are dropped") << Fault::ExtraBytes << true << 0x2A;
    QTest::newRow("NAK") << Fault::Nak << false << -1;
    QTest::newRow("one byte short") << Fault::ShortReply << false << -1;
    QTest::newRow("no reply within 200 ms") << Fault::NoReply << false << -1;
}

void SerialLinkTest::replyFaults()
{
    QFETCH(Fault, fault);
    QFETCH(bool, written);
    QFETCH(int, read);
    emulator_->options().fault = fault;

    QCOMPARE(link_->WriteRegister(0x06, 0x2A), written);
    QCOMPARE(link_->ReadRegister(0x06), qint16(read));

    // Two frames mean each transaction sent exactly once, even when its reply was bad.
    QCOMPARE(emulator_->frames().size(), 2);
    // A bad or missing reply after a good opening is not a port failure and shows no message box.
    QVERIFY(!link_->PortFailed());
    QVERIFY(dialogs_.messages.isEmpty());
}

void SerialLinkTest::lateReplyNeverReachesTheNextTransaction()
{
    emulator_->registers().setValue(0x0D, 2);
    // The reply comes 50 ms after ReplyTimeLimitMs, so the read gives up first and the reply is
    // sent later onto the closed line.
    emulator_->options().replyDelayMs = ReplyTimeLimitMs + 50;
    QSignalSpy sent(emulator_.get(), &ModuleEmulator::replySent);

    QCOMPARE(link_->ReadRegister(0x0D), qint16(-1));
    QVERIFY(sent.wait()); // 06 0D 02 now waits on the closed line

    // Had the late 06 got through, this write would count as acknowledged.
    emulator_->options().replyDelayMs = 0;
    emulator_->options().fault = Fault::Nak;
    // The fresh reply is a NAK, so false here shows the stale 06 was not taken as this write's
    // answer.
    QVERIFY(!link_->WriteRegister(0x0D, 1));
}

void SerialLinkTest::lineSettingsFollowTheBaudList()
{
    // One opening: the baud position to select and the line speed the emulator must then record.
    struct Step {
        int baudPosition;
        qint32 lineSpeed;
    };
    // 9600 before the first opening; no selection keeps the latest speed.
    const QList<Step> steps{{-1, 9600}, {0, 2400},  {-1, 2400}, {5, 115200},
                            {2, 19200}, {4, 57600}, {1, 9600},  {3, 38400}};
    for (const Step& step : steps) {
        selection_.baudPosition = step.baudPosition;
        // Each write opens the port anew with the current selection, and the emulator records the
        // speed it was opened at.
        QVERIFY(link_->WriteRegister(0x00, 1));
        QCOMPARE(emulator_->frames().last().lineSpeed, step.lineSpeed);
    }
}

void SerialLinkTest::comPositionPicksTheDevice()
{
    // COM1 leads nowhere, so a frame arrives only if position 1 is looked up through ARDENZA_COM2.
    qputenv("ARDENZA_COM1", "/nonexistent/ttyArdenza");
    qputenv("ARDENZA_COM2", emulator_->devicePath().toLocal8Bit());
    selection_.comPosition = 1;
    QVERIFY(link_->WriteRegister(0x00, 4));
    QCOMPARE(emulator_->frames().size(), 1);
}

void SerialLinkTest::failedOpening_data()
{
    // kind chooses how the device is broken. reason is a piece of text the message details must
    // contain.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing path") << "missing"
                                  << "no such device";
    QTest::newRow("regular file") << "file"
                                  << "not a serial device";
    QTest::newRow("directory") << "directory"
                               << "Is a directory";
    QTest::newRow("held by another program") << "held"
                                             << "in use by another program";
    QTest::newRow("no COM selected") << "none"
                                     << "COM 0 names no device";
}

void SerialLinkTest::failedOpening()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir directory;
    QTemporaryFile file;
    // The temporary file is opened so that it exists on disk while the link tries it as a device.
    QVERIFY(file.open());
    // This second port is opened only in the "held" row, to occupy the emulator's device.
    QSerialPort holder(emulator_->devicePath());
    QString device = emulator_->devicePath();
    if (kind == "missing")
        device = directory.filePath("ttyGone");
    else if (kind == "file")
        device = file.fileName();
    else if (kind == "directory")
        device = directory.path();
    else if (kind == "held")
        QVERIFY(holder.open(QIODevice::ReadWrite));
    else if (kind == "none")
        selection_.comPosition = -1;
    qputenv("ARDENZA_COM1", device.toLocal8Bit());

    // Both transactions fail, and PortFailed stays set: each one tries its own opening and gets
    // its own message.
    QVERIFY(!link_->WriteRegister(0x00, 3));
    QVERIFY(link_->PortFailed());
    QCOMPARE(link_->ReadRegister(0x00), qint16(-1));
    QVERIFY(link_->PortFailed());

    QCOMPARE(dialogs_.messages.size(), 2); // one per transaction
    for (const MessageRequest& box : dialogs_.messages) {
        QCOMPARE(box.text, "Error opening COM port");
        QCOMPARE(box.title, "Error");
        QCOMPARE(box.icon, MessageIcon::Error);
        QCOMPARE(box.buttons, MessageButtons::Ok);
        QVERIFY2(box.details.contains(reason), qPrintable(box.details));
        if (kind != "none")
            QVERIFY2(box.details.contains(device), qPrintable(box.details));
    }
    // No frame reached the emulator, and nothing was written into the regular file.
    QVERIFY(emulator_->frames().isEmpty());
    QCOMPARE(file.size(), 0);
}

void SerialLinkTest::portFailedIsClearedByTheNextOpening()
{
    selection_.comPosition = -1;
    // Position -1 makes this opening fail and sets PortFailed.
    link_->ReadRegister(0x00);
    QVERIFY(link_->PortFailed());
    selection_.comPosition = 0;
    emulator_->options().fault = Fault::Nak; // a failed transaction is not a failed opening
    QVERIFY(!link_->WriteRegister(0x00, 1));
    // PortFailed follows the latest opening, and this one succeeded even though the write was
    // refused.
    QVERIFY(!link_->PortFailed());
}

// Values outside 0..255 are refused before any opening. No frame is sent, no message box appears,
// and PortFailed keeps whatever the previous opening left.
void SerialLinkTest::valueOutsideTheRegisterRangeIsRefused_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("portFailedBefore");
    QTest::newRow("256 after a good opening") << 256 << false;
    QTest::newRow("-1 after a failed opening") << -1 << true;
    // 32767 is the largest qint16, far above 255.
    QTest::newRow("32767") << 32767 << false;
}

void SerialLinkTest::valueOutsideTheRegisterRangeIsRefused()
{
    QFETCH(int, value);
    QFETCH(bool, portFailedBefore);
    selection_.comPosition = portFailedBefore ? -1 : 0;
    // This read sets PortFailed to the row's starting state: a failed opening for -1, a good one
    // otherwise.
    link_->ReadRegister(0x00);
    selection_.comPosition = 0;
    // Counts are taken after the setup read, so only the refused write is measured.
    const qsizetype framesBefore = emulator_->frames().size();
    const qsizetype boxesBefore = dialogs_.messages.size();

    QVERIFY(!link_->WriteRegister(0x00, qint16(value)));

    QCOMPARE(emulator_->frames().size(), framesBefore);
    QCOMPARE(dialogs_.messages.size(), boxesBefore);
    QCOMPARE(link_->PortFailed(), portFailedBefore);
}

void SerialLinkTest::portIsFreeForOthersAfterEveryTransaction()
{
    // The link holds the device's lock only while the port is open.
    QSerialPort other(emulator_->devicePath());
    QVERIFY(link_->WriteRegister(0x00, 1));
    // The port is free again after a write that succeeded.
    QVERIFY(other.open(QIODevice::ReadWrite));
    other.close();
    emulator_->options().fault = Fault::NoReply;
    QCOMPARE(link_->ReadRegister(0x00), qint16(-1));
    // It is also free after a read that ran out of time waiting for a reply.
    QVERIFY(other.open(QIODevice::ReadWrite));
}

void SerialLinkTest::deviceVanishingEndsTheTransaction()
{
    // Only the first transaction reaches the device. The later opening finds it gone, as its "no
    // such device" detail shows.
    emulator_->options().vanishAtFrame = 1;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(link_->ReadRegister(0x00), qint16(-1));
    // The device's error ended the wait, not the time limit.
    QVERIFY2(clock.elapsed() < ReplyTimeLimitMs, qPrintable(QString::number(clock.elapsed())));
    // A device failing during a transaction is not counted as a failed opening and raises no
    // message.
    QVERIFY(!link_->PortFailed());
    QVERIFY(dialogs_.messages.isEmpty());

    QVERIFY(!link_->WriteRegister(0x00, 1));
    // The next opening fails because the device is gone, and it shows one error box.
    QVERIFY(link_->PortFailed());
    QCOMPARE(dialogs_.messages.size(), 1);
    QVERIFY(dialogs_.messages.first().details.contains("no such device"));
}

void SerialLinkTest::closeDownEndsTheWaitAndRefusesLaterOpenings()
{
    // The reply comes well after the close, so only an ended wait misses it.
    emulator_->options().replyDelayMs = 150;
    // closeDown runs from the emulator's frameReceived signal, that is, while ReadRegister is
    // waiting for the reply.
    connect(emulator_.get(), &ModuleEmulator::frameReceived, this, [this] { link_->closeDown(); });

    QCOMPARE(link_->ReadRegister(0x00), qint16(-1));
    // After closeDown, openings are refused and PortFailed is set, yet no message box is shown.
    QVERIFY(!link_->WriteRegister(0x00, 1));
    QVERIFY(link_->PortFailed());
    // Only the read's frame was sent, since the refused write never opened the port.
    QCOMPARE(emulator_->frames().size(), 1);
    QVERIFY(dialogs_.messages.isEmpty());
}

QTEST_GUILESS_MAIN(SerialLinkTest)
#include "test_serial_link.moc"
