/*
 * Checks a profile file the way the window would use it. The file is read whole once through
 * ProfileFile and hashed, and each profile key's value is looked up in those same bytes, passed
 * through a scratch EditorState as Load would pass it, and tested for what Write All would send.
 * Problems are gathered for every key rather than stopping at the first, so one reading reports
 * them all. Only when no key has a problem does the reading carry a Profile; otherwise its failure
 * is BadValues and it carries no profile.
 */
#include "profile/ProfileReader.h"

#include "profile/ProfileFile.h"
#include "profile/ProfileValues.h"
#include "registers/EditorRegisterValue.h"
#include "registers/EditorState.h"
#include "registers/ProfileKeys.h"
#include "registers/RegisterNames.h"
#include "registers/ValueForms.h"

#include <QCryptographicHash>

#include <algorithm>

namespace ardenza::profile {
namespace {

ProfileReading failed(const QString& problem)
{
    // No profile, and a single message that already names the file.
    return ProfileReading{std::nullopt, ProfileFailure::Unreadable, {problem}};
}

// Why the profile code refused the file.
QString whyRefused(const ProfileFile::ReadResult& file)
{
    switch (file.refusal) {
    case ProfileFile::Refusal::TooLarge:
        return QStringLiteral("larger than %1 bytes, more than is read of a profile")
            .arg(ProfileFile::SizeLimit);
    case ProfileFile::Refusal::Unreadable:
        return QStringLiteral("cannot be read: ") + file.systemText;
    case ProfileFile::Refusal::NotARegularFile:
    // None shares the NotARegularFile text after the switch.
    case ProfileFile::Refusal::None:
        break;
    }
    return QStringLiteral("not a regular file");
}

bool isDecimalDigits(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString range(const registers::CatalogueEntry& entry)
{
    // Option values are caption indices, so four captions give "0 to 3"; list values also allow
    // -1, so three items give "-1 to 2".
    return entry.kind == registers::EditorKind::Option
               ? QStringLiteral("0 to %1").arg(entry.optionCaptions.size() - 1)
               : QStringLiteral("-1 to %1").arg(entry.listItems.size() - 1);
}

// Why Load took nothing for a key it warned about; nothing when it took a value.
std::optional<QString> whyNothingLoaded(ProfileValue::Status status)
{
    switch (status) {
    case ProfileValue::Status::Found:
        return std::nullopt;
    case ProfileValue::Status::Missing:
        return QStringLiteral("the key is missing");
    case ProfileValue::Status::Empty:
        return QStringLiteral("the value is empty");
    case ProfileValue::Status::TakenForMissing:
        break;
    }
    return QStringLiteral("begins with the file's own path, which Load takes for a missing key");
}

// What is wrong with a value that Load took; nothing when it is sound.
std::optional<QString> problemWith(int index, const QString& value, registers::EditorState& editors)
{
    const registers::CatalogueEntry& entry = registers::registerEntry(index);
    if (entry.kind == registers::EditorKind::Numeric) {
        // The editor state is shared by all keys, but each call sets this register's editor before
        // reading it back, so an earlier key's value does not carry over.
        editors.setFieldText(index, value);
    } else if (const std::optional<int> selection = registers::loadedSelection(entry, value)) {
        editors.setSelectedIndex(index, *selection);
    } else {
        return QStringLiteral("names no %1 of %2 (%3); Load would skip it")
            .arg(entry.kind == registers::EditorKind::Option ? QStringLiteral("option")
                                                             : QStringLiteral("list position"),
                 registers::registerName(index), range(entry));
    }
    // The verdict comes from the editor state itself, so it is what Write All would derive rather
    // than a separate parse of the text.
    const std::optional<quint8> sent = registers::editorRegisterValue(editors, index);
    if (!sent)
        return entry.kind == registers::EditorKind::Numeric
                   ? QStringLiteral("outside 0..255; Write All would send nothing for %1")
                         .arg(registers::registerName(index))
                   : QStringLiteral("selects no item; Write All would send nothing for %1")
                         .arg(registers::registerName(index));
    // Load keeps any text and Write All rounds what it starts with; only a
    // plain number is taken, so "2.5" or "7 dB" cannot pass for what it is not.
    if (entry.kind == registers::EditorKind::Numeric && !isDecimalDigits(value))
        return QStringLiteral("not a whole number 0..255 (Write All would send %1)").arg(*sent);
    return std::nullopt;
}

} // namespace

ProfileReading ProfileReader::read(const QString& path)
{
    const ProfileFile::ReadResult file = ProfileFile::read(path);
    if (file.status == ProfileFile::ReadStatus::Missing)
        return failed(QStringLiteral("%1: no such file").arg(path));
    if (file.status == ProfileFile::ReadStatus::Refused)
        return failed(QStringLiteral("%1: %2").arg(path, whyRefused(file)));

    // Hash, stored bytes and values all come from one read, so the sha256 matches exactly what was
    // checked; a register that no key names stays 0.
    Profile profile{path, QCryptographicHash::hash(file.bytes, QCryptographicHash::Sha256), file.bytes};
    ProfileReading reading;
    registers::EditorState editors;
    for (const registers::ProfileKey& key : registers::profileKeys()) {
        const ProfileValue read = ProfileValues::valueIn(file, path, key.section, key.key);
        // Any status but Missing means a key line exists, so its stored text is shown quoted in
        // the message.
        const bool present = read.status != ProfileValue::Status::Missing;
        const QString named = present
                                  ? QStringLiteral("[%1] %2 = \"%3\"").arg(key.section, key.key, read.stored)
                                  : QStringLiteral("[%1] %2").arg(key.section, key.key);
        std::optional<QString> problem = whyNothingLoaded(read.status);
        // Length is judged only once a value was taken: a 120-character value is reported as
        // longer than LoadedLength and is not checked further.
        if (!problem && read.cut)
            problem =
                QStringLiteral("longer than the %1 characters Load takes").arg(ProfileValues::LoadedLength);
        if (!problem)
            problem = problemWith(key.registerIndex, read.value, editors);
        // The else branch runs only when problemWith() returned nothing, which it does only after
        // finding a value Write All sends, so the dereference below always has a value.
        if (problem)
            reading.problems.append(QStringLiteral("%1: %2: %3").arg(path, named, *problem));
        else
            profile.values.at(std::size_t(key.registerIndex)) =
                *registers::editorRegisterValue(editors, key.registerIndex);
    }
    // One problem withholds the whole profile; the values gathered so far are dropped.
    if (!reading.problems.isEmpty()) {
        reading.failure = ProfileFailure::BadValues;
        return reading;
    }
    reading.profile = profile;
    return reading;
}

} // namespace ardenza::profile
