/*
 * Opens one serial port and runs register transactions on it. Each transaction sends a frame,
 * waits in a nested event loop until the reply's bytes arrive or the reply limit passes, and hands
 * what came to a judge. openSession keeps a session only when open succeeds. A hang-up or port
 * error sets deviceFailed_, ends the wait and closes the port from the event queue. abandon ends a
 * wait from a slot. A short reply raises the late-reply guard, and the next transaction first
 * drops whatever arrives until that guard ends.
 */
#include "link/LinkSession.h"

#include "link/LateReplyGuard.h"
#include "link/RegisterFrames.h"
#include "link/SerialPortSurvey.h"
#include "link/TerminalSpeed.h"

#include <QEventLoop>

#include <sys/stat.h>
#include <unistd.h>

namespace ardenza::link {
namespace {

// The cause comes first from Qt's error and then, for the remaining errors, from the device's own
// file status.
OpenFailureCause causeOf(const OpenFailure& failure)
{
    switch (failure.error) {
    case QSerialPort::DeviceNotFoundError:
        return OpenFailureCause::NoDevice;
    case QSerialPort::PermissionError:
        // A device the process may read and write, yet cannot open for a permission reason, is
        // taken to be held by another.
        if (::access(failure.device.toLocal8Bit().constData(), R_OK | W_OK) != 0)
            return OpenFailureCause::PermissionDenied;
        return OpenFailureCause::InUse;
    case QSerialPort::UnsupportedOperationError:
        return OpenFailureCause::NotSerialDevice;
    case QSerialPort::NoError:
    case QSerialPort::OpenError:
    case QSerialPort::WriteError:
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
    case QSerialPort::UnknownError:
    case QSerialPort::TimeoutError:
    case QSerialPort::NotOpenError:
        break;
    }
    // A folder fails with the system's own words; it is no serial device either.
    struct stat status {};
    // A path that exists but is no character device counts as not serial; a path stat cannot reach
    // stays Other.
    if (::stat(failure.device.toLocal8Bit().constData(), &status) == 0 && !S_ISCHR(status.st_mode))
        return OpenFailureCause::NotSerialDevice;
    return OpenFailureCause::Other;
}

} // namespace

SessionOpening openSession(const PortSettings& settings, const SessionOptions& options)
{
    SessionOpening opening;
    // The constructor is private, so sessions come only from here, and only open ones leave; a
    // failed one is destroyed here, and its close does nothing on a closed port.
    std::unique_ptr<LinkSession> session(new LinkSession(settings, options));
    if (session->open(opening.failure))
        opening.session = std::move(session);
    return opening;
}

LinkSession::LinkSession(const PortSettings& settings, const SessionOptions& options)
    : settings_(settings), replyTimeLimitMs_(options.replyTimeLimitMs),
      trace_(settings.device, options.trace), lateReplies_(options.lateRepliesUntil)
{
    // The frame format is fixed; only the speed comes from settings.
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    // Each wait gets one precise, single-shot run of this timer.
    replyTimer_.setSingleShot(true);
    replyTimer_.setTimerType(Qt::PreciseTimer);
    // The port is the connection's context, so the lambda is dropped together with the port.
    QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                     [this](QSerialPort::SerialPortError error) { onPortError(error); });
}

LinkSession::~LinkSession()
{
    close();
}

bool LinkSession::open(OpenFailure& failure)
{
    failure.device = settings_.device;
    // An empty device name fails as NoDevice without touching the port.
    if (settings_.device.isEmpty()) {
        failure.error = QSerialPort::DeviceNotFoundError;
        failure.cause = OpenFailureCause::NoDevice;
        return false;
    }
    port_.setPortName(settings_.device);
    port_.setBaudRate(settings_.lineSpeed);
    if (!port_.open(QIODevice::ReadWrite)) {
        failure.error = port_.error();
        failure.systemText = port_.errorString();
        failure.cause = causeOf(failure);
        trace_.openFailed(failure.systemText);
        return false;
    }
    // The port opened, but at a speed other than the one asked for: it is closed again and
    // reported as a failure.
    if (const std::optional<qint32> set = speedMissed(settings_.lineSpeed)) {
        failure.error = QSerialPort::UnsupportedOperationError;
        failure.systemText = QStringLiteral("the adapter cannot reach %1 baud (it sets %2)")
                                 .arg(settings_.lineSpeed)
                                 .arg(*set);
        trace_.openFailed(failure.systemText);
        port_.close();
        return false;
    }
    trace_.opened(settings_.lineSpeed);
    latency_ = lowerAdapterLatency(int(port_.handle()), ttyFolderOf(settings_.device));
    // A lowering is traced with the timer value found and the value after it.
    if (latency_.latencyTimerAfterMs)
        trace_.latencyLowered(*latency_.found.latencyTimerMs, *latency_.latencyTimerAfterMs);
    // Whatever came in while nobody listened belongs to no transaction.
    port_.clear(QSerialPort::Input);
    // The watch needs the open port's handle and notifier, so it comes last.
    hangUpWatch_ = std::make_unique<HangUpWatch>(port_, [this] { deviceGone(); });
    return true;
}

std::optional<qint32> LinkSession::speedMissed(qint32 asked) const
{
    // A driver that cannot reach a speed sets a near one, or refuses it: both show here.
    const std::optional<qint32> set = terminalSpeed(int(port_.handle()));
    // When no speed can be read back, the asked speed counts as reached.
    if (set && !isSpeedReached(asked, *set))
        return set;
    return std::nullopt;
}

