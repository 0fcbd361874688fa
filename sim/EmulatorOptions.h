#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

class QRandomGenerator;

// How the emulated module misbehaves and how fast its line is.
namespace ardenza::sim {

enum class Fault {
    None,
    NoReply,    // says nothing
    Nak,        // first reply byte 15 instead of 06
    ShortReply, // the reply without its last byte
    ExtraBytes, // the reply followed by 55 AA
    // The frame is taken (a write takes effect) but its reply is lost; the
    // same frame again right after is answered, so every transaction needs
    // one retry. ModuleEmulator keeps track; applyFault passes the reply on.
    LostOnce,
};

// "none", "no-reply", "nak", "short", "extra", "lost-once".
std::optional<Fault> faultFromName(QStringView name);

// What goes on the wire instead of a correct reply; the registers are not affected.
QByteArray applyFault(Fault fault, const QByteArray& reply);

// "0x02=6,0x05=200": register addresses in hex (0x optional) and values in
// decimal or 0x hex; nothing, with the reason in *error, for anything else.
std::optional<QMap<int, quint8>> registerValuesFromList(QStringView list, QString* error);

// "250" or "180-260": milliseconds, the second no less than the first;
// nothing, with the reason in *error, for anything else.
struct DelayRange {
    int fromMs = 0;
    int toMs = 0;
};
std::optional<DelayRange> delayRangeFromText(QStringView text, QString* error);

// "0x09,0x0D": register addresses in hex.
std::optional<QList<int>> registerAddressesFromList(QStringView list, QString* error);

struct EmulatorOptions {
    Fault fault = Fault::None;
    int replyDelayMs = 0;
    // Above replyDelayMs: each reply's delay is drawn anew, evenly from
    // replyDelayMs to this, so that replies fall on both sides of a limit.
    int replyDelayUpToMs = 0;
    // Replies take as long as on a line at this speed, 10 bits a byte,
    // counting the frame's own bytes too; 0 sends them at once.
    qint32 wireSpeed = 0;
    // An FTDI adapter between module and PC: each reply reaches the PC this
    // long after its first byte reached the adapter (its latency timer); 0: no adapter.
    int adapterLatencyMs = 0;
    // The speed the module's UART talks at; 0: the one its Data Rate register
    // gives. A frame sent at another speed is not understood.
    qint32 uartSpeed = 0;
    // Answers at whatever speed the tool sets, as before modules had a speed.
    bool speedFixed = false;
    // Both pty sides close when this frame (counted from 1) arrives, as if
    // the adapter were pulled; 0 never.
    int vanishAtFrame = 0;
    // Registers that start with other values than a fresh module's, and
    // again every time a module is put in.
    QMap<int, quint8> startValues;
    // Registers that acknowledge writes and keep their value.
    QList<int> stuckRegisters;
    // Registers that answer a write with NAK and keep their value.
    QList<int> refusingRegisters;
    bool verbose = false;

    // The delay of the next reply.
    int pickReplyDelayMs(QRandomGenerator& random) const;
};

} // namespace ardenza::sim
