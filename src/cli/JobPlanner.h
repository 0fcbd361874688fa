#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "profile/ProfileReader.h"
#include "registers/Catalogue.h"
#include "registers/LineDefaults.h"

#include <QList>
#include <QtGlobal>

#include <array>
#include <optional>

// What to do with every module, from the command line and the profile: the
// same plan runs on each port.
namespace ardenza::cli {

enum class JobKind {
    Read,  // read, get
    Set,   // write, read back, compare
    Apply, // read, write what differs (or all), read back, compare
    Diff,  // read and compare
};

struct JobPlan {
    JobKind kind = JobKind::Read;
    QList<int> registers; // by index, in the order they are worked on
    std::array<std::optional<quint8>, RegisterCount> expected{};
    bool writeAll = false;
    bool verify = true;
    int retries = DefaultRetries; // repeats of a transaction without a good reply
};

struct PlannedJob {
    JobPlan plan;
    std::optional<Profile> profile; // apply, diff
};

// Checks the registers, values and profile that the request names; every
// problem is reported on stderr.
Outcome<PlannedJob> planJob(const Request& request);

// apply --dry-run: the write frames of the plan, nothing opened.
ExitCode printDryRun(const Request& request, const PlannedJob& job);

} // namespace ardenza::cli