bool LinkSession::setLineSpeed(qint32 speed)
{
    // Asking for the current speed succeeds even on a closed port.
    if (speed == settings_.lineSpeed)
        return true;
    if (!port_.isOpen())
        return false;
    // On refusal the port goes back to the old speed and settings_ keeps it, so lineSpeed() still
    // tells the truth.
    if (!port_.setBaudRate(speed) || speedMissed(speed)) {
        port_.setBaudRate(settings_.lineSpeed);
        trace_.speedRefused(speed);
        return false;
    }
    settings_.lineSpeed = speed;
    trace_.speedChanged(speed);
    return true;
}

TransactionResult LinkSession::writeRegister(quint8 address, quint8 value)
{
    return transact(encodeWriteFrame(address, value), WriteReplyLength, judgeWriteReply);
}

TransactionResult LinkSession::readRegister(quint8 address)
{
    return transact(encodeReadFrame(address), ReadReplyLength, judgeReadReply);
}

TransactionResult LinkSession::transact(const QByteArray& frame, int wantedCount,
                                        TransactionResult (*judge)(const QByteArray& reply))
{
    if (abandoned_)
        return {.outcome = TransactionOutcome::Abandoned};
    // Waiting out late replies runs events, so abandon or a device failure may happen during it;
    // both are checked again afterwards.
    waitOutLateReplies();
    if (abandoned_)
        return {.outcome = TransactionOutcome::Abandoned};
    // A failure seen before sending closes the port now, without waiting for the queued close.
    if (deviceFailed_) {
        closeFailed();
        return {.outcome = TransactionOutcome::DeviceFailed};
    }
    // A late reply to the previous frame must not pass for this one's.
    port_.clear(QSerialPort::Input);
    trace_.sent(frame);
    port_.write(frame);
    port_.flush();
    waitForBytes(wantedCount);
    if (deviceFailed_) {
        closeFailed();
        return {.outcome = TransactionOutcome::DeviceFailed};
    }
    // Everything read is judged, even beyond wantedCount; clearing then drops input that is still
    // pending.
    const QByteArray reply = port_.readAll();
    port_.clear(QSerialPort::Input);
    trace_.received(reply);
    // An abandoned wait gives what came, but the guard is not raised.
    if (abandoned_)
        return {.outcome = TransactionOutcome::Abandoned, .reply = reply};
    // Only fewer than wantedCount bytes raise the guard. E.g. a 3-byte reply at 9600 baud guards
    // the line for the limit plus ceil(10*3*1000/9600) = 4 ms.
    lateReplies_.afterReply(reply.size(), wantedCount, replyTimeLimitMs_, settings_.lineSpeed);
    return judge(reply);
}

void LinkSession::waitForBytes(int wantedCount)
{
    // Bytes already there need no event loop.
    if (deviceFailed_ || abandoned_ || port_.bytesAvailable() >= wantedCount)
        return;
    waitOn(replyTimeLimitMs_, [this, wantedCount] { return port_.bytesAvailable() >= wantedCount; });
}

void LinkSession::waitOutLateReplies()
{
    // Nothing to wait for while every reply comes in time.
    const qint64 leftMs = lateReplies_.remainingMs();
    if (leftMs <= 0 || deviceFailed_)
        return;
    QByteArray late;
    // The check never reports enough, so the loop runs for the whole guard unless abandon or a
    // failure quits it; each readyRead collects the late bytes.
    waitOn(int(leftMs), [this, &late] {
        late += port_.readAll();
        return false;
    });
    late += port_.readAll();
    trace_.dropped(late);
}

void LinkSession::waitOn(int ms, const std::function<bool()>& enough)
{
    // A nested loop: it runs all of this thread's events, including the slots that may call
    // abandon.
    QEventLoop loop;
    QObject::connect(&port_, &QSerialPort::readyRead, &loop, [&loop, &enough] {
        if (enough())
            loop.quit();
    });
    QObject::connect(&replyTimer_, &QTimer::timeout, &loop, &QEventLoop::quit);
    // wait_ is what abandon and deviceGone use to quit this loop; it is cleared once the loop
    // returns.
    wait_ = &loop;
    replyTimer_.start(ms);
    loop.exec();
    replyTimer_.stop();
    wait_ = nullptr;
}

void LinkSession::abandon()
{
    // Permanent: no later transaction sends a frame.
    abandoned_ = true;
    if (wait_)
        wait_->quit();
}

void LinkSession::onPortError(QSerialPort::SerialPortError error)
{
    // Only read, write and resource errors count as the device gone; errors such as a timeout do
    // not.
    if (error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
        error == QSerialPort::ResourceError)
        deviceGone();
}

void LinkSession::deviceGone()
{
    // Reacts once, and never to a port that is already closed.
    if (!port_.isOpen() || deviceFailed_)
        return;
    deviceFailed_ = true;
    if (wait_)
        wait_->quit();
    // A hung-up device keeps Qt's read notifier firing while the port is
    // open, in a transaction or between two; the port is closed outside
    // Qt's own error report.
    QMetaObject::invokeMethod(
        &port_, [this] { closeFailed(); }, Qt::QueuedConnection);
}

void LinkSession::closeFailed()
{
    // The queued call and transact may both arrive here; only the first, with the port still open,
    // traces and closes.
    if (!port_.isOpen())
        return;
    trace_.deviceFailed();
    close();
}

void LinkSession::close()
{
    if (!port_.isOpen())
        return;
    // A failed device is only closed, and its input is not touched.
    if (!deviceFailed_)
        port_.clear(QSerialPort::Input);
    // The watch filters the notifier of the open port, so it goes before the port closes.
    hangUpWatch_.reset();
    port_.close();
    trace_.closed();
}

} // namespace ardenza::link
