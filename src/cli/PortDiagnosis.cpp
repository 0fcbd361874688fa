/*
 * Runs one port through a fixed chain of checks and records each as a passed or failed
 * DiagnosisCheck in a single DiagnosisReport. examine resolves and stats the device first, adds an
 * adapter line that never fails, then checks permission and holders, and finally opens the link
 * and asks for a module. A check that fails sets the report's exit code and stops the chain, so
 * the report ends at the first failure. Every check in this file records itself through pass or
 * fail. text and json render a finished report for people and for scripts.
 */
#include "cli/PortDiagnosis.h"

#include "cli/PortExitCodes.h"
#include "cli/PortHolders.h"
#include "cli/PortListing.h"
#include "cli/PortResolver.h"
#include "link/LinkSession.h"
#include "link/SerialPortSurvey.h"
#include "registers/Catalogue.h"
#include "station/PortReport.h"
#include "station/SpeedSearch.h"
#include "wording/PortWords.h"

#include <QFileInfo>
#include <QJsonArray>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ardenza::cli {
namespace {

// Shared by the missing-device fix, which adds it only while brltty runs, and by the fix for a
// brltty process that holds the port.
const QString BrlttyFix = QStringLiteral(
    "brltty runs and takes some USB serial adapters (CH340/CH341, CP210x) for braille displays, so that no "
    "/dev/ttyUSB appears: sudo apt remove brltty, or sudo systemctl mask brltty-udev.service brltty.service");

// Records the failure and makes its code the report's exit code. It returns false so a check can
// end with return fail(...), which examine reads as "stop here". Because the chain stops at the
// first failure, one fail sets the exit code of the whole report.
bool fail(DiagnosisReport& report, ExitCode code, const QString& name, const QString& detail,
          const QString& fix)
{
    report.checks.append({name, false, detail, fix});
    report.exitCode = code;
    return false;
}

// A passing check carries an empty fix, which text leaves out and json still writes as an empty
// string.
void pass(DiagnosisReport& report, const QString& name, const QString& detail)
{
    report.checks.append({name, true, detail, {}});
}

// Joins every device that PortListing finds, e.g. "present: /dev/ttyUSB0, /dev/ttyS0". With no
// ports, the wording module's zero-count text stands instead. PortListing::ports also scans /proc
// for the holders of each port.
QString presentPorts()
{
    QStringList devices;
    for (const ListedPort& surveyed : PortListing::ports())
        devices.append(surveyed.port.device);
    return devices.isEmpty() ? wording::presentPortsText(0)
                             : QStringLiteral("present: ") + devices.join(QLatin1String(", "));
}

// The brltty hint is added only while a process named brltty runs, since that program can keep the
// adapter's tty from appearing.
QString missingDeviceFix()
{
    QString fix =
        QStringLiteral("plug the adapter in, or name one that is there (%1; ardenza-cli ports tells "
                       "them apart)")
            .arg(presentPorts());
    if (isProgramRunning(QStringLiteral("brltty")))
        fix += QStringLiteral("; ") + BrlttyFix;
    return fix;
}

// Holders are matched by their exact comm name. Any other blocking holder gets the generic advice,
// which names it and its pid.
QString holderFix(const PortHolder& holder)
{
    if (holder.program == QLatin1String("ModemManager"))
        return QStringLiteral(
            "ModemManager probes serial ports for modems: sudo systemctl stop ModemManager, or "
            "keep it off this adapter with a udev rule setting ENV{ID_MM_DEVICE_IGNORE}=\"1\"");
    if (holder.program == QLatin1String("brltty"))
        return BrlttyFix;
    return QStringLiteral("end %1 (pid %2), or wait until it lets go").arg(holder.program).arg(holder.pid);
}

// Checks membership as the group database records it: the user's primary group is this group, or
// the user's name is in its member list. It says nothing about the groups the running session
// actually has.
bool inGroupFile(const group* entry, const passwd* user)
{
    if (user->pw_gid == entry->gr_gid)
        return true;
    for (char** member = entry->gr_mem; *member; ++member)
        if (qstrcmp(*member, user->pw_name) == 0)
            return true;
    return false;
}

// The first getgroups call with 0 only returns the count, and the second fills the list. The
// resize keeps only as many entries as were filled. The effective gid is tested separately because
// the supplementary list need not include it.
bool inSession(gid_t gid)
{
    QList<gid_t> groups(::getgroups(0, nullptr));
    groups.resize(::getgroups(int(groups.size()), groups.data()));
    return getegid() == gid || groups.contains(gid);
}

} // namespace

