#pragma once

#include "link/AdapterLatency.h"
#include "link/HangUpWatch.h"
#include "link/LateReplyGuard.h"
#include "link/LinkTrace.h"
#include "link/PortSettings.h"
#include "link/TransactionResult.h"
#include "registers/LineDefaults.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QTimer>

#include <functional>
#include <memory>

class QEventLoop;

namespace ardenza::link {

struct SessionOptions {
    int replyTimeLimitMs = registers::ReplyTimeLimitMs;
    TraceSink trace; // empty: the ardenza.link category
    // Until then a late reply to an earlier opening's transaction may still
    // come; the first frame waits, dropping what arrives (see LateReplyGuard.h).
    QDeadlineTimer lateRepliesUntil;
};

class LinkSession;

struct SessionOpening {
    std::unique_ptr<LinkSession> session; // null when the port did not open
    OpenFailure failure;                  // why, when it did not
};

// Opens the port with its input emptied and, on an FTDI adapter, its latency
// timer lowered. Shows nothing and decides nothing: a failure comes back with
// the device and the system's reason; a speed that the adapter cannot reach
// is such a failure.
SessionOpening openSession(const PortSettings& settings, const SessionOptions& options = {});

// One opening of one port and any number of register transactions on it.
// The port closes, with its input emptied, when the session ends. A session
// belongs to the thread that opened it: the wait for a reply runs that
// thread's events, so sessions in threads of their own run side by side.
class LinkSession {
public:
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;
    ~LinkSession();

    // FF 02 address value, or FF 03 address FE (value - 128) from 128 on.
    TransactionResult writeRegister(quint8 address, quint8 value);
    // FF 02 FE address.
    TransactionResult readRegister(quint8 address);

    // False once the device has failed, hung up or vanished, which closes
    // the port at once, in a transaction or not; later transactions give DeviceFailed.
    bool isOpen() const { return port_.isOpen(); }

    // When a late reply to this session's transactions can no longer come,
    // for the next opening of the same device.
    QDeadlineTimer lateRepliesUntil() const { return lateReplies_.until(); }

    qint32 lineSpeed() const { return settings_.lineSpeed; }
    // The line talks at speed from the next transaction on. False when the
    // adapter cannot reach it; the line then stays at its speed.
    bool setLineSpeed(qint32 speed);

    // The adapter's driver and latency timer as the opening found them.
    const LatencyLowering& adapterLatency() const { return latency_; }

    // Ends a wait in progress at once; this and every later transaction gives
    // Abandoned. Meant for a slot that runs during the wait.
    void abandon();

private:
    friend SessionOpening openSession(const PortSettings& settings, const SessionOptions& options);
    LinkSession(const PortSettings& settings, const SessionOptions& options);

    bool open(OpenFailure& failure);
    // The speed the adapter set, when it is not the one asked for.
    std::optional<qint32> speedMissed(qint32 asked) const;
    TransactionResult transact(const QByteArray& frame, int wantedCount,
                               TransactionResult (*judge)(const QByteArray& reply));
    void waitForBytes(int wantedCount);
    // Drops whatever arrives until the late-reply guard ends.
    void waitOutLateReplies();
    // Runs this thread's events for up to ms, until the port's input is
    // enough, the device fails or the session is abandoned.
    void waitOn(int ms, const std::function<bool()>& enough);
    void onPortError(QSerialPort::SerialPortError error);
    // Ends a wait in progress, and closes the port once this turn of events is over.
    void deviceGone();
    void closeFailed();
    void close();

    PortSettings settings_;
    int replyTimeLimitMs_;
    LinkTrace trace_;
    QSerialPort port_;
    LatencyLowering latency_;
    std::unique_ptr<HangUpWatch> hangUpWatch_;
    QTimer replyTimer_;
    LateReplyGuard lateReplies_;
    QEventLoop* wait_ = nullptr;
    bool deviceFailed_ = false;
    bool abandoned_ = false;
};

} // namespace ardenza::link
