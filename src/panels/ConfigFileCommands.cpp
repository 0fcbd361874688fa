/*
 * Save collects a saved text for each register key from the editors and writes them all to the
 * chosen file. Load reads each key from the chosen file and applies it to its register's editor.
 * Both start with chooseFile, which treats an empty path as no choice. Save asks before
 * overwriting an existing file, and Load stops with an error box when the file is missing. A key
 * that fails raises its own warning through warn, and the command carries on with the next key.
 */
#include "panels/ConfigFileCommands.h"

#include "profile/ProfileFile.h"
#include "registers/Catalogue.h"
#include "registers/ProfileKeys.h"
#include "registers/ValueForms.h"

namespace ardenza::panels {
namespace {

// These are the warning texts, shown under the title "Achtung". For a missing key, loadedValue
// adds the key's name between '>' and '<'.
const QString ReadFailedText = QStringLiteral("Fehler beim Lesen der INI-Datei");
const QString WriteFailedText = QStringLiteral("Fehler beim Schreiben der INI-Datei");

} // namespace

ConfigFileCommands::ConfigFileCommands(registers::PanelEditors& editors, UserDialogs& dialogs)
    : editors_(editors), dialogs_(dialogs)
{
}

void ConfigFileCommands::saveToFile()
{
    // Nothing comes back on cancel or on an empty path, and then nothing is written.
    const std::optional<QString> path = chooseFile(FileDialogMode::Save);
    if (!path)
        return;
    // The question only comes up for an existing file. Any answer other than Yes cancels the whole
    // save.
    if (profile::ProfileFile::exists(*path)) {
        const MessageAnswer answer = dialogs_.showMessage({.text = QStringLiteral("File exist, overwrite?"),
                                                           .title = QStringLiteral("File exist!"),
                                                           .icon = MessageIcon::Information,
                                                           .buttons = MessageButtons::YesNo,
                                                           .defaultAnswer = MessageAnswer::Yes});
        if (answer != MessageAnswer::Yes)
            return;
    }
    QList<profile::ProfileEntry> entries;
    for (const registers::ProfileKey& key : registers::profileKeys())
        entries.append({key.section, key.key, registers::savedValueText(editors_, key.registerIndex)});
    // Each false result raises its own warning box, so three failed keys show three boxes in a
    // row.
    for (const bool stored : profile::ProfileValues::writeProfileValues(*path, entries))
        if (!stored)
            warn(WriteFailedText);
}

void ConfigFileCommands::loadFromFile()
{
    const std::optional<QString> path = chooseFile(FileDialogMode::Open);
    if (!path)
        return;
    // A missing file changes no editor at all.
    if (!profile::ProfileFile::exists(*path)) {
        dialogs_.showMessage({.text = QStringLiteral("File does not exist!"),
                              .title = QStringLiteral("Error!"),
                              .icon = MessageIcon::Error,
                              .buttons = MessageButtons::Ok,
                              .defaultAnswer = MessageAnswer::Ok});
        return;
    }
    // A key that cannot be read still reaches applyLoadedValue, with the empty text that
    // loadedValue returns after its warning.
    for (const registers::ProfileKey& key : registers::profileKeys())
        applyLoadedValue(key.registerIndex, loadedValue(*path, key.section, key.key));
}

std::optional<QString> ConfigFileCommands::chooseFile(FileDialogMode mode) const
{
    std::optional<QString> path =
        dialogs_.chooseFile({.mode = mode, .filter = QStringLiteral("Quenmark Config File (*.qcf)")});
    // An empty path is treated like a cancel, so neither exists() nor the writing ever sees it.
    if (path && path->isEmpty())
        return std::nullopt;
    return path;
}

QString ConfigFileCommands::loadedValue(const QString& path, const QString& section, const QString& key) const
{
    const profile::ProfileValue read = profile::ProfileValues::readProfileValue(path, section, key);
    // Found hands back the text. Every other status warns, then falls through to the empty return
    // below.
    switch (read.status) {
    case profile::ProfileValue::Status::Found:
        return read.value;
    case profile::ProfileValue::Status::Empty:
        warn(ReadFailedText);
        break;
    case profile::ProfileValue::Status::Missing:
    // A missing key and one counted as missing get the same warning, which names the key, e.g.
    // "Fehler beim Lesen der INI-Datei >k<" for key k.
    case profile::ProfileValue::Status::TakenForMissing:
        warn(ReadFailedText + QStringLiteral(" >") + key + u'<');
        break;
    }
    return {};
}

// A value that names no button or list position leaves the editor as it is.
void ConfigFileCommands::applyLoadedValue(int panel, const QString& value)
{
    const registers::CatalogueEntry& entry = registers::registerEntry(panel);
    // Numeric fields take the text unchanged, so a key that failed to read leaves the field empty.
    if (entry.kind == registers::EditorKind::Numeric) {
        editors_.setFieldText(panel, value);
        return;
    }
    // Option and list panels change only when loadedSelection names a button or position of this
    // panel.
    if (const std::optional<int> selection = registers::loadedSelection(entry, value))
        editors_.setSelectedIndex(panel, *selection);
}

void ConfigFileCommands::warn(const QString& text) const
{
    dialogs_.showMessage({.text = text,
                          .title = QStringLiteral("Achtung"),
                          .icon = MessageIcon::Warning,
                          .buttons = MessageButtons::Ok,
                          .defaultAnswer = MessageAnswer::Ok});
}

} // namespace ardenza::panels
