// Sessions and the window's one-transaction link against the emulator on a
// real pseudo-terminal: every reply outcome, many transactions on one
// opening, failed openings, a vanishing device, the trace.
#include "link/LinkSession.h"
#include "link/ModuleLink.h"
#include "link/RegisterFrames.h"
#include "sim/ModuleEmulator.h"
#include "support/ProcessCpu.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

using namespace ardenza;
using namespace ardenza::link;
using ardenza::sim::Fault;
using ardenza::sim::ModuleEmulator;
using ardenza::testing::cpuSeconds;

// Lets QTest data columns and QFETCH carry the emulator's fault choice and Qt's serial error as
// row values; QSerialPort's error enum is registered here in the same way.
Q_DECLARE_METATYPE(ardenza::sim::Fault)
Q_DECLARE_METATYPE(QSerialPort::SerialPortError)

namespace {

// The five ways failedOpening spoils an opening: a path that does not exist, a regular file, a
// directory, the emulator's device already opened elsewhere, or an empty device name.
enum class Obstacle { MissingPath, RegularFile, Directory, HeldByAnother, NoDevice };

// Runs action and returns the text of every message of type wanted logged in the exact category
// "ardenza.link" meanwhile; other messages are not passed on to the earlier handler while action
// runs.
QStringList messagesOf(QtMsgType wanted, const std::function<void()>& action)
{
    // The handler is a capture-less lambda so it converts to a QtMessageHandler function pointer,
    // so the list and the wanted type reach it through these function-local statics instead.
    static QStringList* seen = nullptr;
    static QtMsgType type;
    QStringList lines;
    seen = &lines;
    type = wanted;
    // The handler that was in place is kept so it can be put back once action returns.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& context, const QString& text) {
            // qstrcmp asks for an exact match, so messages from any other category name, longer
            // ones included, are not collected.
            if (t == type && qstrcmp(context.category, "ardenza.link") == 0)
                seen->append(text);
        });
    // Only messages logged while action runs synchronously are collected.
    action();
    qInstallMessageHandler(previous);
    seen = nullptr;
    return lines;
}

} // namespace

// Declared after the anonymous namespace closes, so the type can be a column in
// failedOpening_data.
Q_DECLARE_METATYPE(Obstacle)

class LinkSessionTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, so each starts with a fresh emulator and
    // a fresh link.
    void init();
    void cleanup();

    void writeSendsTheFrameAndIsAcknowledged_data();
    void writeSendsTheFrameAndIsAcknowledged();
    void oneOpeningCarriesManyTransactions();
    void replyFaults_data();
    void replyFaults();
    void lateReplyNeverReachesTheNextTransaction();
    void lateReplyIsNeverTakenForAnotherRegister_data();
    void lateReplyIsNeverTakenForAnotherRegister();
    void sessionEndingWhileAReplyArrivesLeavesNothingBehind();
    void lineSpeedIsTheSettingsSpeed();
    void failedOpening_data();
    void failedOpening();
    void portIsFreeForOthersAfterEveryTransaction();
    void deviceVanishingMidSessionEndsIt();
    void deviceVanishingBetweenTransactionsClosesThePortAtOnce();
    void closeDownEndsTheWaitAndRefusesLaterOpenings();
    void traceShowsOpeningFramesAndReplies();
    void traceCategoryIsOffUntilSwitchedOn();

private:
    // Settings naming the emulator's device, at 115200 baud unless a test picks another speed.
    PortSettings port(qint32 speed = 115200) const { return {emulator_->devicePath(), speed}; }
    // Opens a session on the emulator's device; a failed opening stops the whole run through
    // qFatal rather than failing one test.
    std::unique_ptr<LinkSession> open(const SessionOptions& options = {});
    // Bytes of the newest frame the emulator received; there must be at least one.
    const QByteArray& lastFrame() const { return emulator_->frames().last().bytes; }

    std::unique_ptr<ModuleEmulator> emulator_;
    // Rebuilt in init because closeDown leaves a link that refuses every later opening.
    ModuleLink link_;
};

