#pragma once

#include "link/ModuleLink.h"
#include "panels/PanelView.h"
#include "panels/UserDialogs.h"

// What the Read and Write buttons of the panels, Write All and Read All do.
// Every panel goes through the same steps, driven by the register catalogue.
namespace ardenza::panels {

class PanelCommands {
public:
    PanelCommands(PanelView& view, link::ModuleLink& link, UserDialogs& dialogs);

    // Whether a transaction was made: none when the editor stands for no
    // register value 0..255 (a list without a selection, a field holding
    // 300 after a file load); such a value is refused silently.
    bool write(int panel);
    void read(int panel);
    // Panels 0 to 12 in order, stopping right after a failed port opening.
    void writeAll();
    void readAll();

private:
    void lockCommands();
    void unlockCommands();
    void noteOpening(const link::TransactionResult& result, const ChosenPort& port);

    PanelView& view_;
    link::ModuleLink& link_;
    UserDialogs& dialogs_;
    // Whether the latest transaction's port did not open; a write refused
    // for its value leaves it as it was.
    bool portFailed_ = false;
};

} // namespace ardenza::panels
