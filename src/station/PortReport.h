#pragma once

#include "link/TransactionResult.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// What one port's job found and did, for the tables and the JSON document.
namespace ardenza::station {

enum class PortStatus {
    Ok,
    Differs,      // the module differs from what was asked, or a read-back after a write did
    NotPresent,   // no such device, or not a serial port
    NoReply,      // the module never answered
    DeviceFailed, // the device vanished, or the module stopped answering during the job
    Refused,      // the module answered without its acknowledge, or too short
    Busy,         // another program holds the port
    PermissionDenied,
    OpenFailed, // any other reason the system gave
    Interrupted,
    SpeedUnreachable, // the module is to talk at a speed that the adapter cannot set; nothing was written
    RecordNotStored,  // the job wrote, but its record went neither into the store nor into the spool
};

QString statusName(PortStatus status); // "ok", "no-reply", ...

// What a failed opening makes of a port, for a job and for doctor alike.
PortStatus portStatusOf(link::OpenFailureCause cause);
// A status that only a port that never opened ends with: its job met no module.
bool isOpeningFailure(PortStatus status);

enum class RegisterResult {
    NotReached,        // the job ended before it
    Read,              // read, get
    Same,              // diff: as expected; apply: already as expected, not written
    Differs,           // diff
    Written,           // written and read back as expected
    WrittenUnverified, // apply --no-verify
    VerifyDiffers,     // written, but read back otherwise
    Failed,            // its transaction got no good reply
    Abandoned,         // its transaction was cut short: a write may or may not have taken
};

QString resultName(RegisterResult result); // "not-reached", "written", ...

struct RegisterRecord {
    int index = 0;                  // in the register catalogue
    std::optional<quint8> expected; // set, apply, diff
    std::optional<quint8> before;   // read before any write
    std::optional<quint8> after;    // read back after the write
    int attempts = 0;               // transactions made for it, retries included
    bool written = false;           // a write was acknowledged
    RegisterResult result = RegisterResult::NotReached;

    // What the module holds as far as the job knows.
    std::optional<quint8> value() const { return after ? after : before; }
};

struct UsbIdentity {
    QString vendorId; // four hex digits
    QString productId;
    QString serialNumber;
    QString description;
    QString manufacturer;
};

struct PortReport {
    QString port;   // as given with -p
    QString device; // what it named
    std::optional<UsbIdentity> usb;
    qint32 lineSpeed = 0;      // the module answered at it: -b's, or the one -b auto found; 0: none
    qint32 lineSpeedAfter = 0; // the module's speed after a Data Rate write changed it; 0: unchanged
    QString adapterDriver;     // as the opening found it: "ftdi_sio", ...; empty for none
    std::optional<int> latencyTimerMs;
    PortStatus status = PortStatus::Ok;
    QString message;      // why, when not ok
    qint64 startedMs = 0; // UTC, milliseconds since the epoch
    double elapsedMs = 0;
    QList<RegisterRecord> registers;
    QStringList trace; // the session's trace lines when they are kept for the end
    int module = 0;    // apply --loop: the module's number on this port, from 1
    QString unitId;    // --unit, or scanned; may be empty
    QString recordId;  // once the job's record is kept
    // No reply at the speed given: the speed a probe at each other one found a module at.
    std::optional<qint32> answersAt;

    // The speed the module talks at as the job left it.
    qint32 moduleSpeed() const { return lineSpeedAfter ? lineSpeedAfter : lineSpeed; }
};

} // namespace ardenza::station

Q_DECLARE_METATYPE(ardenza::station::PortReport)
