/*
 * Turns a panel's editor state into the byte that a Write sends. encodedValue picks the encoding
 * that matches the panel's editor kind. editorRegisterValue passes the result on, narrowed to
 * quint8, only when isRegisterValue accepts it.
 */
#include "EditorRegisterValue.h"

#include "FieldValue.h"
#include "RegisterCatalogue.h"
#include "RegisterFrames.h"

namespace ardenza {
namespace {

std::optional<qint16> encodedValue(const PanelEditors& editors, int panel)
{
    const PanelEntry& entry = panelEntry(panel);
    switch (entry.kind) {
    case EditorKind::Numeric:
        return numericRegisterValue(fieldValue(editors.fieldText(panel)));
    case EditorKind::Option:
        return optionRegisterValue(editors.selectedIndex(panel));
    case EditorKind::List:
        return listRegisterValue(entry, editors.selectedIndex(panel));
    }
    return std::nullopt;
}

} // namespace

std::optional<quint8> editorRegisterValue(const PanelEditors& editors, int panel)
{
    const auto value = encodedValue(editors, panel);
    // A value that was encoded but fails isRegisterValue gives nothing, the same as an encoding
    // that yields nothing.
    if (value && isRegisterValue(*value))
        return static_cast<quint8>(*value);
    return std::nullopt;
}

} // namespace ardenza
