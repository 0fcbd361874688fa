/*
 * Does the reverse of editorRegisterValue: it puts a register's byte back into the stored text or
 * selection, using the catalogue kind to pick which.
 */
#include "registers/EditorState.h"

#include <algorithm>

namespace ardenza::registers {

bool EditorState::setRegisterValue(int index, quint8 value)
{
    const CatalogueEntry& entry = registerEntry(index);
    switch (entry.kind) {
    case EditorKind::Numeric:
        // The text is written without checking the field's maximum: tx-channel 200 is stored as
        // "200".
        setFieldText(index, QString::number(value));
        return true;
    case EditorKind::Option:
        if (value >= entry.optionCaptions.size())
            return false;
        setSelectedIndex(index, value);
        return true;
    case EditorKind::List: {
        const auto item =
            std::find_if(entry.listItems.begin(), entry.listItems.end(),
                         [value](const ListItem& candidate) { return candidate.registerValue == value; });
        if (item == entry.listItems.end())
            return false;
        // The value is stored as the list position, so network mode 0x00 selects position 1.
        setSelectedIndex(index, int(item - entry.listItems.begin()));
        return true;
    }
    }
    return false;
}

} // namespace ardenza::registers