void LinkSessionTest::init()
{
    // The link's tests choose speeds freely; the module keeps up with them.
    emulator_ = std::make_unique<ModuleEmulator>(ardenza::sim::EmulatorOptions{.speedFixed = true});
    QString error;
    QVERIFY2(emulator_->start(&error), qPrintable(error));
    // Replaces a link that an earlier test may have closed down, as
    // closeDownEndsTheWaitAndRefusesLaterOpenings does.
    link_ = ModuleLink();
}

void LinkSessionTest::cleanup()
{
    // Destroys the emulator after each test, so the next one starts with a new device.
    emulator_.reset();
}

std::unique_ptr<LinkSession> LinkSessionTest::open(const SessionOptions& options)
{
    SessionOpening opening = openSession(port(), options);
    if (!opening.session)
        qFatal("opening %s failed: %s", qPrintable(port().device), qPrintable(opening.failure.systemText));
    return std::move(opening.session);
}

// Each row gives an address, a value and the exact bytes the link must send for that write.
void LinkSessionTest::writeSendsTheFrameAndIsAcknowledged_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("3 to 0x00") << 0x00 << 3 << QByteArray::fromHex("ff020003");
    QTest::newRow("200 to 0x05") << 0x05 << 200 << QByteArray::fromHex("ff0305fe48");
    QTest::newRow("128 to 0x04") << 0x04 << 128 << QByteArray::fromHex("ff0304fe00");
    QTest::newRow("0 to 0x0E") << 0x0E << 0 << QByteArray::fromHex("ff020e00");
}

void LinkSessionTest::writeSendsTheFrameAndIsAcknowledged()
{
    QFETCH(int, address);
    QFETCH(int, value);
    QFETCH(QByteArray, frame);
    // 0x55 differs from every row's value, so the check at the end proves the write changed the
    // register.
    emulator_->registers().setValue(address, 0x55);

    // The window's way: the link opens the port, does one transaction and closes it again.
    const TransactionResult result = link_.writeRegister(port(), quint8(address), quint8(value));

    QCOMPARE(result.outcome, TransactionOutcome::Acknowledged);
    QCOMPARE(result.reply.toHex(), QByteArray("06"));
    // Exactly one frame, so the link sent the write once and no more.
    QCOMPARE(emulator_->frames().size(), 1);
    QCOMPARE(lastFrame().toHex(), frame.toHex());
    QCOMPARE(emulator_->registers().value(address), value);
}

void LinkSessionTest::oneOpeningCarriesManyTransactions()
{
    QStringList trace;
    auto session = open({.trace = [&](const QString& line) { trace << line; }});
    // 256 values, each with a write and a read, give the 512 frames checked at the end.
    for (int value = 0; value <= 255; ++value) {
        QCOMPARE(session->writeRegister(0x03, quint8(value)).outcome, TransactionOutcome::Acknowledged);
        QCOMPARE(emulator_->registers().value(0x03), value);
        // The read register is set to 255 - value, so each round expects a different value and a
        // stale reply would not match.
        emulator_->registers().setValue(0x09, quint8(255 - value));
        QCOMPARE(session->readRegister(0x09).value, std::optional<quint8>(quint8(255 - value)));
    }
    // Still the one opening: the device stays held until the session ends.
    QSerialPort other(emulator_->devicePath());
    QVERIFY(!other.open(QIODevice::ReadWrite));
    // Only one trace line holds " open ", so the session opened the port once for all 512
    // transactions.
    QCOMPARE(trace.filter(QStringLiteral(" open ")).size(), 1);
    session.reset();
    QVERIFY(other.open(QIODevice::ReadWrite));
    QCOMPARE(emulator_->frames().size(), 512);
}

void LinkSessionTest::replyFaults_data()
{
    // Each row names a fault and the outcome a write and a read must each get; in the
    // one-byte-short row they differ.
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<TransactionOutcome>("written");
    QTest::addColumn<TransactionOutcome>("read");
    QTest::addColumn<int>("value"); // -1: none
    QTest::newRow("correct") << Fault::None << TransactionOutcome::Acknowledged
                             << TransactionOutcome::Acknowledged << 0x2A;
    QTest::newRow("extra bytes are dropped")
        << Fault::ExtraBytes << TransactionOutcome::Acknowledged << TransactionOutcome::Acknowledged << 0x2A;
    QTest::newRow("NAK") << Fault::Nak << TransactionOutcome::NotAcknowledged
                         << TransactionOutcome::NotAcknowledged << -1;
    QTest::newRow("one byte short") << Fault::ShortReply << TransactionOutcome::NoReply
                                    << TransactionOutcome::ShortReply << -1;
    QTest::newRow("no reply within 200 ms")
        << Fault::NoReply << TransactionOutcome::NoReply << TransactionOutcome::NoReply << -1;
}

