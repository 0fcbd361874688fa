#include "PanelCommands.h"

#include "FieldValue.h"
#include "RegisterCatalogue.h"
#include "RegisterFrames.h"

namespace ardenza {

PanelCommands::PanelCommands(PanelView& view, RegisterLink& link) : view_(view), link_(link) {}

void PanelCommands::lockCommands()
{
    view_.setCommandButtonsEnabled(false);
}

void PanelCommands::unlockCommands()
{
    view_.setCommandButtonsEnabled(true);
}

bool PanelCommands::write(int panel)
{
    lockCommands();
    // Read before the transaction: changes made during its wait are not taken.
    const auto value = registerValue(panel);
    if (value)
        link_.WriteRegister(panelEntry(panel).address, *value);
    unlockCommands();
    return value.has_value();
}

void PanelCommands::read(int panel)
{
    lockCommands();
    const PanelEntry& entry = panelEntry(panel);
    if (const auto text = readBackText(entry, link_.ReadRegister(entry.address)))
        view_.setReadBackText(panel, *text);
    unlockCommands();
}

void PanelCommands::writeAll()
{
    // A panel that made no transaction says nothing about the port; its
    // PortFailed may still stem from an earlier click.
    for (int panel = 0; panel < PanelCount; ++panel)
        if (write(panel) && link_.PortFailed())
            return;
}

void PanelCommands::readAll()
{
    for (int panel = 0; panel < PanelCount; ++panel) {
        read(panel);
        if (link_.PortFailed())
            return;
    }
}

std::optional<qint16> PanelCommands::registerValue(int panel) const
{
    const auto value = editorValue(panel);
    if (value && isRegisterValue(*value))
        return value;
    return std::nullopt;
}

std::optional<qint16> PanelCommands::editorValue(int panel) const
{
    const PanelEntry& entry = panelEntry(panel);
    switch (entry.kind) {
    case EditorKind::Numeric:
        return numericRegisterValue(fieldValue(view_.fieldText(panel)));
    case EditorKind::Option:
        return optionRegisterValue(view_.selectedIndex(panel));
    case EditorKind::List:
        return listRegisterValue(entry, view_.selectedIndex(panel));
    }
    return std::nullopt;
}

} // namespace ardenza
