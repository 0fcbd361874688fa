#pragma once

#include "registers/ProfileKeys.h"
#include "support/FakePanelEditors.h"

// Editor states numbered by generation, so that a file tells which Save
// wrote each of its keys.
namespace ardenza::testing {

inline QString generationValue(int panel, int generation)
{
    return QString::number(
        registers::registerEntry(panel).kind == registers::EditorKind::Numeric ? generation : generation % 2);
}

inline void showGeneration(FakePanelEditors& editors, int generation)
{
    for (int panel = 0; panel < registers::RegisterCount; ++panel) {
        const int value = generationValue(panel, generation).toInt();
        if (registers::registerEntry(panel).kind == registers::EditorKind::Numeric)
            editors.fields[panel] = QString::number(value);
        else
            editors.selections[panel] = value;
    }
}

} // namespace ardenza::testing
