#include "ConfigFileCommands.h"

#include "ConfigFileKeys.h"
#include "ProfileFile.h"
#include "RegisterCatalogue.h"

#include <algorithm>

namespace ardenza {
namespace {

// An optional minus sign and decimal digits, nothing else.
std::optional<int> wholeNumber(const QString& text)
{
    const QStringView digits = text.startsWith(u'-') ? QStringView(text).sliced(1) : QStringView(text);
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    return ok ? std::optional<int>(number) : std::nullopt;
}

} // namespace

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
        if (answer != MessageAnswer::Yes)
            return;
    }
    QList<ProfileEntry> entries;
    for (const ConfigFileKey& key : configFileKeys())
        entries.append({key.section, key.key, savedValue(key.panel)});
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
    if (path && path->isEmpty())
        return std::nullopt;
    return path;
}

QString ConfigFileCommands::savedValue(int panel) const
{
    const PanelEntry& entry = panelEntry(panel);
    switch (entry.kind) {
    case EditorKind::Numeric:
        return editors_.fieldText(panel);
    case EditorKind::Option:
        // The register value of an option panel is its button index.
        return QString::number(optionRegisterValue(editors_.selectedIndex(panel)));
    case EditorKind::List:
        return QString::number(editors_.selectedIndex(panel));
    }
    return {};
}

// A value that names no button or list position leaves the editor as it is.
void ConfigFileCommands::applyLoadedValue(int panel, const QString& value)
{
    const PanelEntry& entry = panelEntry(panel);
    if (entry.kind == EditorKind::Numeric) {
        editors_.setFieldText(panel, value);
        return;
    }
    const std::optional<int> number = wholeNumber(value);
    if (!number)
        return;
    if ((entry.kind == EditorKind::Option && *number >= 0 && *number < qsizetype(entry.optionCaptions.size())) ||
        (entry.kind == EditorKind::List && *number >= -1 && *number < qsizetype(entry.listItems.size())))
        editors_.setSelectedIndex(panel, *number);
}

} // namespace ardenza
