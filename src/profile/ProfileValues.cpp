#include "ProfileValues.h"

#include "IniDocument.h"
#include "ProfileFile.h"

namespace ardenza {
namespace {

// The read buffer holds 100 characters, the terminating zero included.
constexpr qsizetype ReadBufferSize = 100;

const QString ReadFailedText = QStringLiteral("Fehler beim Lesen der INI-Datei");
const QString WriteFailedText = QStringLiteral("Fehler beim Schreiben der INI-Datei");

QString withoutSurroundingSpaces(QString text)
{
    qsizetype first = 0;
    while (first < text.size() && text[first] == u' ')
        ++first;
    qsizetype last = text.size();
    while (last > first && text[last - 1] == u' ')
        --last;
    return text.sliced(first, last - first);
}

// Whether each value was stored: none of them when the file could not be replaced.
QList<bool> writeKeys(const QString& path, const QList<ProfileEntry>& entries)
{
    QList<bool> stored(entries.size(), false);
    const ProfileFile::ReadResult current = ProfileFile::read(path);
    if (current.status == ProfileFile::ReadStatus::Refused)
        return stored;
    IniDocument document(current.bytes);
    for (qsizetype i = 0; i < entries.size(); ++i)
        stored[i] = document.setValue(entries[i].section.toUtf8(), entries[i].key.toUtf8(),
                                      entries[i].value.toUtf8());
    if (stored.contains(true) && !ProfileFile::replace(path, document.bytes()))
        stored.fill(false);
    return stored;
}

std::optional<QString> lookUp(const QString& path, const QString& section, const QString& key)
{
    const ProfileFile::ReadResult file = ProfileFile::read(path);
    if (file.status != ProfileFile::ReadStatus::Read)
        return std::nullopt;
    const std::optional<QByteArray> value = IniDocument(file.bytes).value(section.toUtf8(), key.toUtf8());
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(*value);
}

} // namespace

ProfileValues::ProfileValues(UserDialogs& dialogs) : dialogs_(dialogs) {}

QString ProfileValues::readProfileValue(const QString& path, const QString& section, const QString& key) const
{
    const QString missingKeyText = ReadFailedText + QStringLiteral(" >") + key + u'<';
    const std::optional<QString> found = lookUp(path, section, key);
    if (!found) {
        warn(missingKeyText);
        return {};
    }
    const QString delivered = found->left(ReadBufferSize - 1);
    if (delivered.isEmpty()) {
        warn(ReadFailedText);
        return {};
    }
    const QString value = withoutSurroundingSpaces(delivered);
    // Profile lookups answer a missing key with the caller's default, here
    // the file's path; a value that begins with the path reads as missing.
    if (value.startsWith(path)) {
        warn(missingKeyText);
        return {};
    }
    return value;
}

void ProfileValues::writeProfileValue(const QString& path, const QString& section, const QString& key,
                                      const QString& value) const
{
    writeProfileValues(path, {{section, key, value}});
}

void ProfileValues::writeProfileValues(const QString& path, const QList<ProfileEntry>& entries) const
{
    for (const bool stored : writeKeys(path, entries)) {
        if (!stored)
            warn(WriteFailedText);
    }
}

void ProfileValues::warn(const QString& text) const
{
    dialogs_.showMessage({.text = text,
                          .title = QStringLiteral("Achtung"),
                          .icon = MessageIcon::Warning,
                          .buttons = MessageButtons::Ok,
                          .defaultAnswer = MessageAnswer::Ok});
}

} // namespace ardenza
