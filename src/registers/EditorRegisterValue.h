#pragma once

#include "registers/PanelEditors.h"

#include <QtGlobal>

#include <optional>

namespace ardenza::registers {

// The register value 0..255 that a register's editor stands for, as a Write
// sends it; nothing when the editor stands for none (a list without a
// selection, a field holding 300 or a text too large for any register).
std::optional<quint8> editorRegisterValue(const PanelEditors& editors, int index);

} // namespace ardenza::registers
