#pragma once

#include "link/PortSettings.h"
#include "link/SerialPortDescription.h"
#include "registers/PanelEditors.h"

#include <QString>

#include <optional>

// What the commands may see and change of the window, so that the panel and
// file commands hold no widgets and tests can drive them.
namespace ardenza::panels {

// The port chosen in the Settings frame, with the name the user knows it by.
struct ChosenPort {
    QString name; // "COM 1"
    link::PortSettings settings;
    // The port that the name held until it was removed; the device is empty then.
    std::optional<link::SerialPortDescription> removed;
    int presentCount = 0; // serial ports present when the name was looked up
};

class PanelView : public registers::PanelEditors {
public:
    // Read at every opening, so a change takes effect at the next transaction.
    virtual ChosenPort chosenPort() = 0;
    virtual QString readBackText(int panel) const = 0;
    virtual void setReadBackText(int panel, const QString& text) = 0;
    // All thirty command buttons: per panel Write then Read, then Command1..4.
    virtual void setCommandButtonsEnabled(bool enabled) = 0;
};

} // namespace ardenza::panels
