/*
 * Maps port statuses to their printed names and exit codes, open failure causes to statuses, and
 * register results to names, each through a constant table searched in order. mostSevereOf folds
 * the exit codes of many reports into one. isOpeningFailure reads the causes table backwards to
 * tell which statuses come from opening a port.
 */
#include "cli/PortReport.h"

#include <algorithm>
#include <array>

namespace ardenza::cli {
namespace {

struct StatusEntry {
    PortStatus status;
    const char* name;
    ExitCode exitCode;
};

// Several statuses share an exit code: NotPresent, NoReply and SpeedUnreachable all give
// Unavailable, and DeviceFailed, Refused, OpenFailed and RecordNotStored all give DeviceFailed.
constexpr std::array<StatusEntry, 12> statuses{{
    {PortStatus::Ok, "ok", ExitCode::Success},
    {PortStatus::Differs, "differs", ExitCode::Differs},
    {PortStatus::NotPresent, "not-present", ExitCode::Unavailable},
    {PortStatus::NoReply, "no-reply", ExitCode::Unavailable},
    {PortStatus::DeviceFailed, "device-failed", ExitCode::DeviceFailed},
    {PortStatus::Refused, "refused", ExitCode::DeviceFailed},
    {PortStatus::Busy, "busy", ExitCode::Busy},
    {PortStatus::PermissionDenied, "permission-denied", ExitCode::PermissionDenied},
    {PortStatus::OpenFailed, "open-failed", ExitCode::DeviceFailed},
    {PortStatus::Interrupted, "interrupted", ExitCode::Interrupted},
    {PortStatus::SpeedUnreachable, "speed-unreachable", ExitCode::Unavailable},
    {PortStatus::RecordNotStored, "record-not-stored", ExitCode::DeviceFailed},
}};

struct OpeningEntry {
    OpenFailureCause cause;
    PortStatus status;
};

// NoDevice and NotSerialDevice both become NotPresent, so the status no longer tells them apart.
constexpr std::array<OpeningEntry, 5> openings{{
    {OpenFailureCause::NoDevice, PortStatus::NotPresent},
    {OpenFailureCause::NotSerialDevice, PortStatus::NotPresent},
    {OpenFailureCause::PermissionDenied, PortStatus::PermissionDenied},
    {OpenFailureCause::InUse, PortStatus::Busy},
    {OpenFailureCause::Other, PortStatus::OpenFailed},
}};

struct ResultEntry {
    RegisterResult result;
    const char* name;
};

constexpr std::array<ResultEntry, 9> results{{
    {RegisterResult::NotReached, "not-reached"},
    {RegisterResult::Read, "read"},
    {RegisterResult::Same, "same"},
    {RegisterResult::Differs, "differs"},
    {RegisterResult::Written, "written"},
    {RegisterResult::WrittenUnverified, "written-unverified"},
    {RegisterResult::VerifyDiffers, "verify-differs"},
    {RegisterResult::Failed, "failed"},
    {RegisterResult::Abandoned, "abandoned"},
}};

// Searches the twelve entries in order; the reference points into the static table, so the name it
// carries stays valid for the program's life.
const StatusEntry& entryOf(PortStatus status)
{
    return *std::find_if(statuses.begin(), statuses.end(),
                         [status](const StatusEntry& e) { return e.status == status; });
}

} // namespace

QString statusName(PortStatus status)
{
    return QLatin1String(entryOf(status).name);
}

ExitCode exitCodeOf(PortStatus status)
{
    return entryOf(status).exitCode;
}

ExitCode mostSevereOf(const QList<PortReport>& reports)
{
    // Starts from Success, so an empty list of reports gives Success.
    ExitCode code = ExitCode::Success;
    for (const PortReport& report : reports)
        code = mostSevere(code, exitCodeOf(report.status));
    return code;
}

PortStatus portStatusOf(OpenFailureCause cause)
{
    return std::find_if(openings.begin(), openings.end(),
                        [cause](const OpeningEntry& e) { return e.cause == cause; })
        ->status;
}

bool isOpeningFailure(PortStatus status)
{
    // True for NotPresent, PermissionDenied, Busy and OpenFailed, the statuses some cause maps to;
    // NoReply, for one, is not an opening failure.
    return std::any_of(openings.begin(), openings.end(),
                       [status](const OpeningEntry& e) { return e.status == status; });
}

QString resultName(RegisterResult result)
{
    return QLatin1String(std::find_if(results.begin(), results.end(), [result](const ResultEntry& e) {
                             return e.result == result;
                         })->name);
}

} // namespace ardenza::cli