void LinkSessionTest::replyFaults()
{
    QFETCH(Fault, fault);
    QFETCH(TransactionOutcome, written);
    QFETCH(TransactionOutcome, read);
    QFETCH(int, value);
    // The fault is set before opening and applies to every reply the emulator sends afterwards.
    emulator_->options().fault = fault;
    auto session = open();

    QCOMPARE(session->writeRegister(0x06, 0x2A).outcome, written);
    const TransactionResult reading = session->readRegister(0x06);
    QCOMPARE(reading.outcome, read);
    // A value of -1 stands for no value, so the read must then carry std::nullopt.
    QCOMPARE(reading.value, value < 0 ? std::nullopt : std::optional<quint8>(quint8(value)));
    // Two frames, one per transaction, show neither transaction was retried.
    QCOMPARE(emulator_->frames().size(), 2);
}

void LinkSessionTest::lateReplyNeverReachesTheNextTransaction()
{
    emulator_->registers().setValue(0x0D, 2);
    // The reply is held 50 ms past the link's time limit, so the read times out and the reply
    // arrives afterwards.
    emulator_->options().replyDelayMs = registers::ReplyTimeLimitMs + 50;
    QSignalSpy sent(emulator_.get(), &ModuleEmulator::replySent);
    auto session = open();

    QCOMPARE(session->readRegister(0x0D).outcome, TransactionOutcome::NoReply);
    // Waiting for replySent ensures the late reply is already on the line before the next write is
    // sent.
    QVERIFY(sent.wait()); // 06 0D 02 now waits on the open line

    // Had the late 06 got through, this write would count as acknowledged.
    emulator_->options().replyDelayMs = 0;
    // With the NAK fault the correct outcome, NotAcknowledged, differs from what the leftover
    // reply would give.
    emulator_->options().fault = Fault::Nak;
    QCOMPARE(session->writeRegister(0x0D, 1).outcome, TransactionOutcome::NotAcknowledged);
    session.reset();

    // The same across openings, the window's way.
    emulator_->options().replyDelayMs = registers::ReplyTimeLimitMs + 50;
    emulator_->options().fault = Fault::None;
    // Repeats the check with the window's link, which opens and closes the port for each
    // transaction.
    QCOMPARE(link_.readRegister(port(), 0x0D).outcome, TransactionOutcome::NoReply);
    QVERIFY(sent.wait());
    emulator_->options().replyDelayMs = 0;
    emulator_->options().fault = Fault::Nak;
    QCOMPARE(link_.writeRegister(port(), 0x0D, 1).outcome, TransactionOutcome::NotAcknowledged);
}

void LinkSessionTest::lateReplyIsNeverTakenForAnotherRegister_data()
{
    // Each row gives the reply delay, whether each read gets its own opening, and how many of the
    // five reads must be acknowledged.
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("window"); // an opening per transaction, else one for all
    QTest::addColumn<int>("answered");
    // clang-format off
    QTest::newRow("100 ms, in time, one opening")      << 100 << false << 5;
    QTest::newRow("250 ms, late, one opening")         << 250 << false << 0;
    QTest::newRow("100 ms, in time, the window's way") << 100 << true << 5;
    QTest::newRow("250 ms, late, the window's way")    << 250 << true << 0;
    // clang-format on
}

