#include "cli/Output.h"

#include "ardenza/Version.h"
#include "profile/ProfileFile.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>

namespace ardenza::cli {

namespace {

TerminalFoot* terminalFoot = nullptr;

void write(std::FILE* stream, const QByteArray& bytes)
{
    if (terminalFoot)
        terminalFoot->hide();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
    if (terminalFoot)
        terminalFoot->show();
}

} // namespace

void setTerminalFoot(TerminalFoot* foot)
{
    terminalFoot = foot;
}

void printOut(const QByteArray& bytes)
{
    write(stdout, bytes);
}

bool writeOutput(const QString& file, const QByteArray& bytes)
{
    if (file.isEmpty()) {
        printOut(bytes);
        return true;
    }
    if (profile::ProfileFile::replace(file, bytes))
        return true;
    printError(QStringLiteral("cannot write %1").arg(file));
    return false;
}

bool altersDisplay(char32_t character)
{
    const QChar::Category category = QChar::category(character);
    return category == QChar::Other_Control || category == QChar::Other_Format ||
           category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
}

QString escapedForDisplay(const QString& text)
{
    QString escaped;
    for (const char32_t character : text.toUcs4()) {
        if (!altersDisplay(character)) {
            escaped += QString::fromUcs4(&character, 1);
            continue;
        }
        const auto [prefix, digits] = character < 0x100     ? std::pair("\\x", 2)
                                      : character < 0x10000 ? std::pair("\\u", 4)
                                                            : std::pair("\\U", 8);
        escaped += QLatin1String(prefix) +
                   QString::number(uint(character), 16).toUpper().rightJustified(digits, u'0');
    }
    return escaped;
}

void printError(const QString& message)
{
    write(stderr, "ardenza-cli: " + escapedForDisplay(message).toUtf8() + '\n');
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
