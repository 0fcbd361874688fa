#include "cli/RecordsSetup.h"

#include "cli/Output.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace ardenza::cli {

QString nameProblem(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("may not be empty");
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return QStringLiteral("may not hold control characters such as a line end or a tab");
    return {};
}

Outcome<records::StoreLocation> chosenStore(const Request& request)
{
    QString error;
    const std::optional<records::StoreLocation> location =
        records::StoreLocation::chosen(request.records, &error);
    if (location)
        return *location;
    printError((request.records ? QStringLiteral("--records ") : QStringLiteral("ARDENZA_RECORDS=")) + error);
    return ExitCode::Usage;
}

ExitCode storeExitCode(const records::StoreError& error)
{
    return error.failure == records::StoreFailure::Refused ? ExitCode::StoreRefused : ExitCode::Unavailable;
}

QString recordedPath(const QString& path)
{
    const QFileInfo file(path);
    return file.exists() ? file.canonicalFilePath() : QDir::cleanPath(file.absoluteFilePath());
}

QString stationOf(const Request& request)
{
    return request.station.value_or(QSysInfo::machineHostName());
}

QString operatorOf(const Request& request)
{
    if (request.operatorName)
        return *request.operatorName;
    const passwd* user = ::getpwuid(::geteuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(::geteuid());
}

} // namespace ardenza::cli
