#include "cli/Output.h"

#include "ardenza/Version.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>

namespace ardenza::cli {

void printOut(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void printError(const QString& message)
{
    std::fprintf(stderr, "ardenza-cli: %s\n", qPrintable(message));
}

QJsonObject jsonEnvelope(const QString& commandName)
{
    return QJsonObject{{QStringLiteral("schema_version"), JsonSchemaVersion},
                       {QStringLiteral("tool"), QStringLiteral("ardenza-cli")},
                       {QStringLiteral("version"), QStringLiteral(ARDENZA_VERSION)},
                       {QStringLiteral("command"), commandName}};
}

QByteArray jsonLine(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QString alignedTable(const QList<QStringList>& rows)
{
    QList<qsizetype> widths;
    for (const QStringList& row : rows)
        for (qsizetype column = 0; column < row.size(); ++column) {
            if (widths.size() <= column)
                widths.append(0);
            widths[column] = std::max(widths[column], row[column].size());
        }
    QString text;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype column = 0; column < row.size(); ++column)
            line += column + 1 < row.size() ? row[column].leftJustified(widths[column] + 2) : row[column];
        text += line + QLatin1Char('\n');
    }
    return text;
}

QString canonicalPath(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

} // namespace ardenza::cli
