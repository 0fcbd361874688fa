#pragma once

#include "registers/Catalogue.h"
#include "registers/PanelEditors.h"

#include <QString>

#include <optional>

// The value forms of a configuration file, shared by Save, Load and
// everything else that must read or write a profile exactly as they do.
namespace ardenza::registers {

// What Save writes for a register: a numeric field's text unchanged, an option
// register's button index, a list's position (-1 for none).
QString savedValueText(const PanelEditors& editors, int index);

// The option button or list position (-1: none) that Load selects for a
// value; nothing when Load leaves the editor as it is: not an optional minus
// sign and decimal digits, or naming no button or position of the register.
std::optional<int> loadedSelection(const CatalogueEntry& entry, const QString& value);

} // namespace ardenza::registers
