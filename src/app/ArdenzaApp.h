#pragma once

#include "app/MainWindow.h"
#include "link/ModuleLink.h"
#include "panels/ConfigFileCommands.h"
#include "panels/PanelCommands.h"
#include "panels/UserDialogs.h"

namespace ardenza::app {

// Puts the program together: the window and the commands behind its buttons.
// The program runs it with real dialogs, the tests with scripted ones.
class ArdenzaApp {
public:
    explicit ArdenzaApp(panels::UserDialogs& dialogs, link::PresentPorts present = link::presentSerialPorts);

    MainWindow& window() { return window_; }

private:
    MainWindow window_;
    link::ModuleLink link_;
    panels::PanelCommands panelCommands_;
    panels::ConfigFileCommands fileCommands_;
};

} // namespace ardenza::app
