/*
 * Checks a profile by replaying, for each configuration key, what the window's Load would take and
 * what Write All would then send. The file is read once through ProfileFile and hashed. Each key
 * is then read by ProfileValues, with WarningCounter in place of the message boxes, and from the
 * same bytes as an IniDocument, and an EditorState holds the value the way the editor would.
 * Problems from all keys are gathered before failing, and the file is read again at the end to
 * catch a change while it was read.
 */
#include "ProfileReader.h"

#include "ConfigFileForms.h"
#include "ConfigFileKeys.h"
#include "EditorRegisterValue.h"
#include "EditorState.h"
#include "IniDocument.h"
#include "ProfileFile.h"
#include "ProfileValues.h"
#include "RegisterNames.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace ardenza::cli {
namespace {

// How many characters of a value Load takes.
constexpr qsizetype LoadedLength = 99;

// Stands in for the window's boxes: a warning means Load skipped the key.
class WarningCounter : public UserDialogs {
public:
    // Reset before each key, so a count above zero belongs to that key alone.
    int warnings = 0;
    MessageAnswer showMessage(const MessageRequest& request) override
    {
        ++warnings;
        // Answers with the request's default, as if the box were simply confirmed.
        return request.defaultAnswer;
    }
    std::optional<QString> chooseFile(const FileDialogRequest&) override { return std::nullopt; }
};

ProfileReading failed(ExitCode code, const QString& problem)
{
    return ProfileReading{std::nullopt, code, {problem}};
}

// Why the profile code refused the file.
QString whyRefused(const QString& path)
{
    const QFileInfo info(path);
    // Checked in order: not a regular file, over the size limit, and otherwise the error that
    // opening it for reading gives.
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    if (info.size() > ProfileFile::SizeLimit)
        return QStringLiteral("larger than %1 bytes, which no profile is").arg(ProfileFile::SizeLimit);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QStringLiteral("cannot be read: ") + file.errorString();
}

bool isDecimalDigits(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString range(const PanelEntry& entry)
{
    // An option with four captions gives "0 to 3"; a list position starts at -1, so a list of
    // three items gives "-1 to 2".
    return entry.kind == EditorKind::Option ? QStringLiteral("0 to %1").arg(entry.optionCaptions.size() - 1)
                                            : QStringLiteral("-1 to %1").arg(entry.listItems.size() - 1);
}

// Why Load took nothing for a key it warned about.
QString whyNothingLoaded(const std::optional<QByteArray>& raw)
{
    if (!raw)
        return QStringLiteral("the key is missing");
    if (raw->isEmpty())
        return QStringLiteral("the value is empty");
    return QStringLiteral("begins with the file's own path, which Load takes for a missing key");
}

// What is wrong with a value that Load took; nothing when it is sound.
std::optional<QString> problemWith(int panel, const QString& value, EditorState& editors)
{
    const PanelEntry& entry = panelEntry(panel);
    if (entry.kind == EditorKind::Numeric) {
        editors.setFieldText(panel, value);
    } else if (const std::optional<int> selection = loadedSelection(entry, value)) {
        editors.setSelectedIndex(panel, *selection);
    } else {
        return QStringLiteral("names no %1 of %2 (%3); Load would skip it")
            .arg(entry.kind == EditorKind::Option ? QStringLiteral("option")
                                                  : QStringLiteral("list position"),
                 registerName(panel), range(entry));
    }
    const std::optional<quint8> sent = editorRegisterValue(editors, panel);
    if (!sent)
        return entry.kind == EditorKind::Numeric
                   ? QStringLiteral("outside 0..255; Write All would send nothing for %1")
                         .arg(registerName(panel))
                   : QStringLiteral("selects no item; Write All would send nothing for %1")
                         .arg(registerName(panel));
    // Load keeps any text and Write All rounds what it starts with; only a
    // plain number is taken, so "2.5" or "7 dB" cannot pass for what it is not.
    if (entry.kind == EditorKind::Numeric && !isDecimalDigits(value))
        return QStringLiteral("not a whole number 0..255 (Write All would send %1)").arg(*sent);
    return std::nullopt;
}

} // namespace

ProfileReading ProfileReader::read(const QString& path)
{
    const ProfileFile::ReadResult file = ProfileFile::read(path);
    if (file.status == ProfileFile::ReadStatus::Missing)
        return failed(ExitCode::NoInput, QStringLiteral("%1: no such file").arg(path));
    if (file.status == ProfileFile::ReadStatus::Refused)
        return failed(ExitCode::NoInput, QStringLiteral("%1: %2").arg(path, whyRefused(path)));
    const QByteArray& bytes = file.bytes;

    // The hash covers exactly the bytes the keys are checked against.
    Profile profile{path, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
    ProfileReading reading;
    const IniDocument document(bytes);
    WarningCounter dialogs;
    const ProfileValues values(dialogs);
    EditorState editors;
    for (const ConfigFileKey& key : configFileKeys()) {
        dialogs.warnings = 0;
        const QString value = values.readProfileValue(path, key.section, key.key);
        const std::optional<QByteArray> raw = document.value(key.section.toUtf8(), key.key.toUtf8());
        const QString named =
            raw ? QStringLiteral("[%1] %2 = \"%3\"").arg(key.section, key.key, QString::fromUtf8(*raw))
                : QStringLiteral("[%1] %2").arg(key.section, key.key);
        std::optional<QString> problem;
        if (dialogs.warnings > 0)
            problem = whyNothingLoaded(raw);
        else if (QString::fromUtf8(*raw).size() > LoadedLength)
            problem = QStringLiteral("longer than the %1 characters Load takes").arg(LoadedLength);
        else
            problem = problemWith(key.panel, value, editors);
        if (problem)
            reading.problems.append(QStringLiteral("%1: %2: %3").arg(path, named, *problem));
        else
            profile.values.at(std::size_t(key.panel)) = *editorRegisterValue(editors, key.panel);
    }
    // Every key is checked before failing, so one reading lists all bad keys at once, and no
    // profile comes back with them.
    if (!reading.problems.isEmpty()) {
        reading.failure = ExitCode::BadData;
        return reading;
    }
    // The keys were read one file access each, like Load; a file replaced
    // meanwhile would mix two profiles.
    if (ProfileFile::read(path).bytes != bytes)
        return failed(ExitCode::NoInput, QStringLiteral("%1: changed while it was read").arg(path));
    reading.profile = profile;
    return reading;
}

} // namespace ardenza::cli
