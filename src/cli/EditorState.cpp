/*
 * Loads a register value into a panel's editor state, choosing how by the kind of the panel's
 * editor.
 */
#include "EditorState.h"

#include <algorithm>

namespace ardenza::cli {

bool EditorState::setRegisterValue(int panel, quint8 value)
{
    const PanelEntry& entry = panelEntry(panel);
    switch (entry.kind) {
    case EditorKind::Numeric:
        setFieldText(panel, QString::number(value));
        return true;
    case EditorKind::Option:
        // An option editor selects by the value itself, so the value must be below the number of
        // captions.
        if (value >= entry.optionCaptions.size())
            return false;
        setSelectedIndex(panel, value);
        return true;
    case EditorKind::List: {
        // A list editor selects the first item whose register value matches; with no match nothing
        // changes.
        const auto item =
            std::find_if(entry.listItems.begin(), entry.listItems.end(),
                         [value](const ListItem& candidate) { return candidate.registerValue == value; });
        if (item == entry.listItems.end())
            return false;
        setSelectedIndex(panel, int(item - entry.listItems.begin()));
        return true;
    }
    }
    return false;
}

} // namespace ardenza::cli
