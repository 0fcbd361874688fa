#include "profile/ProfileValues.h"

#include "profile/IniDocument.h"

namespace ardenza {
namespace {

QString withoutSurroundingSpaces(const QString& text)
{
    qsizetype first = 0;
    while (first < text.size() && text[first] == u' ')
        ++first;
    qsizetype last = text.size();
    while (last > first && text[last - 1] == u' ')
        --last;
    return text.sliced(first, last - first);
}

} // namespace

ProfileValue ProfileValues::readProfileValue(const QString& path, const QString& section, const QString& key)
{
    return valueIn(ProfileFile::read(path), path, section, key);
}

ProfileValue ProfileValues::valueIn(const ProfileFile::ReadResult& file, const QString& path,
                                    const QString& section, const QString& key)
{
    using Status = ProfileValue::Status;
    if (file.status != ProfileFile::ReadStatus::Read)
        return {};
    const std::optional<QByteArray> found = IniDocument(file.bytes).value(section.toUtf8(), key.toUtf8());
    if (!found)
        return {};
    ProfileValue result{.stored = QString::fromUtf8(*found)};
    const QString delivered = result.stored.left(LoadedLength);
    if (delivered.isEmpty()) {
        result.status = Status::Empty;
        return result;
    }
    const QString value = withoutSurroundingSpaces(delivered);
    // Profile lookups answer a missing key with the caller's default, here
    // the file's path; a value that begins with the path reads as missing.
    if (value.startsWith(path)) {
        result.status = Status::TakenForMissing;
        return result;
    }
    result.status = Status::Found;
    result.value = value;
    result.cut = result.stored.size() > LoadedLength;
    return result;
}

QList<bool> ProfileValues::writeProfileValues(const QString& path, const QList<ProfileEntry>& entries)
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

} // namespace ardenza
