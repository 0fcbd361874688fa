#include "station/PortReport.h"

#include <algorithm>
#include <array>

namespace ardenza::station {
namespace {

struct StatusEntry {
    PortStatus status;
    const char* name;
};

constexpr std::array<StatusEntry, 12> statuses{{
    {PortStatus::Ok, "ok"},
    {PortStatus::Differs, "differs"},
    {PortStatus::NotPresent, "not-present"},
    {PortStatus::NoReply, "no-reply"},
    {PortStatus::DeviceFailed, "device-failed"},
    {PortStatus::Refused, "refused"},
    {PortStatus::Busy, "busy"},
    {PortStatus::PermissionDenied, "permission-denied"},
    {PortStatus::OpenFailed, "open-failed"},
    {PortStatus::Interrupted, "interrupted"},
    {PortStatus::SpeedUnreachable, "speed-unreachable"},
    {PortStatus::RecordNotStored, "record-not-stored"},
}};

struct OpeningEntry {
    OpenFailureCause cause;
    PortStatus status;
};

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

PortStatus portStatusOf(OpenFailureCause cause)
{
    return std::find_if(openings.begin(), openings.end(),
                        [cause](const OpeningEntry& e) { return e.cause == cause; })
        ->status;
}

bool isOpeningFailure(PortStatus status)
{
    return std::any_of(openings.begin(), openings.end(),
                       [status](const OpeningEntry& e) { return e.status == status; });
}

QString resultName(RegisterResult result)
{
    return QLatin1String(std::find_if(results.begin(), results.end(), [result](const ResultEntry& e) {
                             return e.result == result;
                         })->name);
}

} // namespace ardenza::station
