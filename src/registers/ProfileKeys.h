#pragma once

#include "registers/Catalogue.h"

#include <QString>

#include <array>

namespace ardenza::registers {

// One key of a configuration file: where it lives and which register it holds.
struct ProfileKey {
    QString section;
    QString key;
    int registerIndex;
};

// The thirteen keys in the order in which Save writes and Load reads them:
// numeric indices in "VALUES", option indices in "OPTIONS", lists in
// "DROPDOWN", each section by ascending register address. Key names are
// "para_" and the address in two upper-case hexadecimal digits.
const std::array<ProfileKey, RegisterCount>& profileKeys();

} // namespace ardenza::registers
