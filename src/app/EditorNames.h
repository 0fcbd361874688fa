#pragma once

#include "registers/Catalogue.h"

#include <array>

namespace ardenza::app {

// The object names of each register's editor: numeric fields are "Text_<panel>",
// option buttons "<set>_<button>", and a list is named by itself.
inline constexpr std::array<const char*, registers::RegisterCount> editorNames{
    "Text",    "Text",    "Text",    "Text",      "Text",     "Option1",   "Option2",
    "Option3", "Option4", "Option5", "CMB_POWER", "CMB_MODE", "CMB_MBAUD",
};

inline const char* editorName(int panel)
{
    return editorNames.at(static_cast<std::size_t>(panel));
}

} // namespace ardenza::app
