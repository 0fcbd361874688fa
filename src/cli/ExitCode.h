#pragma once

#include <QList>
#include <QString>

// What ardenza-cli's exit status says; the values follow sysexits.h.
namespace ardenza::cli {

enum class ExitCode {
    Success = 0,
    Differs = 1,       // a module differs from the profile, or a read-back after a write differs
    Usage = 64,        // bad usage
    BadData = 65,      // a bad profile or value
    NoInput = 66,      // the profile cannot be read
    Unavailable = 69,  // no reply, or the port is not present
    DeviceFailed = 74, // the device failed during the job
    Busy = 75,         // the port is busy
    PermissionDenied = 77,
    Interrupted = 130,
};

// The code that wins when several ports end differently: interrupted, then
// 77 > 75 > 74 > 69 > 1 > 0 (the usage and profile codes end a run before
// any port is opened, and rank above the port codes).
ExitCode mostSevere(ExitCode a, ExitCode b);

struct ExitCodeMeaning {
    ExitCode code;
    QString meaning;
};

// Every code with its meaning, for --help and the manual page.
const QList<ExitCodeMeaning>& exitCodeMeanings();

} // namespace ardenza::cli
