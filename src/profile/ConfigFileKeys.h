#pragma once

#include "RegisterCatalogue.h"

#include <QString>

#include <array>

namespace ardenza {

// One key of a configuration file: where it lives and which panel it holds.
struct ConfigFileKey {
    QString section;
    QString key;
    int panel;
};

// The thirteen keys in the order in which Save writes and Load reads them:
// numeric panels in "VALUES", option panels in "OPTIONS", lists in
// "DROPDOWN", each section by ascending register address. Key names are
// "para_" and the address in two upper-case hexadecimal digits.
const std::array<ConfigFileKey, PanelCount>& configFileKeys();

} // namespace ardenza