void LinkSessionTest::lateReplyIsNeverTakenForAnotherRegister()
{
    QFETCH(int, delayMs);
    QFETCH(bool, window);
    QFETCH(int, answered);
    // At 2400 baud, the line of a module fresh from the factory.
    emulator_->options().wireSpeed = registers::FactoryLineSpeed;
    emulator_->options().replyDelayMs = delayMs;
    constexpr int registers = 5;
    for (int panel = 0; panel < registers; ++panel)
        emulator_->registers().setValue(registers::registerEntry(panel).address, quint8(10 + panel));
    // In the window's rows there is no session; each read opens its own port.
    std::unique_ptr<LinkSession> session = window ? nullptr : open();

    int acknowledged = 0;
    for (int panel = 0; panel < registers; ++panel) {
        const quint8 address = registers::registerEntry(panel).address;
        const TransactionResult read = window ? link_.readRegister(port(registers::FactoryLineSpeed), address)
                                              : session->readRegister(address);
        // Reads that were not acknowledged are only counted out, not checked for a value.
        if (!read.acknowledged())
            continue;
        ++acknowledged;
        QCOMPARE(read.value, std::optional<quint8>(quint8(10 + panel)));
    }
    QCOMPARE(acknowledged, answered);
    // One frame per register, so no read was sent twice.
    QCOMPARE(emulator_->frames().size(), registers);
}

void LinkSessionTest::sessionEndingWhileAReplyArrivesLeavesNothingBehind()
{
    // At 2400 baud the three reply bytes take 12.5 ms; the session gives up after 1.
    emulator_->options().wireSpeed = 2400;
    emulator_->registers().setValue(0x0A, 1);
    QSignalSpy sent(emulator_.get(), &ModuleEmulator::replySent);
    {
        // The session ends when this scope closes, while the reply bytes are still coming in.
        auto session = open({.replyTimeLimitMs = 1});
        QVERIFY(session->readRegister(0x0A).outcome != TransactionOutcome::Acknowledged);
    }
    // Waits until the emulator has sent the whole reply to the session that is gone.
    QVERIFY(sent.wait());
    emulator_->options().wireSpeed = 0;
    emulator_->registers().setValue(0x0B, 0);
    // A new session must read exactly 06 0B 00, with none of the earlier reply's bytes ahead of
    // it.
    const TransactionResult next = open()->readRegister(0x0B);
    QCOMPARE(next.reply.toHex(), QByteArray("060b00"));
}

void LinkSessionTest::lineSpeedIsTheSettingsSpeed()
{
    // For each listed speed, the emulator records the speed the frame arrived at, which must match
    // the setting passed to the link.
    for (const registers::LineSpeed& speed : registers::lineSpeeds) {
        QCOMPARE(link_.writeRegister(port(speed.speed), 0x00, 1).outcome, TransactionOutcome::Acknowledged);
        QCOMPARE(emulator_->frames().last().lineSpeed, speed.speed);
    }
}

void LinkSessionTest::failedOpening_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<OpenFailureCause>("cause");
    QTest::newRow("missing path") << Obstacle::MissingPath << QSerialPort::DeviceNotFoundError
                                  << OpenFailureCause::NoDevice;
    QTest::newRow("regular file") << Obstacle::RegularFile << QSerialPort::UnsupportedOperationError
                                  << OpenFailureCause::NotSerialDevice;
    QTest::newRow("directory") << Obstacle::Directory << QSerialPort::UnknownError
                               << OpenFailureCause::NotSerialDevice;
    QTest::newRow("held by another program")
        << Obstacle::HeldByAnother << QSerialPort::PermissionError << OpenFailureCause::InUse;
    QTest::newRow("no device named") << Obstacle::NoDevice << QSerialPort::DeviceNotFoundError
                                     << OpenFailureCause::NoDevice;
}

void LinkSessionTest::failedOpening()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(OpenFailureCause, cause);
    // The temporary directory supplies a path that does not exist and a path that is a directory.
    QTemporaryDir directory;
    // A regular file, opened so it exists; its size at the end shows nothing was written to it.
    QTemporaryFile file;
    QVERIFY(file.open());
    // Constructed for every row but opened only in the held-by-another row.
    QSerialPort holder(emulator_->devicePath());
    QString device = emulator_->devicePath();
    switch (obstacle) {
    case Obstacle::MissingPath:
        device = directory.filePath("ttyGone");
        break;
    case Obstacle::RegularFile:
        device = file.fileName();
        break;
    case Obstacle::Directory:
        device = directory.path();
        break;
    case Obstacle::HeldByAnother:
        QVERIFY(holder.open(QIODevice::ReadWrite));
        break;
    case Obstacle::NoDevice:
        device.clear();
        break;
    }

    // A failed opening reports the device it tried, Qt's serial error and the cause the link
    // derived from it.
    const SessionOpening opening = openSession({device, 9600});
    QVERIFY(!opening.session);
    QCOMPARE(opening.failure.device, device);
    QCOMPARE(opening.failure.error, error);
    QCOMPARE(opening.failure.cause, cause);

    // The window's link reports the same failure as an OpenFailed outcome carrying the same error.
    const TransactionResult result = link_.readRegister({device, 9600}, 0x00);
    QCOMPARE(result.outcome, TransactionOutcome::OpenFailed);
    QCOMPARE(result.openFailure.error, error);
    // No frame reached the emulator and no byte reached the regular file.
    QVERIFY(emulator_->frames().isEmpty());
    QCOMPARE(file.size(), 0);
}