PortDiagnosis::PortDiagnosis(qint32 lineSpeed, bool autoSpeed, int timeoutMs)
    : lineSpeed_(lineSpeed), autoSpeed_(autoSpeed), timeoutMs_(timeoutMs)
{
}

// The order matters. Without a resolved character device no other check means anything.
// describeAdapter only informs and never stops the chain. Permission and holders come before
// opening so that a failure is reported by the check that names its cause and fix.
DiagnosisReport PortDiagnosis::examine(const QString& port) const
{
    DiagnosisReport report{.port = port};
    if (!checkDevice(report))
        return report;
    describeAdapter(report);
    if (checkPermission(report) && checkHolders(report))
        checkOpeningAndModule(report);
    return report;
}

// Adds a passing "adapter" line only when the device's tty folder exists and link classes its kind
// as an adapter. Any other device gets no adapter line at all.
void PortDiagnosis::describeAdapter(DiagnosisReport& report) const
{
    // The tty of the device's own name, as the link lowers its timer.
    const QString tty = link::ttyFolderOf(report.device);
    if (!QFileInfo::exists(tty) || !link::isAdapter(link::ttyKind(tty)))
        return;
    const link::AdapterTiming timing = link::adapterTiming(tty);
    QString detail = timing.driver.isEmpty() ? QStringLiteral("no driver is named")
                                             : QStringLiteral("driver %1").arg(timing.driver);
    // latencyTimerMs is optional. When it is absent there is no timer. At 1 ms or less, replies
    // arrive promptly. Above that, e.g. at 16, the text explains that each reply may wait up to 16
    // ms and that openings lower the timer to 1 ms.
    if (!timing.latencyTimerMs)
        detail += QStringLiteral(", no latency timer: replies reach the PC as they come");
    else if (*timing.latencyTimerMs <= 1)
        detail += QStringLiteral(", latency timer %1 ms: replies reach the PC within a millisecond")
                      .arg(*timing.latencyTimerMs);
    else
        detail +=
            QStringLiteral(", latency timer %1 ms: the adapter holds each reply up to %1 ms before the PC "
                           "sees it; ardenza-cli and the window lower it to 1 ms at each opening "
                           "(ASYNC_LOW_LATENCY), and it stays low until the adapter is unplugged")
                .arg(*timing.latencyTimerMs);
    pass(report, QStringLiteral("adapter"), detail);
}

bool PortDiagnosis::checkDevice(DiagnosisReport& report) const
{
    // report.device is set before the failure test so that text and json can show whatever the
    // resolver made of the name, even when it failed.
    const ResolvedPort resolved = PortResolver().resolve(report.port);
    report.device = resolved.device;
    if (resolved.failure != ExitCode::Success)
        return fail(report, resolved.failure, QStringLiteral("device"), resolved.problem, missingDeviceFix());
    struct stat status {};
    // A path that cannot be stat'ed and one that is not a character device both count as
    // NotPresent. Only the first one suggests plugging the adapter in.
    if (::stat(QFile::encodeName(resolved.device).constData(), &status) != 0)
        return fail(report, exitCodeOf(station::PortStatus::NotPresent), QStringLiteral("device"),
                    QStringLiteral("%1 does not exist").arg(resolved.device), missingDeviceFix());
    if (!S_ISCHR(status.st_mode))
        return fail(report, exitCodeOf(station::PortStatus::NotPresent), QStringLiteral("device"),
                    QStringLiteral("%1 is not a character device, so no serial port").arg(resolved.device),
                    QStringLiteral("name the serial device itself (%1)").arg(presentPorts()));
    QString detail = QStringLiteral("%1 is there").arg(resolved.device);
    // USB details appear only when the resolver found them, and an empty serial number shows as
    // "none".
    if (resolved.usb)
        detail += QStringLiteral(": %1, USB %2:%3, serial number %4")
                      .arg(resolved.usb->description, resolved.usb->vendorId, resolved.usb->productId,
                           resolved.usb->serialNumber.isEmpty() ? QStringLiteral("none")
                                                                : resolved.usb->serialNumber);
    pass(report, QStringLiteral("device"), detail);
    return true;
}

