#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>
#include <QtGlobal>

#include <optional>

// What one module job that writes leaves behind: who ran it where, on which
// unit, with which profile, how it ended, and what happened to each register.
// Plain data; the register facts come in as the job saw them.
namespace ardenza::records {

enum class RecordStatus { Passed, Differs, Failed, Interrupted };

QString statusName(RecordStatus status); // "passed", "differs", "failed", "interrupted"
std::optional<RecordStatus> statusNamed(QStringView name);
QStringList statusNames(); // in the order above

struct RegisterEntry {
    QString name; // "tx-channel"
    quint8 address = 0;
    std::optional<quint8> expected;
    std::optional<quint8> before; // read before any write
    std::optional<quint8> after;  // read back after the write
    int attempts = 0;
    QString result; // "written", "same", "failed", ...

    bool operator==(const RegisterEntry&) const = default;
};

// A stored record set aside after the fact: it stays, and says so.
struct VoidMark {
    QString by; // the OS user who voided it
    qint64 atMs = 0;
    QString reason;

    bool operator==(const VoidMark&) const = default;
};

struct ModuleRecord {
    QUuid id;
    QUuid runId; // one per invocation: every module of one loop shares it
    QString toolVersion;

    QString station;
    QString operatorName;
    QString slot;         // the port as given
    int slotPosition = 0; // its place among the ports given, from 1
    QString device;
    QString byPath;
    QString adapterVendorId; // four hex digits, empty without a USB adapter
    QString adapterProductId;
    QString adapterSerial;
    QString adapterDriver;                // "ftdi_sio", ...; empty where none is known
    std::optional<quint8> latencyTimerMs; // the adapter's latency timer as the opening found it
    int lineSpeed = 0;                    // baud: the speed the module talks at after the job; 0 unknown

    QString unitId; // may be empty

    QString profilePath;   // all three empty for a job without a profile
    QString profileSha256; // lower-case hex
    QByteArray profileBytes;
    QStringList overrides; // REG=VALUE, as given

    qint64 startedMs = 0; // UTC, milliseconds since the epoch
    double durationMs = 0;
    RecordStatus status = RecordStatus::Failed;
    int exitCode = 0;
    QString message;

    QList<RegisterEntry> registers;

    // Trial runs and void records count in no summary, and make no later
    // record of their unit a retest.
    bool trial = false;
    std::optional<VoidMark> voided; // kept apart from the record, which never changes

    bool operator==(const ModuleRecord&) const = default;
};

// A profile's path as records keep it and a filter by profile finds it:
// absolute, links resolved where it leads somewhere.
QString recordedPath(const QString& path);

} // namespace ardenza::records

Q_DECLARE_METATYPE(ardenza::records::ModuleRecord)
