/*
 * Maps each station::PortStatus to the process exit code, grouping several statuses under one
 * code. mostSevereOf folds a list of port reports into the worst of their codes using mostSevere.
 */
#include "cli/PortExitCodes.h"

namespace ardenza::cli {

ExitCode exitCodeOf(station::PortStatus status)
{
    using station::PortStatus;
    switch (status) {
    case PortStatus::Ok:
        return ExitCode::Success;
    case PortStatus::Differs:
        return ExitCode::Differs;
    case PortStatus::NotPresent:
    case PortStatus::NoReply:
    case PortStatus::SpeedUnreachable:
        return ExitCode::Unavailable;
    case PortStatus::DeviceFailed:
    case PortStatus::Refused:
    case PortStatus::OpenFailed:
    case PortStatus::RecordNotStored:
        return ExitCode::DeviceFailed;
    case PortStatus::Busy:
        return ExitCode::Busy;
    case PortStatus::PermissionDenied:
        return ExitCode::PermissionDenied;
    case PortStatus::Interrupted:
        return ExitCode::Interrupted;
    }
    // Reached only by a value outside the listed enumerators, e.g. one cast from an integer. Such
    // a value counts as a device failure.
    return ExitCode::DeviceFailed;
}

ExitCode mostSevereOf(const QList<station::PortReport>& reports)
{
    // Starting from Success, an empty list yields Success.
    ExitCode code = ExitCode::Success;
    for (const station::PortReport& report : reports)
        code = mostSevere(code, exitCodeOf(report.status));
    return code;
}

} // namespace ardenza::cli
