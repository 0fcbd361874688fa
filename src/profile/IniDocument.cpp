#include "profile/IniDocument.h"

#include <QList>

#include <algorithm>

namespace ardenza {
namespace {

struct Line {
    qsizetype begin; // first byte of the line
    qsizetype end;   // just after its last byte before the line end
    qsizetype next;  // just after its line end
};

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QByteArrayView name;
    qsizetype valueOffset = 0; // key lines: first byte after '=', from the line's start
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// ASCII only: folding other bytes would mix up the bytes of UTF-8 characters.
bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool hasLineBreak(QByteArrayView text)
{
    return text.contains('\n') || text.contains('\r');
}

bool isStorableSection(QByteArrayView name)
{
    return !name.isEmpty() && !hasLineBreak(name) && !name.contains(']');
}

bool isStorableKey(QByteArrayView name)
{
    return !name.isEmpty() && !hasLineBreak(name) && !name.contains('=') && name.front() != ';' &&
           name.front() != '#' && name.front() != '[';
}

QList<Line> splitLines(const QByteArray& bytes)
{
    QList<Line> lines;
    qsizetype begin = 0;
    while (begin < bytes.size()) {
        const qsizetype lineFeed = bytes.indexOf('\n', begin);
        if (lineFeed < 0) {
            lines.append({begin, bytes.size(), bytes.size()});
            break;
        }
        const bool crlf = lineFeed > begin && bytes[lineFeed - 1] == '\r';
        lines.append({begin, crlf ? lineFeed - 1 : lineFeed, lineFeed + 1});
        begin = lineFeed + 1;
    }
    return lines;
}

ParsedLine parseLine(QByteArrayView content)
{
    const QByteArrayView text = trimmed(content);
    if (text.isEmpty() || text.front() == ';' || text.front() == '#')
        return {};
    if (text.front() == '[') {
        const qsizetype close = text.indexOf(']');
        if (close < 0)
            return {};
        return {LineKind::Section, trimmed(text.sliced(1, close - 1))};
    }
    const qsizetype equals = content.indexOf('=');
    if (equals < 0)
        return {};
    const QByteArrayView name = trimmed(content.first(equals));
    if (name.isEmpty())
        return {};
    return {LineKind::Key, name, equals + 1};
}

// Where a key is, or where it would go.
struct KeyPlace {
    std::optional<qsizetype> keyLine;
    qsizetype valueBegin = 0;                 // key found: first byte of its value's text
    std::optional<qsizetype> sectionLastLine; // header or last key line of the first matching section
};

KeyPlace findKey(const QByteArray& bytes, const QList<Line>& lines, QByteArrayView section,
                 QByteArrayView key)
{
    KeyPlace place;
    bool inSection = false;
    bool inFirstSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed =
            parseLine(QByteArrayView(bytes).sliced(lines[i].begin, lines[i].end - lines[i].begin));
        if (parsed.kind == LineKind::Section) {
            inSection = sameName(parsed.name, section);
            inFirstSection = inSection && !place.sectionLastLine;
            if (inFirstSection)
                place.sectionLastLine = i;
        } else if (parsed.kind == LineKind::Key && inSection) {
            if (sameName(parsed.name, key)) {
                place.keyLine = i;
                place.valueBegin = lines[i].begin + parsed.valueOffset;
                return place;
            }
            if (inFirstSection)
                place.sectionLastLine = i;
        }
    }
    return place;
}

// The file's own line end; CRLF, the usual one of profile files, for a file without any.
QByteArray lineEndOf(const QList<Line>& lines)
{
    for (const Line& line : lines) {
        if (line.next - line.end == 2)
            return "\r\n";
        if (line.next - line.end == 1)
            return "\n";
    }
    return "\r\n";
}

// An unended last line that closes with CR must get CRLF: LF alone would turn
// that CR into the line end and change the line's text.
QByteArray endForLastLine(const QByteArray& bytes, const QByteArray& lineEnd)
{
    return bytes.endsWith('\r') ? QByteArray("\r\n") : lineEnd;
}

} // namespace

IniDocument::IniDocument(QByteArray bytes) : bytes_(std::move(bytes)) {}

std::optional<QByteArray> IniDocument::value(QByteArrayView section, QByteArrayView key) const
{
    const QList<Line> lines = splitLines(bytes_);
    const KeyPlace place = findKey(bytes_, lines, trimmed(section), trimmed(key));
    if (!place.keyLine)
        return std::nullopt;
    const qsizetype valueEnd = lines[*place.keyLine].end;
    return trimmed(QByteArrayView(bytes_).sliced(place.valueBegin, valueEnd - place.valueBegin))
        .toByteArray();
}

bool IniDocument::setValue(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    section = trimmed(section);
    key = trimmed(key);
    if (!isStorableSection(section) || !isStorableKey(key) || hasLineBreak(value))
        return false;

    const QList<Line> lines = splitLines(bytes_);
    const KeyPlace place = findKey(bytes_, lines, section, key);
    const QByteArray lineEnd = lineEndOf(lines);
    const QByteArray keyLine = key.toByteArray() + '=' + value.toByteArray() + lineEnd;

    if (place.keyLine) {
        const qsizetype valueEnd = lines[*place.keyLine].end;
        bytes_.replace(place.valueBegin, valueEnd - place.valueBegin, value.toByteArray());
    } else if (place.sectionLastLine) {
        const Line& line = lines[*place.sectionLastLine];
        const QByteArray ending = line.next == line.end ? endForLastLine(bytes_, lineEnd) : QByteArray();
        bytes_.insert(line.next, ending + keyLine);
    } else {
        if (!bytes_.isEmpty() && !bytes_.endsWith('\n'))
            bytes_.append(endForLastLine(bytes_, lineEnd));
        bytes_.append('[' + section.toByteArray() + ']' + lineEnd + keyLine);
    }
    return true;
}

} // namespace ardenza
