/*
 * Builds the stored record of one module job from its PortReport and the run's RecordContext.
 * recordStatus folds the port statuses into the record's few outcomes. byPathName looks up the
 * device's stable name. moduleRecord copies the report's fields and adds a new id, the adapter's
 * USB identity when known, a latency timer that fits in a byte, the profile's path, hash and size,
 * and one entry per register.
 */
#include "station/RecordContent.h"

#include "ardenza/Version.h"
#include "link/SerialPortSurvey.h"
#include "registers/RegisterNames.h"

namespace ardenza::station {

records::RecordStatus recordStatus(PortStatus status)
{
    // Only Ok, Differs and Interrupted keep their own outcome; every other status listed, and any
    // value not listed, becomes Failed.
    switch (status) {
    case PortStatus::Ok:
        return records::RecordStatus::Passed;
    case PortStatus::Differs:
        return records::RecordStatus::Differs;
    case PortStatus::Interrupted:
        return records::RecordStatus::Interrupted;
    case PortStatus::NotPresent:
    case PortStatus::NoReply:
    case PortStatus::DeviceFailed:
    case PortStatus::Refused:
    case PortStatus::Busy:
    case PortStatus::PermissionDenied:
    case PortStatus::OpenFailed:
    case PortStatus::SpeedUnreachable:
    case PortStatus::RecordNotStored:
        break;
    }
    return records::RecordStatus::Failed;
}

QString byPathName(const QString& device)
{
    // The name map of the by-path folder is looked up by device, and a device with no entry gives
    // an empty string.
    return link::serialLinkNames(QLatin1String(link::SerialLinkFolder) + QLatin1String("/by-path"))
        .value(device);
}

records::ModuleRecord moduleRecord(const PortReport& report, const RecordContext& context)
{
    // slotPosition counts from 1 in the order ports were given: the first port gets 1, and a port
    // not found there gets 0. A report without a device gets no by-path lookup.
    records::ModuleRecord record{
        .id = QUuid::createUuid(),
        .runId = context.runId,
        .toolVersion = QStringLiteral(ARDENZA_VERSION),
        .station = context.station,
        .operatorName = context.operatorName,
        .slot = report.port,
        .slotPosition = int(context.ports.indexOf(report.port)) + 1,
        .device = report.device,
        .byPath = report.device.isEmpty() ? QString() : byPathName(report.device),
        .adapterDriver = report.adapterDriver,
        .lineSpeed = report.moduleSpeed(),
        .unitId = report.unitId,
        .overrides = context.overrides,
        .startedMs = report.startedMs,
        .durationMs = report.elapsedMs,
        .status = recordStatus(report.status),
        .exitCode = context.exitStatus(report.status),
        .message = report.message,
        .trial = context.trial,
    };
    // The USB identity is copied only when the report has one; otherwise these fields keep their
    // defaults.
    if (report.usb) {
        record.adapterVendorId = report.usb->vendorId;
        record.adapterProductId = report.usb->productId;
        record.adapterSerial = report.usb->serialNumber;
    }
    // A timer past a byte is none that ftdi_sio knows.
    if (report.latencyTimerMs && *report.latencyTimerMs >= 0 && *report.latencyTimerMs <= 255)
        record.latencyTimerMs = quint8(*report.latencyTimerMs);
    if (context.profile) {
        record.profilePath = records::recordedPath(context.profile->path);
        // The profile's SHA-256 is stored as hex text.
        record.profileSha256 = QString::fromLatin1(context.profile->sha256.toHex());
        record.profileBytes = context.profile->bytes;
    }
    // Each register keeps its name and the address looked up from its index, its expected, before
    // and after values, its attempts and its result as a name.
    for (const RegisterRecord& entry : report.registers)
        record.registers.append({.name = registers::registerName(entry.index),
                                 .address = registers::registerEntry(entry.index).address,
                                 .expected = entry.expected,
                                 .before = entry.before,
                                 .after = entry.after,
                                 .attempts = entry.attempts,
                                 .result = resultName(entry.result)});
    return record;
}

} // namespace ardenza::station
