#include "station/PortReport.h"

#include "records/model/NamedValues.h"

#include <algorithm>
#include <array>

namespace ardenza::station {
namespace {

constexpr std::array<records::NamedValue<PortStatus>, 12> statuses{{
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

constexpr std::array<records::NamedValue<RegisterResult>, 9> results{{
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

} // namespace

QString statusName(PortStatus status)
{
    return records::nameIn(statuses, status);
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
    return records::nameIn(results, result);
}

} // namespace ardenza::station
