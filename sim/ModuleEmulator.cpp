/*
 * Emulates a module behind a pseudo-terminal: readFromTool drains the master side, FrameReader
 * cuts frames, and takeFrame answers each from the register bank with the configured fault and
 * timing. Replies wait in outgoing_ with a start time, a time per byte and a release time, and
 * sendDueBytes writes the bytes that are due and arms sendAlarm_ for the next one. start must open
 * the pty before anything is read; takeOut and putIn switch presence, putIn reloading the start
 * values, and vanish stops reading and sending and closes the pty.
 */
#include "sim/ModuleEmulator.h"

#include <QRandomGenerator>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace ardenza::sim {
namespace {

constexpr qint64 NsPerMs = 1'000'000;

qint64 byteTimeNs(qint32 wireSpeed)
{
    // Nanoseconds per byte at wireSpeed bits a second; 0 means no line time. With 10 bits a byte,
    // 9600 baud gives 1 041 666 ns.
    return wireSpeed > 0 ? registers::BitsPerByte * 1'000'000'000LL / wireSpeed : 0;
}

} // namespace

ModuleEmulator::ModuleEmulator(const EmulatorOptions& options, QObject* parent)
    : QObject(parent), options_(options)
{
    connect(&sendAlarm_, &PreciseAlarm::rang, this, &ModuleEmulator::sendDueBytes);
    loadStartValues();
}

void ModuleEmulator::loadStartValues()
{
    // Starts from a fresh bank each time, so a module put in again forgets earlier writes.
    registers_ = RegisterBank();
    for (auto value = options_.startValues.constBegin(); value != options_.startValues.constEnd(); ++value)
        registers_.setValue(value.key(), value.value());
    // A given UART speed overrides the Data Rate register, and the module's speed is then read
    // back from that register, falling back to FactoryLineSpeed when it names no speed.
    if (const std::optional<int> dataRate = registers::dataRateOf(options_.uartSpeed))
        registers_.setValue(registers::DataRateAddress, quint8(*dataRate));
    moduleSpeed_ = registers::dataRateSpeed(registers_.value(registers::DataRateAddress))
                       .value_or(registers::FactoryLineSpeed);
    for (int address : options_.stuckRegisters)
        registers_.setStuck(address);
    for (int address : options_.refusingRegisters)
        registers_.setRefusing(address);
}

void ModuleEmulator::takeOut()
{
    present_ = false;
    // Replies not yet sent are dropped, but the pty stays open, so frames are still read, recorded
    // and counted.
    outgoing_.clear();
    log("--", {}, QStringLiteral("module taken out"));
}

void ModuleEmulator::putIn()
{
    loadStartValues();
    // Clearing the lost-once memory makes the first frame after putting in lose its reply again.
    lostFrame_.clear();
    present_ = true;
    log("--", {}, QStringLiteral("module put in"));
}

ModuleEmulator::~ModuleEmulator()
{
    vanish();
}

bool ModuleEmulator::start(QString* error)
{
    if (!pty_.open(error))
        return false;
    notifier_ = new QSocketNotifier(pty_.masterFd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ModuleEmulator::readFromTool);
    return true;
}

void ModuleEmulator::vanish()
{
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    sendAlarm_.disarm();
    outgoing_.clear();
    pty_.close();
}

void ModuleEmulator::readFromTool()
{
    char buffer[256];
    QByteArray bytes;
    ssize_t count = 0;
    // Reads all there is before cutting frames; each frame checks that the pty is still open,
    // because an earlier frame in the same batch may make the device vanish.
    while (pty_.isOpen() && (count = ::read(pty_.masterFd(), buffer, sizeof buffer)) > 0)
        bytes.append(buffer, count);
    for (const QByteArray& frame : reader_.feed(bytes)) {
        if (!pty_.isOpen())
            return;
        takeFrame(frame);
    }
}

