#pragma once

#include "panels/UserDialogs.h"
#include "profile/ProfileValues.h"
#include "registers/PanelEditors.h"

namespace ardenza::panels {

// Save to File and Load from File: the thirteen editors' values to and from a
// configuration file. They work on the editors alone: no register access, no
// read-back label, no lock of the command buttons. Every key that cannot be
// read or written gets its German warning, and the command goes on.
class ConfigFileCommands {
public:
    ConfigFileCommands(registers::PanelEditors& editors, UserDialogs& dialogs);

    void saveToFile();
    void loadFromFile();

private:
    std::optional<QString> chooseFile(FileDialogMode mode) const;
    // The value Load takes for the key; an empty text after a warning.
    QString loadedValue(const QString& path, const QString& section, const QString& key) const;
    void applyLoadedValue(int panel, const QString& value);
    void warn(const QString& text) const;

    registers::PanelEditors& editors_;
    UserDialogs& dialogs_;
};

} // namespace ardenza::panels