void LinkSessionTest::portIsFreeForOthersAfterEveryTransaction()
{
    // The link holds the device's lock only while the port is open.
    QSerialPort other(emulator_->devicePath());
    // After an acknowledged transaction the port is closed again, so another program can open it.
    QCOMPARE(link_.writeRegister(port(), 0x00, 1).outcome, TransactionOutcome::Acknowledged);
    QVERIFY(other.open(QIODevice::ReadWrite));
    other.close();
    // After a timed-out read the port must also be released.
    emulator_->options().fault = Fault::NoReply;
    QCOMPARE(link_.readRegister(port(), 0x00).outcome, TransactionOutcome::NoReply);
    QVERIFY(other.open(QIODevice::ReadWrite));
}

void LinkSessionTest::deviceVanishingMidSessionEndsIt()
{
    // Set so the first write is still acknowledged and the read that follows is the one that meets
    // the vanished device.
    emulator_->options().vanishAtFrame = 2;
    QStringList trace;
    auto session = open({.trace = [&](const QString& line) { trace << line; }});
    QCOMPARE(session->writeRegister(0x00, 1).outcome, TransactionOutcome::Acknowledged);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(session->readRegister(0x00).outcome, TransactionOutcome::DeviceFailed);
    // The device's error ended the wait, not the time limit.
    QVERIFY2(clock.elapsed() < registers::ReplyTimeLimitMs, qPrintable(QString::number(clock.elapsed())));
    // The failure closes the session, so the later write fails at once without sending a frame,
    // and the frame count stays at 2.
    QVERIFY(!session->isOpen());
    QCOMPARE(session->writeRegister(0x00, 2).outcome, TransactionOutcome::DeviceFailed);
    QCOMPARE(emulator_->frames().size(), 2);
    // The trace records the device failure and then the close.
    QVERIFY2(trace.last().endsWith(" close") && trace[trace.size() - 2].endsWith(" device failed"),
             qPrintable(trace.join('\n')));

    session.reset();
    trace.clear();
    // Reopening the vanished device fails with DeviceNotFoundError and leaves a single trace line.
    const SessionOpening again = openSession(port(), {.trace = [&](const QString& line) { trace << line; }});
    QVERIFY(!again.session);
    QCOMPARE(again.failure.error, QSerialPort::DeviceNotFoundError);
    QCOMPARE(trace.size(), 1);
    QVERIFY2(trace.first().contains(" open failed: "), qPrintable(trace.first()));
}

void LinkSessionTest::deviceVanishingBetweenTransactionsClosesThePortAtOnce()
{
    QStringList trace;
    auto session = open({.trace = [&](const QString& line) { trace << line; }});
    QCOMPARE(session->readRegister(0x00).outcome, TransactionOutcome::Acknowledged);

    // No transaction is waiting: the hang-up alone closes the port, and no
    // notifier of it keeps a core busy meanwhile.
    emulator_->vanish();
    const qint64 pid = QCoreApplication::applicationPid();
    // Process CPU time is sampled before and after a one-second wait; for example 0.1 s of CPU
    // over 1.0 s of wall time gives a share of 0.1, under the 0.2 limit.
    const double cpuBefore = cpuSeconds(pid);
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(1000);
    const double share = (cpuSeconds(pid) - cpuBefore) / (double(wall.nsecsElapsed()) / 1e9);
    qInfo("CPU after the hang-up: %.0f %% of the wall time", share * 100);
    // The port closed during the wait, with no transaction running.
    QVERIFY(!session->isOpen());
    QVERIFY2(cpuBefore >= 0 && share < 0.2, qPrintable(QString::number(share)));
    QVERIFY2(trace.last().endsWith(" close") && trace[trace.size() - 2].endsWith(" device failed"),
             qPrintable(trace.join('\n')));
    QCOMPARE(session->readRegister(0x00).outcome, TransactionOutcome::DeviceFailed);
    // The read after the hang-up fails without a second close line in the trace.
    QCOMPARE(trace.filter(QStringLiteral(" close")).size(), 1);
}

