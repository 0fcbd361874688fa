#pragma once

#include "PanelEditors.h"
#include "ProfileValues.h"
#include "UserDialogs.h"

namespace ardenza {

// Save to File and Load from File: the thirteen editors' values to and from a
// configuration file. They work on the editors alone: no register access, no
// read-back label, no lock of the command buttons.
class ConfigFileCommands {
public:
    ConfigFileCommands(PanelEditors& editors, UserDialogs& dialogs);

    void saveToFile();
    void loadFromFile();

private:
    std::optional<QString> chooseFile(FileDialogMode mode) const;
    void applyLoadedValue(int panel, const QString& value);

    PanelEditors& editors_;
    UserDialogs& dialogs_;
    ProfileValues profile_;
};

} // namespace ardenza
