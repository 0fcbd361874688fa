#pragma once

#include "sim/EmulatorOptions.h"
#include "sim/FrameReader.h"
#include "sim/PreciseAlarm.h"
#include "sim/PseudoTerminal.h"
#include "sim/RegisterBank.h"

#include "registers/LineDefaults.h"

#include <QList>
#include <QObject>

class QSocketNotifier;

// An Ardenza module on a pseudo-terminal, driven by the event loop of the
// thread it lives in, so tests can run it in their own process.
namespace ardenza::sim {

struct ReceivedFrame {
    QByteArray bytes;
    qint32 lineSpeed = 0; // as the tool had set the line when the frame came
};

class ModuleEmulator : public QObject {
    Q_OBJECT
public:
    explicit ModuleEmulator(const EmulatorOptions& options = {}, QObject* parent = nullptr);
    ~ModuleEmulator() override;

    bool start(QString* error);
    // The device a client opens, e.g. /dev/pts/7.
    QString devicePath() const { return pty_.slavePath(); }

    EmulatorOptions& options() { return options_; }
    RegisterBank& registers() { return registers_; }
    const QList<ReceivedFrame>& frames() const { return frames_; }

    // The device disappears now, as if the adapter were pulled.
    void vanish();

    // The module is taken out of its fixture: the device stays, but nothing
    // answers any more. Putting one in again brings a fresh module with the
    // start values.
    void takeOut();
    void putIn();
    // The speed its UART talks at now.
    qint32 moduleSpeed() const { return moduleSpeed_; }

signals:
    void frameReceived(const QByteArray& frame);
    // The last byte of a non-empty reply has gone out.
    void replySent(const QByteArray& reply);

private:
    struct PendingReply {
        QByteArray bytes;
        qint64 startNs = 0;   // when its first byte would start on the line
        qint64 byteNs = 0;    // line time of one byte
        qint64 releaseNs = 0; // no byte reaches the PC before
        qsizetype sent = 0;
    };

    void readFromTool();
    void takeFrame(const QByteArray& frame);
    // Fault::LostOnce: true for a frame that is not a repeat of the one lost just before.
    bool losesReplyTo(const QByteArray& frame);
    void sendDueBytes();
    void log(const char* direction, const QByteArray& bytes, const QString& note = {}) const;
    void loadStartValues();

    EmulatorOptions options_;
    PseudoTerminal pty_;
    QSocketNotifier* notifier_ = nullptr;
    FrameReader reader_;
    RegisterBank registers_;
    QList<ReceivedFrame> frames_;
    QByteArray lostFrame_; // whose reply was lost last; its repeat is answered
    QList<PendingReply> outgoing_;
    PreciseAlarm sendAlarm_;
    bool present_ = true;
    qint32 moduleSpeed_ = registers::FactoryLineSpeed;
};

} // namespace ardenza::sim
