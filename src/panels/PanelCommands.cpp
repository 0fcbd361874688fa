#include "panels/PanelCommands.h"

#include "panels/OpenFailureDetails.h"
#include "registers/Catalogue.h"
#include "registers/EditorRegisterValue.h"

namespace ardenza::panels {

PanelCommands::PanelCommands(PanelView& view, link::ModuleLink& link, UserDialogs& dialogs)
    : view_(view), link_(link), dialogs_(dialogs)
{
}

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
    const auto value = registers::editorRegisterValue(view_, panel);
    if (value) {
        const ChosenPort port = view_.chosenPort();
        noteOpening(link_.writeRegister(port.settings, registers::registerEntry(panel).address, *value),
                    port);
    }
    unlockCommands();
    return value.has_value();
}

void PanelCommands::read(int panel)
{
    lockCommands();
    const registers::CatalogueEntry& entry = registers::registerEntry(panel);
    const ChosenPort port = view_.chosenPort();
    const link::TransactionResult result = link_.readRegister(port.settings, entry.address);
    noteOpening(result, port);
    if (result.value)
        if (const auto text = registers::readBackText(entry, *result.value))
            view_.setReadBackText(panel, *text);
    unlockCommands();
}

void PanelCommands::writeAll()
{
    // A panel that made no transaction says nothing about the port; the flag
    // may still stem from an earlier click.
    for (int panel = 0; panel < registers::RegisterCount; ++panel)
        if (write(panel) && portFailed_)
            return;
}

void PanelCommands::readAll()
{
    for (int panel = 0; panel < registers::RegisterCount; ++panel) {
        read(panel);
        if (portFailed_)
            return;
    }
}

void PanelCommands::noteOpening(const link::TransactionResult& result, const ChosenPort& port)
{
    // A link that was closed down stops Write All and Read All like a port
    // that does not open, without a box: the window is going away.
    portFailed_ = result.outcome == link::TransactionOutcome::OpenFailed ||
                  result.outcome == link::TransactionOutcome::Abandoned;
    if (result.outcome != link::TransactionOutcome::OpenFailed)
        return;
    dialogs_.showMessage({.text = QStringLiteral("Error opening COM port"),
                          .title = QStringLiteral("Error"),
                          .icon = MessageIcon::Error,
                          .buttons = MessageButtons::Ok,
                          .defaultAnswer = MessageAnswer::Ok,
                          .details = port.removed ? removedPortText(port.name, *port.removed)
                                                  : openFailureText(port, result.openFailure)});
}

} // namespace ardenza::panels
