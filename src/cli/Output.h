#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// What every command of ardenza-cli prints with: the streams, the JSON
// envelope, aligned tables, and the small forms that several reports share.
namespace ardenza::cli {

// The version of the JSON documents' layout.
inline constexpr int JsonSchemaVersion = 1;

// The two streams a run of ardenza-cli prints on.
enum class Stream { Out, Error };

// Where a run's output goes: the process's stdout and stderr, or buffers a
// test reads back. Each write is whole, from whichever thread has it.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual void write(Stream stream, const QByteArray& bytes) = 0;
    // Whether lines that redraw themselves (progress, the live slots) belong there.
    virtual bool isTerminal(Stream stream) const = 0;
};

// stdout and stderr, each write flushed.
class ProcessStreams : public OutputSink {
public:
    void write(Stream stream, const QByteArray& bytes) override;
    bool isTerminal(Stream stream) const override;
};

// The sink of one run, set for its length.
class ScopedOutputSink {
public:
    explicit ScopedOutputSink(OutputSink& sink);
    ~ScopedOutputSink();
    ScopedOutputSink(const ScopedOutputSink&) = delete;
    ScopedOutputSink& operator=(const ScopedOutputSink&) = delete;

private:
    OutputSink* previous_;
};

// The sink every print below goes to: the process's streams unless a run set one.
OutputSink& outputSink();

// Lines kept at the foot of the terminal (the loop's live line per slot):
// every print below takes them away first and puts them back after.
class TerminalFoot {
public:
    virtual ~TerminalFoot() = default;
    virtual void hide() = 0;
    virtual void show() = 0;
};
// One at a time, on the main thread; nullptr ends it.
void setTerminalFoot(TerminalFoot* foot);

// To the sink's stdout.
void printOut(const QByteArray& bytes);

// To the sink's stderr as it is, past the terminal's foot: the lines that
// draw the foot, and a trace that goes to standard error.
void printRawError(const QByteArray& bytes);

// To the file that -o names, replaced whole, else (no name) to stdout; a file
// that cannot be written is said on stderr.
bool writeOutput(const QString& file, const QByteArray& bytes);

// A control character, a format character (the bidirectional controls, the
// zero-width ones) or a line or paragraph separator: on a terminal it cuts a
// text short (NUL), moves or hides what follows, or shows as nothing.
bool altersDisplay(char32_t character);

// The text with every character that altersDisplay written as an escape:
// \x00, \x1B, \u202E.
QString escapedForDisplay(const QString& text);

// "ardenza-cli: message" on stderr, escaped for display: outside text in a
// message (a profile's value, a scanned id, a server's answer) shows whole
// and cannot change the terminal.
void printError(const QString& message);

// The fields every JSON document starts with: schema, tool, version, command.
QJsonObject jsonEnvelope(const QString& commandName);

// Compact JSON followed by a line end.
QByteArray jsonLine(const QJsonObject& object);

// Columns padded to their widest cell, two blanks apart.
QString alignedTable(const QList<QStringList>& rows);

// The path with links resolved; the path as given when it leads nowhere.
QString canonicalPath(const QString& path);

} // namespace ardenza::cli