bool PortDiagnosis::checkPermission(DiagnosisReport& report) const
{
    const QByteArray path = QFile::encodeName(report.device);
    // When access grants both read and write, the check passes. Otherwise the owning group and the
    // user are looked up for the message, falling back to the numeric gid or uid when a lookup
    // returns nothing.
    if (::access(path.constData(), R_OK | W_OK) == 0) {
        pass(report, QStringLiteral("permission"), QStringLiteral("this user may read and write it"));
        return true;
    }
    struct stat status {};
    ::stat(path.constData(), &status);
    const group* owningGroup = ::getgrgid(status.st_gid);
    const passwd* user = ::getpwuid(::geteuid());
    const QString groupName =
        owningGroup ? QString::fromLocal8Bit(owningGroup->gr_name) : QString::number(status.st_gid);
    const QString userName = user ? QString::fromLocal8Bit(user->pw_name) : QString::number(::geteuid());
    // The mode is printed as four octal digits, e.g. crw-rw---- gives st_mode & 0777 = 0660, shown
    // as "0660".
    const QString detail = QStringLiteral("%1 belongs to group %2 (mode %3) and %4 may not read and write it")
                               .arg(report.device, groupName)
                               .arg(status.st_mode & 0777, 4, 8, QLatin1Char('0'))
                               .arg(userName);
    QString fix;
    // Exactly one of three fixes is picked, tested in this order. First, when the group bits are
    // neither rw- nor rwx (e.g. mode 0600, group bits 0), the group itself lacks access, so
    // joining it would not help. Second, when the database lists the user in the group but this
    // session lacks it, the fix is to log in again. Otherwise the fix is to add the user to the
    // group.
    if ((status.st_mode & S_IRWXG) != (S_IRGRP | S_IWGRP) && (status.st_mode & S_IRWXG) != S_IRWXG)
        fix = QStringLiteral(
            "the group may not use it either: a udev rule with GROUP=\"dialout\", MODE=\"0660\" for "
            "this adapter gives it to the dialout group");
    else if (owningGroup && user && inGroupFile(owningGroup, user) && !inSession(status.st_gid))
        fix = QStringLiteral(
                  "%1 is in group %2, but this session started before that: log out and in again (or "
                  "run newgrp %2)")
                  .arg(userName, groupName);
    else
        fix = QStringLiteral("sudo usermod -aG %1 %2, then log out and in again").arg(groupName, userName);
    return fail(report, exitCodeOf(station::PortStatus::PermissionDenied), QStringLiteral("permission"),
                detail, fix);
}

bool PortDiagnosis::checkHolders(DiagnosisReport& report) const
{
    // Every holder shows in the detail, but only blocking ones make the check fail and each
    // contribute a fix.
    const QList<PortHolder> holders = portHolders(report.device);
    const QString details = holdersText(holders);
    QStringList fixes;
    for (const PortHolder& holder : holders)
        if (holder.blocking)
            fixes.append(holderFix(holder));
    if (fixes.isEmpty()) {
        pass(report, QStringLiteral("holders"),
             details.isEmpty() ? QStringLiteral("no other program holds it")
                               : QStringLiteral("no other program keeps it (%1)").arg(details));
        return true;
    }
    // Several ModemManager or brltty processes would give the same fix text, so it is listed once.
    // Generic fixes name their pid and so stay distinct.
    fixes.removeDuplicates();
    return fail(report, exitCodeOf(station::PortStatus::Busy), QStringLiteral("holders"), details,
                fixes.join(QLatin1String("; ")));
}

