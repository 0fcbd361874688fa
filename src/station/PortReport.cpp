/*
 * Tables that turn port statuses and register results into the names used by the tables and the
 * JSON, and that map each cause of a failed opening to a port status. The four functions only look
 * things up in these tables.
 */
#include "station/PortReport.h"

#include "records/model/NamedValues.h"

#include <algorithm>
#include <array>

namespace ardenza::station {
namespace {

// Holds one entry per PortStatus, twelve in all; statusName takes a status's name from here
// through records::nameIn.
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
    link::OpenFailureCause cause;
    PortStatus status;
};

// Both a missing device and a non-serial one give NotPresent. The statuses found here (NotPresent,
// PermissionDenied, Busy, OpenFailed) are the ones isOpeningFailure accepts.
constexpr std::array<OpeningEntry, 5> openings{{
    {link::OpenFailureCause::NoDevice, PortStatus::NotPresent},
    {link::OpenFailureCause::NotSerialDevice, PortStatus::NotPresent},
    {link::OpenFailureCause::PermissionDenied, PortStatus::PermissionDenied},
    {link::OpenFailureCause::InUse, PortStatus::Busy},
    {link::OpenFailureCause::Other, PortStatus::OpenFailed},
}};

// Holds one entry per RegisterResult, nine in all, read by resultName.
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

PortStatus portStatusOf(link::OpenFailureCause cause)
{
    // The first entry with the cause gives its status.
    return std::find_if(openings.begin(), openings.end(),
                        [cause](const OpeningEntry& e) { return e.cause == cause; })
        ->status;
}

bool isOpeningFailure(PortStatus status)
{
    // Only the status column is looked at, so any status that some cause maps to counts.
    return std::any_of(openings.begin(), openings.end(),
                       [status](const OpeningEntry& e) { return e.status == status; });
}

QString resultName(RegisterResult result)
{
    return records::nameIn(results, result);
}

} // namespace ardenza::station
