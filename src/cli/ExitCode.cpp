/*
 * Ranks exit codes by severity and keeps a text for each code. mostSevere lets a command fold the
 * codes of several ports or modules into one, as doctor does when it starts from Success and folds
 * in each port's code. exitCodeMeanings builds its list once and hands out the same one on every
 * call.
 */
#include "cli/ExitCode.h"

#include <algorithm>
#include <array>

namespace ardenza::cli {

// A code's rank is its position in exitCodesBySeverity, and the code further along that list wins.
// A code missing from the list ranks past all of them, and on a tie a is kept.
ExitCode mostSevere(ExitCode a, ExitCode b)
{
    const auto rank = [](ExitCode code) {
        return std::find(exitCodesBySeverity.begin(), exitCodesBySeverity.end(), code);
    };
    // E.g. mostSevere(Success, X) is X whenever X stands at or after Success in the list, so
    // folding from Success never lowers the result.
    return rank(a) >= rank(b) ? a : b;
}

const QList<ExitCodeMeaning>& exitCodeMeanings()
{
    // Built on the first call and kept for the program's life; entries with two texts give a short
    // one and a longer one with the details.
    static const QList<ExitCodeMeaning> meanings{
        {ExitCode::Success, QStringLiteral("all well")},
        {ExitCode::Differs,
         QStringLiteral("a module differs from the profile, or a read-back after a write differs")},
        {ExitCode::Usage, QStringLiteral("bad usage"),
         QStringLiteral("bad usage (an unknown option, register or port form, no `-p`, a port that can name "
                        "none such as `-p \"\"`, a port given twice, `usb:VID:PID` that several adapters "
                        "match, `--unit` with several ports, a unit id or name that is refused, a TIME that "
                        "is none, a records URL that is none)")},
        {ExitCode::BadData, QStringLiteral("a bad profile or value")},
        {ExitCode::NoInput,
         QStringLiteral("the profile cannot be read, no record has the id asked for, or the records store to "
                        "read does not exist"),
         QStringLiteral(
             "the profile cannot be read (missing, not a regular file, unreadable, over 4 MiB), no "
             "record has the id that `records show` names (or begins with it) or one of those "
             "`records void` names (none is voided then), or the SQLite records store that "
             "`records`, `records show` or `records summary` would read does not exist (nothing "
             "is made there)")},
        {ExitCode::Unavailable,
         QStringLiteral("no reply, or the port is not present; or the records store cannot be reached, "
                        "or the board cannot listen on its address"),
         QStringLiteral("no reply, or the port is not present; or the records store cannot be reached "
                        "(`records`), or the board cannot listen on its address")},
        {ExitCode::DeviceFailed,
         QStringLiteral("the device failed during the job (it vanished, refused or cut short a reply), an "
                        "output file could not be written, or a module's record was not stored (not even "
                        "in the spool)"),
         QStringLiteral("the device failed during the job: it vanished, stopped answering after it had "
                        "answered, refused (15) or cut short its reply; also an output file that cannot be "
                        "written, and a module whose record went neither into the store nor into the "
                        "spool")},
        {ExitCode::Busy, QStringLiteral("the port is busy (another program holds it)"),
         QStringLiteral("the port is busy (another program holds its lock)")},
        {ExitCode::PermissionDenied, QStringLiteral("permission denied")},
        {ExitCode::StoreRefused,
         QStringLiteral("the records store is refused, and left as it is: the file is not a database, its "
                        "schema is one this program may not write (when it is raised so during a run, the "
                        "run's records wait in the spool), or the server refuses the login (no such "
                        "database or role, a wrong or missing password)"),
         QStringLiteral("the records store is refused and left as it is: the file is not a database, its "
                        "schema is one this program may not write (also when it is raised so during a run: "
                        "the run's records wait in the spool), or the PostgreSQL server refuses the login "
                        "(no such database or role, a wrong or missing password) (sysexits' `EX_CONFIG`: "
                        "`--records` or `ARDENZA_RECORDS` names a store this program must not or cannot "
                        "write)")},
        {ExitCode::Interrupted, QStringLiteral("interrupted (SIGINT or SIGTERM)")},
    };
    // Returns a reference to the static list, so all callers share one copy.
    return meanings;
}

} // namespace ardenza::cli
