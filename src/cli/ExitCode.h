#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

// What ardenza-cli's exit status says; the values follow sysexits.h.
namespace ardenza::cli {
Q_NAMESPACE

enum class ExitCode {
    Success = 0,
    Differs = 1,       // a module differs from the profile, or a read-back after a write differs
    Usage = 64,        // bad usage
    BadData = 65,      // a bad profile or value
    NoInput = 66,      // the profile cannot be read, no record has the id, or no store to read
    Unavailable = 69,  // no reply, or the port is not present, or the records store cannot be reached
    DeviceFailed = 74, // the device failed during the job, or its record could not be kept anywhere
    Busy = 75,         // the port is busy
    PermissionDenied = 77,
    StoreRefused =
        78, // the records store cannot be ours: not a database, a schema we may not write, a login refused
    Interrupted = 130,
};
Q_ENUM_NS(ExitCode)

// From the mildest to the most severe: first the codes a port can end with,
// then those that end a run before any port is opened, then an interrupt.
inline constexpr std::array<ExitCode, 11> exitCodesBySeverity{
    ExitCode::Success,      ExitCode::Differs,    ExitCode::Unavailable,
    ExitCode::DeviceFailed, ExitCode::Busy,       ExitCode::PermissionDenied,
    ExitCode::BadData,      ExitCode::NoInput,    ExitCode::StoreRefused,
    ExitCode::Usage,        ExitCode::Interrupted};
inline constexpr std::size_t PortExitCodeCount = 6;

// The code that wins when several ports end differently.
ExitCode mostSevere(ExitCode a, ExitCode b);

// A value, or the exit code of a failure that has been reported already.
template <typename T> class Outcome {
public:
    Outcome(T value) : value_(std::move(value)) {}
    Outcome(ExitCode failure) : failure_(failure) {}

    explicit operator bool() const { return value_.has_value(); }
    const T& operator*() const { return *value_; }
    T& operator*() { return *value_; }
    const T* operator->() const { return &*value_; }
    ExitCode failure() const { return failure_; }

private:
    std::optional<T> value_;
    ExitCode failure_ = ExitCode::Success;
};

struct ExitCodeMeaning {
    ExitCode code;
    QString meaning;
    // What the command line's reference page says instead, where it says more.
    QString reference = {};
};

// Every code with its meaning, for --help, the manual page and the reference page.
const QList<ExitCodeMeaning>& exitCodeMeanings();

} // namespace ardenza::cli
