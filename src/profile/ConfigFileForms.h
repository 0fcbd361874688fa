#pragma once

#include "PanelEditors.h"
#include "RegisterCatalogue.h"

#include <QString>

#include <optional>

// The value forms of a configuration file, shared by Save, Load and
// everything else that must read or write a profile exactly as they do.
namespace ardenza {

// What Save writes for a panel: a numeric field's text unchanged, an option
// panel's button index, a list's position (-1 for none).
QString savedValueText(const PanelEditors& editors, int panel);

// The option button or list position (-1: none) that Load selects for a
// value; nothing when Load leaves the editor as it is: not an optional minus
// sign and decimal digits, or naming no button or position of the panel.
std::optional<int> loadedSelection(const PanelEntry& entry, const QString& value);

} // namespace ardenza
