#pragma once

#include "PanelEditors.h"
#include "RegisterLink.h"

#include <optional>

// What the Read and Write buttons of the panels, Write All and Read All do.
// Every panel goes through the same steps, driven by the register catalogue.
namespace ardenza {

class PanelCommands {
public:
    PanelCommands(PanelView& view, RegisterLink& link);

    void lockCommands();
    void unlockCommands();

    // Whether a transaction was made: none when the editor stands for no
    // register value 0..255 (a list without a selection, a field holding
    // 300 after a file load); such a value is refused silently.
    bool write(int panel);
    void read(int panel);
    // Panels 0 to 12 in order, stopping right after a failed port opening.
    void writeAll();
    void readAll();

private:
    std::optional<qint16> registerValue(int panel) const;
    std::optional<qint16> editorValue(int panel) const;

    PanelView& view_;
    RegisterLink& link_;
};

} // namespace ardenza
