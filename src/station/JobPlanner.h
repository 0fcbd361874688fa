#pragma once

#include "profile/ProfileReader.h"
#include "registers/Catalogue.h"
#include "registers/LineDefaults.h"

#include <QList>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <optional>
#include <variant>

// What to do with every module, from what was asked and the profile: the
// same plan runs on each port.
namespace ardenza::station {

enum class JobKind {
    Read,  // read, get
    Set,   // write, read back, compare
    Apply, // read, write what differs (or all), read back, compare
    Diff,  // read and compare
};

struct JobPlan {
    JobKind kind = JobKind::Read;
    QList<int> registers; // by index, in the order they are worked on
    std::array<std::optional<quint8>, registers::RegisterCount> expected{};
    bool writeAll = false;
    bool verify = true;
    int retries = registers::DefaultRetries; // repeats of a transaction without a good reply
};

struct PlannedJob {
    JobPlan plan;
    std::optional<profile::Profile> profile; // apply, diff
};

// What was asked of every module, as names and texts still to be checked.
struct JobOrder {
    JobKind kind = JobKind::Read;
    QStringList registers;   // Read: by name, in this order; none: every register
    QStringList assignments; // Set, and Apply or Diff on top of the profile: "REG=VALUE"
    QString profilePath;     // Apply, Diff
    bool writeAll = false;
    bool verify = true;
    int retries = registers::DefaultRetries;
};

enum class PlanFailure {
    BadRequest,        // a register name unknown or repeated, an assignment without '='
    BadValue,          // a value out of its register's range, in an assignment or the profile
    ProfileUnreadable, // missing, unreadable, or no profile at all
};

struct PlanProblem {
    PlanFailure failure = PlanFailure::BadRequest;
    QStringList messages; // each a line for the user
};

template <typename T> using Planned = std::variant<T, PlanProblem>;

// Checks the registers, values and profile that the order names.
Planned<PlannedJob> planJob(const JobOrder& order);

} // namespace ardenza::station
