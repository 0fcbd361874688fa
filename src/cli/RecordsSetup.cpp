/*
 * Helpers for the commands that keep or read records: they check a name's bytes before it is
 * recorded, choose the store, map store failures to exit codes, and supply default station,
 * operator and login names.
 */
#include "cli/RecordsSetup.h"

#include "cli/Output.h"

#include <QStringDecoder>
#include <QSysInfo>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace ardenza::cli {

std::optional<QString> recordedName(QByteArrayView bytes, Blanks blanks, QString* problem)
{
    // Stateless, so each call decodes these bytes on their own and hasError reports any invalid
    // sequence in them.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8(bytes);
    if (utf8.hasError()) {
        *problem = QStringLiteral("is not UTF-8 text");
        return std::nullopt;
    }
    if (blanks == Blanks::Trimmed)
        name = name.trimmed();
    const QList<uint> characters = name.toUcs4();
    const auto altering = std::find_if(characters.begin(), characters.end(), altersDisplay);
    // Emptiness is judged after trimming even with Blanks::Kept, so all-blank text fails either
    // way; control characters get their own message, and other altering characters are named by
    // code point, padded to four hex digits, for example 0xAD as U+00AD.
    if (name.trimmed().isEmpty())
        *problem = QStringLiteral("may not be empty");
    else if (altering != characters.end() && QChar::category(*altering) == QChar::Other_Control)
        *problem = QStringLiteral("may not hold control characters such as a line end or a tab");
    else if (altering != characters.end())
        *problem =
            QStringLiteral("may not hold U+%1, which alters how a text shows (a format character, or a "
                           "line or paragraph separator)")
                .arg(QString::number(*altering, 16).toUpper().rightJustified(4, u'0'));
    else
        return name;
    return std::nullopt;
}

Outcome<records::StoreLocation> chosenStore(const CommonOptions& common)
{
    QString error;
    const std::optional<records::StoreLocation> location =
        records::StoreLocation::chosen(common.records, &error);
    if (location)
        return *location;
    // The prefix names where the text came from: --records when it was given, else the environment
    // variable.
    printError((common.records ? QStringLiteral("--records ") : QStringLiteral("ARDENZA_RECORDS=")) + error);
    return ExitCode::Usage;
}

ExitCode storeExitCode(const records::StoreError& error)
{
    return error.failure == records::StoreFailure::Refused ? ExitCode::StoreRefused : ExitCode::Unavailable;
}

QString stationOf(const CommonOptions& common)
{
    return common.station.value_or(QSysInfo::machineHostName());
}

QString operatorOf(const CommonOptions& common)
{
    return common.operatorName.value_or(loginName());
}

QString loginName()
{
    const passwd* user = ::getpwuid(::geteuid());
    // With no passwd entry for the effective user, the numeric uid is used instead.
    return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(::geteuid());
}

} // namespace ardenza::cli
