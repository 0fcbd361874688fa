/*
 * Turns one register's editor state into the byte a Write sends. The value is read from the field
 * or the selection according to the catalogue kind, converted by the matching Catalogue function,
 * and then limited to 0..255.
 */
#include "registers/EditorRegisterValue.h"

#include "registers/Catalogue.h"
#include "registers/FieldValue.h"

namespace ardenza::registers {
namespace {

std::optional<qint16> encodedValue(const PanelEditors& editors, int index)
{
    const CatalogueEntry& entry = registerEntry(index);
    switch (entry.kind) {
    case EditorKind::Numeric:
        // The text goes through fieldValue first, so "1e3" becomes 1000, which fits qint16 but
        // then fails isRegisterValue.
        return numericRegisterValue(fieldValue(editors.fieldText(index)));
    case EditorKind::Option:
        return optionRegisterValue(editors.selectedIndex(index));
    case EditorKind::List:
        return listRegisterValue(entry, editors.selectedIndex(index));
    }
    return std::nullopt;
}

} // namespace

std::optional<quint8> editorRegisterValue(const PanelEditors& editors, int index)
{
    const auto value = encodedValue(editors, index);
    if (value && isRegisterValue(*value))
        return static_cast<quint8>(*value);
    return std::nullopt;
}

} // namespace ardenza::registers
