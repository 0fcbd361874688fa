#include "ArdenzaApp.h"

namespace ardenza {

ArdenzaApp::ArdenzaApp(UserDialogs& dialogs)
    : link_(dialogs, [this] { return window_.portSelection(); }),
      panelCommands_(window_, link_), fileCommands_(window_, dialogs)
{
    QObject::connect(&window_, &Form1::writeClicked, &window_,
                     [this](int panel) { panelCommands_.Write(panel); });
    QObject::connect(&window_, &Form1::readClicked, &window_,
                     [this](int panel) { panelCommands_.Read(panel); });
    QObject::connect(&window_, &Form1::writeAllClicked, &window_, [this] { panelCommands_.WriteAll(); });
    QObject::connect(&window_, &Form1::readAllClicked, &window_, [this] { panelCommands_.ReadAll(); });
    QObject::connect(&window_, &Form1::saveClicked, &window_, [this] { fileCommands_.saveToFile(); });
    QObject::connect(&window_, &Form1::loadClicked, &window_, [this] { fileCommands_.loadFromFile(); });
    // A transaction waiting for its reply must not keep a closed window's program alive.
    QObject::connect(&window_, &Form1::closing, &window_, [this] { link_.closeDown(); });
}

} // namespace ardenza
