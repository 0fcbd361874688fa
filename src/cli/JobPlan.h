#pragma once

#include "registers/Catalogue.h"
#include "registers/LineDefaults.h"

#include <QList>
#include <QtGlobal>

#include <array>
#include <optional>

// What to do with every module: the same plan runs on each port.
namespace ardenza::cli {

enum class JobKind {
    Read,  // read, get
    Set,   // write, read back, compare
    Apply, // read, write what differs (or all), read back, compare
    Diff,  // read and compare
};

struct JobPlan {
    JobKind kind = JobKind::Read;
    QList<int> panels; // in the order they are worked on
    std::array<std::optional<quint8>, RegisterCount> expected{};
    bool writeAll = false;
    bool verify = true;
    int retries = DefaultRetries; // repeats of a transaction without a good reply
};

} // namespace ardenza::cli
