/*
 * Builds the window, the module link and the two command sets, then routes each button signal of
 * the window to its command; the panel buttons pass their panel index on. Members are built in
 * declaration order (window, link, then the commands), so each command object gets references to
 * ones already built.
 */
#include "app/ArdenzaApp.h"

namespace ardenza::app {

ArdenzaApp::ArdenzaApp(panels::UserDialogs& dialogs, link::PresentPorts present)
    : window_(std::move(present)), panelCommands_(window_, link_, dialogs), fileCommands_(window_, dialogs)
{
    // With the window as context, each connection ends when the window is destroyed.
    QObject::connect(&window_, &MainWindow::writeClicked, &window_,
                     [this](int panel) { panelCommands_.write(panel); });
    QObject::connect(&window_, &MainWindow::readClicked, &window_,
                     [this](int panel) { panelCommands_.read(panel); });
    QObject::connect(&window_, &MainWindow::writeAllClicked, &window_, [this] { panelCommands_.writeAll(); });
    QObject::connect(&window_, &MainWindow::readAllClicked, &window_, [this] { panelCommands_.readAll(); });
    QObject::connect(&window_, &MainWindow::saveClicked, &window_, [this] { fileCommands_.saveToFile(); });
    QObject::connect(&window_, &MainWindow::loadClicked, &window_, [this] { fileCommands_.loadFromFile(); });
    // A transaction waiting for its reply must not keep a closed window's program alive.
    QObject::connect(&window_, &MainWindow::closing, &window_, [this] { link_.closeDown(); });
}

} // namespace ardenza::app