void ModuleEmulator::takeFrame(const QByteArray& frame)
{
    const qint32 lineSpeed = pty_.lineSpeed();
    // Every frame is recorded with the line speed it came at, even one that goes unanswered.
    frames_.append({frame, lineSpeed});
    log("rx", frame, QStringLiteral("line at %1 baud").arg(lineSpeed));
    emit frameReceived(frame);
    // vanishAtFrame counts every frame received, including those while taken out or at a wrong
    // speed.
    if (options_.vanishAtFrame > 0 && frames_.size() >= options_.vanishAtFrame) {
        log("--", {}, QStringLiteral("device vanishes"));
        vanish();
        return;
    }
    if (!present_)
        return;
    // Unless the speed is fixed, a frame at another line speed goes unanswered and changes no
    // register.
    if (!options_.speedFixed && lineSpeed != moduleSpeed_) {
        log("--", {}, QStringLiteral("not understood: the module talks at %1 baud").arg(moduleSpeed_));
        return;
    }

    // Compared with the value after answering to notice a write to Data Rate; a new value that
    // names no speed keeps the current one.
    const quint8 dataRate = registers_.value(registers::DataRateAddress);
    const QByteArray reply = applyFault(options_.fault, registers_.answer(frame));
    if (registers_.value(registers::DataRateAddress) != dataRate) {
        // The acknowledge still goes out at the old speed; what comes next is at the new one.
        moduleSpeed_ =
            registers::dataRateSpeed(registers_.value(registers::DataRateAddress)).value_or(moduleSpeed_);
        log("--", {}, QStringLiteral("now talks at %1 baud").arg(moduleSpeed_));
    }
    // losesReplyTo runs after the answer, so the frame's writes stay even when its reply is
    // withheld.
    if (losesReplyTo(frame)) {
        log("--", {}, QStringLiteral("reply lost"));
        return;
    }
    if (reply.isEmpty())
        return;
    const qint64 byteNs = byteTimeNs(options_.wireSpeed);
    // A real module only starts to answer once the whole frame has come down the line.
    const qint64 delayNs = options_.pickReplyDelayMs(*QRandomGenerator::global()) * NsPerMs;
    // The reply starts after the drawn delay plus the time the frame itself takes on the line,
    // about 5.2 ms for 5 bytes at 9600 baud; behind a queued reply it starts no earlier than that
    // reply's last byte.
    qint64 startNs = PreciseAlarm::nowNs() + delayNs + frame.size() * byteNs;
    if (!outgoing_.isEmpty())
        startNs = std::max(startNs, outgoing_.last().startNs + outgoing_.last().bytes.size() * byteNs);
    // The adapter passes the reply on once its timer has run from the first byte.
    const qint64 releaseNs = startNs + byteNs + options_.adapterLatencyMs * NsPerMs;
    outgoing_.append({reply, startNs, byteNs, releaseNs});
    sendDueBytes();
}

bool ModuleEmulator::losesReplyTo(const QByteArray& frame)
{
    if (options_.fault != Fault::LostOnce)
        return false;
    // Alternates: a new frame loses its reply and is remembered, the same frame next is answered
    // and forgotten, so a third identical frame loses its reply again.
    const bool repeat = frame == lostFrame_;
    lostFrame_ = repeat ? QByteArray() : frame;
    return !repeat;
}

void ModuleEmulator::sendDueBytes()
{
    const qint64 nowNs = PreciseAlarm::nowNs();
    while (!outgoing_.isEmpty() && pty_.isOpen()) {
        PendingReply& reply = outgoing_.first();
        const auto dueNs = [&reply](qsizetype byte) {
            // Byte i is due once it has fully crossed the line, startNs plus (i + 1) byte times,
            // but never before release.
            return std::max(reply.startNs + (byte + 1) * reply.byteNs, reply.releaseNs);
        };
        qsizetype due = reply.sent;
        while (due < reply.bytes.size() && dueNs(due) <= nowNs)
            ++due;
        // Nothing due yet: the alarm is set for the next byte, and sending resumes when it rings.
        if (due == reply.sent) {
            sendAlarm_.arm(dueNs(due));
            return;
        }
        const ssize_t written = ::write(pty_.masterFd(), reply.bytes.constData() + reply.sent,
                                        static_cast<size_t>(due - reply.sent));
        if (written <= 0)
            return;
        // After a partial write the loop works out the due bytes again from the new sent count.
        reply.sent += written;
        if (reply.sent == reply.bytes.size()) {
            const QByteArray sent = reply.bytes;
            outgoing_.removeFirst();
            log("tx", sent);
            emit replySent(sent);
        }
    }
}

void ModuleEmulator::log(const char* direction, const QByteArray& bytes, const QString& note) const
{
    if (!options_.verbose)
        return;
    // Each line is the direction, the bytes as upper-case hex pairs, and any note in parentheses,
    // flushed at once.
    const QByteArray line = QByteArray(direction) + ' ' + bytes.toHex(' ').toUpper() +
                            (note.isEmpty() ? QByteArray() : "  (" + note.toUtf8() + ')');
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

} // namespace ardenza::sim