void LinkSessionTest::closeDownEndsTheWaitAndRefusesLaterOpenings()
{
    // The reply comes well after the close, so only an ended wait misses it.
    emulator_->options().replyDelayMs = 150;
    // closeDown runs when the emulator receives the frame, so the link is by then waiting for the
    // reply.
    connect(emulator_.get(), &ModuleEmulator::frameReceived, this, [this] { link_.closeDown(); });

    // The ended wait reports Abandoned instead of waiting for the reply.
    QCOMPARE(link_.readRegister(port(), 0x00).outcome, TransactionOutcome::Abandoned);
    // The link refuses to open again after closeDown, so no second frame is sent.
    QCOMPARE(link_.writeRegister(port(), 0x00, 1).outcome, TransactionOutcome::Abandoned);
    QCOMPARE(emulator_->frames().size(), 1);
}

void LinkSessionTest::traceShowsOpeningFramesAndReplies()
{
    emulator_->registers().setValue(0x09, 0x40);
    QStringList trace;
    {
        auto session = open({.trace = [&](const QString& line) { trace << line; }});
        session->writeRegister(0x05, 200);
        session->readRegister(0x09);
        emulator_->options().fault = Fault::NoReply;
        // This third read gets no reply and must wait out the full time limit.
        session->readRegister(0x09);
    }
    const QString device = emulator_->devicePath();
    // The text each trace line must carry after its device and time prefix, in order.
    const QStringList expected{"open 115200 baud", "> FF 03 05 FE 48", "< 06",        "> FF 02 FE 09",
                               "< 06 09 40",       "> FF 02 FE 09",    "< (nothing)", "close"};
    QCOMPARE(trace.size(), expected.size());
    // Captures the device path, the time in milliseconds with three decimals, and the rest of the
    // line.
    const QRegularExpression line(QStringLiteral("^(\\S+) \\+(\\d+\\.\\d{3}) ms (.*)$"));
    double previousMs = 0;
    for (qsizetype i = 0; i < trace.size(); ++i) {
        const QRegularExpressionMatch match = line.match(trace[i]);
        QVERIFY2(match.hasMatch(), qPrintable(trace[i]));
        QCOMPARE(match.captured(1), device);
        QCOMPARE(match.captured(3), expected[i]);
        // Times must never decrease from one line to the next.
        QVERIFY(match.captured(2).toDouble() >= previousMs);
        previousMs = match.captured(2).toDouble();
    }
    // The last line comes after the silent read, so its time must be at least the time limit.
    QVERIFY2(previousMs >= registers::ReplyTimeLimitMs,
             qPrintable(trace.join('\n'))); // the silent read waited
}

void LinkSessionTest::traceCategoryIsOffUntilSwitchedOn()
{
    const auto oneTransaction = [this] { link_.writeRegister(port(), 0x00, 1); };
    // With the default filter rules, the link's debug messages are off.
    QVERIFY(messagesOf(QtDebugMsg, oneTransaction).isEmpty());

    QLoggingCategory::setFilterRules(QStringLiteral("ardenza.link.debug=true"));
    const QStringList lines = messagesOf(QtDebugMsg, oneTransaction);
    // Empty filter rules restore the defaults, so later tests see the category off.
    QLoggingCategory::setFilterRules(QString());
    // One write gives four lines: the opening, the frame, the reply and the close.
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[1].endsWith("> FF 02 00 01"), qPrintable(lines.join('\n')));
    QVERIFY2(lines[2].endsWith("< 06"), qPrintable(lines.join('\n')));
}

// A QCoreApplication is enough; the waits still need its event loop.
QTEST_GUILESS_MAIN(LinkSessionTest)
#include "test_link_session.moc"
