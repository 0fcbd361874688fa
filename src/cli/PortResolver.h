#pragma once

#include "cli/ExitCode.h"
#include "link/ComPortNames.h"
#include "link/SerialPortSurvey.h"
#include "station/PortReport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a -p PORT names: a device path, COM<n> as the window maps it, a
// /dev/serial/by-id or by-path name, or usb:VID:PID[:SERIAL]. A name is
// taken only when it names one port exactly: no prefix, fragment or other
// letter case stands for a port, and a text that can name no port (empty,
// blank, blanks around it, what "COM$N" gives with N unset) is bad usage.
namespace ardenza::cli {

struct ResolvedPort {
    QString device; // the device itself, links resolved; empty when the name names none
    std::optional<station::UsbIdentity> usb;
    ExitCode failure = ExitCode::Success; // Usage when it can name no port or names several, Unavailable when
                                          // nothing matches
    QString problem;
};

class PortResolver {
public:
    // The machine's own folders and environment, or a test's.
    explicit PortResolver(link::SurveyFolders folders = {},
                          link::EnvironmentLookup environment = link::processEnvironment);

    ResolvedPort resolve(const QString& given) const;
    // Every -p in order, as reports to be filled in: a port that names no
    // device already carries its status. Bad usage in any of them, two
    // names for one device among them, fails them all.
    Outcome<QList<station::PortReport>> resolveAll(const QStringList& given, qint32 lineSpeed) const;

private:
    const QList<link::SerialPortDescription>& presentPorts() const;
    ResolvedPort found(const QString& path) const;
    ResolvedPort byUsbIdentity(const QString& given) const;
    ResolvedPort byComNumber(const QString& given, int number) const;
    ResolvedPort byName(const QString& given) const;
    // What the system knows of a USB adapter behind the device; nothing for others.
    std::optional<station::UsbIdentity> usbIdentity(const QString& device) const;

    link::SurveyFolders folders_;
    link::EnvironmentLookup environment_;
    mutable std::optional<QList<link::SerialPortDescription>> present_; // surveyed once, when first needed
};

} // namespace ardenza::cli
