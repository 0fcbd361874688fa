/*
 * Runs the same Save and Load flow as the panel commands, but hands all reading and writing of
 * keys to profile_, which is built on the same dialogs. Save sends the texts of every
 * configFileKeys entry to it in one call. Load asks it for one key at a time and applies each
 * result to that key's panel.
 */
#include "ConfigFileCommands.h"

#include "ConfigFileForms.h"
#include "ConfigFileKeys.h"
#include "ProfileFile.h"
#include "RegisterCatalogue.h"

namespace ardenza {

// profile_ is handed the same dialogs object that the commands use.
ConfigFileCommands::ConfigFileCommands(PanelEditors& editors, UserDialogs& dialogs)
    : editors_(editors), dialogs_(dialogs), profile_(dialogs)
{
}

void ConfigFileCommands::saveToFile()
{
    const std::optional<QString> path = chooseFile(FileDialogMode::Save);
    if (!path)
        return;
    if (ProfileFile::exists(*path)) {
        const MessageAnswer answer = dialogs_.showMessage({.text = QStringLiteral("File exist, overwrite?"),
                                                           .title = QStringLiteral("File exist!"),
                                                           .icon = MessageIcon::Information,
                                                           .buttons = MessageButtons::YesNo,
                                                           .defaultAnswer = MessageAnswer::Yes});
        // Any answer other than Yes, including No, leaves the file untouched.
        if (answer != MessageAnswer::Yes)
            return;
    }
    QList<ProfileEntry> entries;
    // The entries follow configFileKeys' file order: VALUES, then OPTIONS, then DROPDOWN.
    for (const ConfigFileKey& key : configFileKeys())
        entries.append({key.section, key.key, savedValueText(editors_, key.panel)});
    profile_.writeProfileValues(*path, entries);
}

void ConfigFileCommands::loadFromFile()
{
    const std::optional<QString> path = chooseFile(FileDialogMode::Open);
    if (!path)
        return;
    if (!ProfileFile::exists(*path)) {
        dialogs_.showMessage({.text = QStringLiteral("File does not exist!"),
                              .title = QStringLiteral("Error!"),
                              .icon = MessageIcon::Error,
                              .buttons = MessageButtons::Ok,
                              .defaultAnswer = MessageAnswer::Ok});
        return;
    }
    for (const ConfigFileKey& key : configFileKeys())
        applyLoadedValue(key.panel, profile_.readProfileValue(*path, key.section, key.key));
}

std::optional<QString> ConfigFileCommands::chooseFile(FileDialogMode mode) const
{
    std::optional<QString> path =
        dialogs_.chooseFile({.mode = mode, .filter = QStringLiteral("Quenmark Config File (*.qcf)")});
    // An empty path counts as cancel.
    if (path && path->isEmpty())
        return std::nullopt;
    return path;
}

// A value that names no button or list position leaves the editor as it is.
void ConfigFileCommands::applyLoadedValue(int panel, const QString& value)
{
    const PanelEntry& entry = panelEntry(panel);
    if (entry.kind == EditorKind::Numeric) {
        editors_.setFieldText(panel, value);
        return;
    }
    // For example, "7" on a panel with five option buttons names no button, so that panel keeps
    // its selection.
    if (const std::optional<int> selection = loadedSelection(entry, value))
        editors_.setSelectedIndex(panel, *selection);
}

} // namespace ardenza
