#pragma once

#include "cli/ExitCode.h"
#include "cli/PortReport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a -p PORT names: a device path, COM<n> as the window maps it, a
// /dev/serial/by-id or by-path name, or usb:VID:PID[:SERIAL].
namespace ardenza::cli {

struct ResolvedPort {
    QString device; // the device itself, links resolved; empty when the name names none
    std::optional<UsbIdentity> usb;
    ExitCode failure = ExitCode::Success; // Usage when ambiguous, Unavailable when nothing matches
    QString problem;
};

class PortResolver {
public:
    static ResolvedPort resolve(const QString& given);
    // Every -p in order, as reports to be filled in: a port that names no
    // device already carries its status. Two names for one device are bad usage.
    static Outcome<QList<PortReport>> resolveAll(const QStringList& given, qint32 lineSpeed);
    // What the system knows of a USB adapter behind the device; nothing for others.
    static std::optional<UsbIdentity> usbIdentity(const QString& device);
};

} // namespace ardenza::cli
