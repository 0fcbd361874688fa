#include "profile/ProfileValues.h"

#include "profile/IniDocument.h"
#include "profile/IniKeySearch.h"

namespace ardenza::profile {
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

// Enough UTF-8 for one character more than a read delivers: no character
// takes more than three bytes for each of its UTF-16 units.
constexpr qsizetype StoredBytesKept = 3 * (ProfileValues::LoadedLength + 1);

// What a read delivers of a stored value; `longer`: the file holds more of it.
ProfileValue judged(const QString& stored, bool longer, const QString& path)
{
    using Status = ProfileValue::Status;
    ProfileValue result{.stored = stored};
    const QString delivered = stored.left(ProfileValues::LoadedLength);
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
    result.cut = longer || stored.size() > ProfileValues::LoadedLength;
    return result;
}

} // namespace

ProfileValue ProfileValues::readProfileValue(const QString& path, const QString& section, const QString& key)
{
    IniKeySearch search(section.toUtf8(), key.toUtf8(), StoredBytesKept);
    const ProfileFile::ReadStatus status =
        ProfileFile::readPieces(path, [&search](QByteArrayView piece) { return search.feed(piece); });
    if (status != ProfileFile::ReadStatus::Read)
        return {};
    search.finish();
    const std::optional<IniKeySearch::Line>& line = search.keyLine();
    if (!line)
        return {};
    return judged(QString::fromUtf8(line->value), line->valueCut, path);
}

ProfileValue ProfileValues::valueIn(const ProfileFile::ReadResult& file, const QString& path,
                                    const QString& section, const QString& key)
{
    if (file.status != ProfileFile::ReadStatus::Read)
        return {};
    const std::optional<QByteArray> found = IniDocument(file.bytes).value(section.toUtf8(), key.toUtf8());
    if (!found)
        return {};
    return judged(QString::fromUtf8(*found), false, path);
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

} // namespace ardenza::profile