void PortDiagnosis::checkOpeningAndModule(DiagnosisReport& report) const
{
    // The reply time limit set here also bounds the module probe and the speed search below on
    // this session.
    const link::SessionOpening opening =
        link::openSession({report.device, lineSpeed_}, {.replyTimeLimitMs = timeoutMs_});
    if (!opening.session) {
        // The opening's failure cause is mapped to a PortStatus and then to an exit code. The
        // system's own error text is given as the fix.
        fail(report, exitCodeOf(station::portStatusOf(opening.failure.cause)), QStringLiteral("opening"),
             wording::openFailureReason(opening.failure),
             QStringLiteral("the system said: %1").arg(opening.failure.systemText));
        return;
    }
    pass(report, QStringLiteral("opening"), QStringLiteral("opens at %1 baud, 8N1").arg(lineSpeed_));
    link::LinkSession& session = *opening.session;
    // findModuleSpeed takes a stop flag. A const false one means the search here is never
    // interrupted.
    const std::atomic<bool> noStop = false;
    // With autoSpeed, any speed a module answers at passes, and the single probe at lineSpeed_ is
    // skipped.
    if (autoSpeed_) {
        const station::SpeedSearch search = station::findModuleSpeed(session, lineSpeed_, noStop);
        if (search.found)
            pass(report, QStringLiteral("module"),
                 QStringLiteral("a module answers at %1 baud (-b auto finds it)").arg(*search.found));
        else
            fail(report, exitCodeOf(station::PortStatus::NoReply), QStringLiteral("module"),
                 speedSearchFailure(search),
                 QStringLiteral("check the wiring (TX to RX, RX to TX, ground) and the module's power"));
        return;
    }
    // Reads the catalogue's probe register at the configured speed. An acknowledged reply is
    // enough to pass.
    const link::TransactionResult result =
        session.readRegister(registers::registerEntry(registers::ProbeRegister).address);
    if (result.acknowledged()) {
        pass(report, QStringLiteral("module"), QStringLiteral("a module answers at %1 baud").arg(lineSpeed_));
        return;
    }
    // Shows what came back as spaced uppercase hex, e.g. "got 0A FF", or says that nothing came
    // back.
    const QString detail =
        QStringLiteral("no module answers at %1 baud within %2 ms (%3)")
            .arg(lineSpeed_)
            .arg(timeoutMs_)
            .arg(result.reply.isEmpty()
                     ? QStringLiteral("nothing came back")
                     : QStringLiteral("got ") + QString::fromLatin1(result.reply.toHex(' ').toUpper()));
    // The module's own Data Rate may be another speed: the others tell.
    const station::SpeedSearch search = station::findModuleSpeed(session, lineSpeed_, noStop);
    // Even when another speed answers, the check still fails as NoReply, because the configured
    // speed did not work. The fix then points at the speed that did.
    if (search.found) {
        fail(report, exitCodeOf(station::PortStatus::NoReply), QStringLiteral("module"), detail,
             station::otherSpeedHint(*search.found));
        return;
    }
    fail(report, exitCodeOf(station::PortStatus::NoReply), QStringLiteral("module"),
         detail + QStringLiteral("; ") + speedSearchFailure(search),
         QStringLiteral("check the wiring (TX to RX, RX to TX, ground) and the module's power"));
}

QString PortDiagnosis::text(const DiagnosisReport& report)
{
    // The device is shown in parentheses only when it is known and differs from the name given,
    // e.g. "== /dev/serial/by-id/x (/dev/ttyUSB0)".
    QString text = QStringLiteral("== %1%2\n")
                       .arg(report.port, report.device.isEmpty() || report.device == report.port
                                             ? QString()
                                             : QStringLiteral(" (%1)").arg(report.device));
    for (const DiagnosisCheck& check : report.checks) {
        // "ok" is padded to the width of "PROBLEM" so that check names line up. A failed check
        // gets a "fix" line beneath it.
        text += QStringLiteral("  %1 %2: %3\n")
                    .arg(check.passed ? QStringLiteral("ok     ") : QStringLiteral("PROBLEM"), check.name,
                         check.detail);
        if (!check.passed)
            text += QStringLiteral("  fix     %1\n").arg(check.fix);
    }
    return text;
}

QJsonObject PortDiagnosis::json(const DiagnosisReport& report)
{
    QJsonArray checks;
    for (const DiagnosisCheck& check : report.checks)
        checks.append(QJsonObject{{QStringLiteral("check"), check.name},
                                  {QStringLiteral("passed"), check.passed},
                                  {QStringLiteral("detail"), check.detail},
                                  {QStringLiteral("fix"), check.fix}});
    // exit_code is the ExitCode enum's integer value, so it matches the code the process exits
    // with for this report.
    return QJsonObject{{QStringLiteral("port"), report.port},
                       {QStringLiteral("device"), report.device},
                       {QStringLiteral("exit_code"), int(report.exitCode)},
                       {QStringLiteral("checks"), checks}};
}

} // namespace ardenza::cli
