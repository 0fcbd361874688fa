#pragma once

#include "app/MainWindow.h"
#include "link/ModuleLink.h"
#include "panels/ConfigFileCommands.h"
#include "panels/PanelCommands.h"
#include "panels/UserDialogs.h"

namespace ardenza {

// Puts the program together: the window and the commands behind its buttons.
// The program runs it with real dialogs, the tests with scripted ones.
class ArdenzaApp {
public:
    explicit ArdenzaApp(UserDialogs& dialogs, PresentPorts present = presentSerialPorts);

    MainWindow& window() { return window_; }

private:
    MainWindow window_;
    ModuleLink link_;
    PanelCommands panelCommands_;
    ConfigFileCommands fileCommands_;
};

} // namespace ardenza
