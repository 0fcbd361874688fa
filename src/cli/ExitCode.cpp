#include "cli/ExitCode.h"

#include <algorithm>
#include <array>

namespace ardenza::cli {

ExitCode mostSevere(ExitCode a, ExitCode b)
{
    const auto rank = [](ExitCode code) {
        return std::find(exitCodesBySeverity.begin(), exitCodesBySeverity.end(), code);
    };
    return rank(a) >= rank(b) ? a : b;
}

const QList<ExitCodeMeaning>& exitCodeMeanings()
{
    static const QList<ExitCodeMeaning> meanings{
        {ExitCode::Success, QStringLiteral("all well")},
        {ExitCode::Differs,
         QStringLiteral("a module differs from the profile, or a read-back after a write differs")},
        {ExitCode::Usage, QStringLiteral("bad usage")},
        {ExitCode::BadData, QStringLiteral("a bad profile or value")},
        {ExitCode::NoInput,
         QStringLiteral("the profile cannot be read, no record has the id asked for, or the records store to "
                        "read does not exist")},
        {ExitCode::Unavailable,
         QStringLiteral("no reply, or the port is not present; or the records store cannot be reached, "
                        "or the board cannot listen on its address")},
        {ExitCode::DeviceFailed,
         QStringLiteral("the device failed during the job (it vanished, refused or cut short a reply), an "
                        "output file could not be written, or a module's record was not stored (not even "
                        "in the spool)")},
        {ExitCode::Busy, QStringLiteral("the port is busy (another program holds it)")},
        {ExitCode::PermissionDenied, QStringLiteral("permission denied")},
        {ExitCode::StoreRefused,
         QStringLiteral("the records store is refused, and left as it is: the file is not a database, its "
                        "schema is one this program may not write (when it is raised so during a run, the "
                        "run's records wait in the spool), or the server refuses the login (no such "
                        "database or role, a wrong or missing password)")},
        {ExitCode::Interrupted, QStringLiteral("interrupted (SIGINT or SIGTERM)")},
    };
    return meanings;
}

} // namespace ardenza::cli
