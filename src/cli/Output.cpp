/*
 * Gathers the process's output in one place. All text passes through currentSink, which is the
 * process streams unless a ScopedOutputSink swaps in another for its lifetime. printOut and
 * printError hide the registered terminal foot, write, and show it again, so live lines stay at
 * the bottom. printRawError skips that step and serves the foot's own drawing. The rest escapes
 * control and separator characters for display, builds the JSON envelope and its one-line form,
 * aligns table columns and canonicalizes paths.
 */
#include "cli/Output.h"

#include "ardenza/Version.h"
#include "profile/ProfileFile.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <utility>

#include <unistd.h>

namespace ardenza::cli {

namespace {

// Null while no foot is registered.
TerminalFoot* terminalFoot = nullptr;

ProcessStreams processStreams;
OutputSink* currentSink = &processStreams;

void write(Stream stream, const QByteArray& bytes)
{
    if (terminalFoot)
        terminalFoot->hide();
    // The foot is taken away first, so the text lands where the foot was and the foot is redrawn
    // below it.
    currentSink->write(stream, bytes);
    if (terminalFoot)
        terminalFoot->show();
}

} // namespace

void ProcessStreams::write(Stream stream, const QByteArray& bytes)
{
    std::FILE* file = stream == Stream::Out ? stdout : stderr;
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file);
    // Flushing after every write keeps stdout and stderr in the order of the calls.
    std::fflush(file);
}

bool ProcessStreams::isTerminal(Stream stream) const
{
    return ::isatty(stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

// Scopes nest: each one restores the sink it replaced.
ScopedOutputSink::ScopedOutputSink(OutputSink& sink) : previous_(std::exchange(currentSink, &sink)) {}

ScopedOutputSink::~ScopedOutputSink()
{
    currentSink = previous_;
}

OutputSink& outputSink()
{
    return *currentSink;
}

void setTerminalFoot(TerminalFoot* foot)
{
    terminalFoot = foot;
}

void printOut(const QByteArray& bytes)
{
    write(Stream::Out, bytes);
}

void printRawError(const QByteArray& bytes)
{
    // No hide or show happens here. The foot draws itself through this call, so going through
    // write() would make it hide and show itself while drawing.
    currentSink->write(Stream::Error, bytes);
}

bool writeOutput(const QString& file, const QByteArray& bytes)
{
    // An empty file name means stdout.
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
    // Control characters, format characters and line or paragraph separators are the ones that can
    // move or hide text on a terminal.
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
    // Every message gets the tool prefix and one trailing newline after escaping, so the message
    // cannot start lines of its own.
    write(Stream::Error, "ardenza-cli: " + escapedForDisplay(message).toUtf8() + '\n');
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
    // Compact form plus a newline gives exactly one object per line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QString alignedTable(const QList<QStringList>& rows)
{
    // Rows may have different lengths; a column's width is the longest cell of any row that
    // reaches it.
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
    // canonicalFilePath is empty for a path that does not exist, and the path is then returned as
    // given.
    return resolved.isEmpty() ? path : resolved;
}

} // namespace ardenza::cli
