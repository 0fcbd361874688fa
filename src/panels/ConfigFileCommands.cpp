#include "panels/ConfigFileCommands.h"

#include "profile/ProfileFile.h"
#include "registers/Catalogue.h"
#include "registers/ProfileKeys.h"
#include "registers/ValueForms.h"

namespace ardenza {
namespace {

const QString ReadFailedText = QStringLiteral("Fehler beim Lesen der INI-Datei");
const QString WriteFailedText = QStringLiteral("Fehler beim Schreiben der INI-Datei");

} // namespace

ConfigFileCommands::ConfigFileCommands(PanelEditors& editors, UserDialogs& dialogs)
    : editors_(editors), dialogs_(dialogs)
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
        if (answer != MessageAnswer::Yes)
            return;
    }
    QList<ProfileEntry> entries;
    for (const ProfileKey& key : profileKeys())
        entries.append({key.section, key.key, savedValueText(editors_, key.registerIndex)});
    for (const bool stored : ProfileValues::writeProfileValues(*path, entries))
        if (!stored)
            warn(WriteFailedText);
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
    for (const ProfileKey& key : profileKeys())
        applyLoadedValue(key.registerIndex, loadedValue(*path, key.section, key.key));
}

std::optional<QString> ConfigFileCommands::chooseFile(FileDialogMode mode) const
{
    std::optional<QString> path =
        dialogs_.chooseFile({.mode = mode, .filter = QStringLiteral("Quenmark Config File (*.qcf)")});
    if (path && path->isEmpty())
        return std::nullopt;
    return path;
}

QString ConfigFileCommands::loadedValue(const QString& path, const QString& section, const QString& key) const
{
    const ProfileValue read = ProfileValues::readProfileValue(path, section, key);
    switch (read.status) {
    case ProfileValue::Status::Found:
        return read.value;
    case ProfileValue::Status::Empty:
        warn(ReadFailedText);
        break;
    case ProfileValue::Status::Missing:
    case ProfileValue::Status::TakenForMissing:
        warn(ReadFailedText + QStringLiteral(" >") + key + u'<');
        break;
    }
    return {};
}

// A value that names no button or list position leaves the editor as it is.
void ConfigFileCommands::applyLoadedValue(int panel, const QString& value)
{
    const CatalogueEntry& entry = registerEntry(panel);
    if (entry.kind == EditorKind::Numeric) {
        editors_.setFieldText(panel, value);
        return;
    }
    if (const std::optional<int> selection = loadedSelection(entry, value))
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

} // namespace ardenza
