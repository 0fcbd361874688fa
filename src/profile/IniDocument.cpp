#include "profile/IniDocument.h"

#include "profile/BoundedText.h"
#include "profile/IniKeySearch.h"

namespace ardenza::profile {
namespace {

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && BoundedText::isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && BoundedText::isBlank(text.back()))
        text.chop(1);
    return text;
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

void searchAll(IniKeySearch& search, const QByteArray& bytes)
{
    if (search.feed(bytes))
        search.finish();
}

// The file's own line end; CRLF, the usual one of profile files, for a file without any.
QByteArray lineEndOf(const QByteArray& bytes)
{
    const qsizetype lineFeed = bytes.indexOf('\n');
    if (lineFeed < 0)
        return "\r\n";
    return lineFeed > 0 && bytes[lineFeed - 1] == '\r' ? "\r\n" : "\n";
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
    // The value's bytes are all here, so the search keeps none of them.
    IniKeySearch search(trimmed(section), trimmed(key), 0);
    searchAll(search, bytes_);
    const std::optional<IniKeySearch::Line>& line = search.keyLine();
    if (!line)
        return std::nullopt;
    return trimmed(QByteArrayView(bytes_).sliced(line->valueBegin, line->end - line->valueBegin))
        .toByteArray();
}

bool IniDocument::setValue(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    section = trimmed(section);
    key = trimmed(key);
    if (!isStorableSection(section) || !isStorableKey(key) || hasLineBreak(value))
        return false;

    IniKeySearch search(section, key, 0);
    searchAll(search, bytes_);
    const QByteArray lineEnd = lineEndOf(bytes_);
    const QByteArray keyText = key.toByteArray() + '=' + value.toByteArray();

    if (const std::optional<IniKeySearch::Line>& line = search.keyLine()) {
        bytes_.replace(line->begin, line->end - line->begin, keyText);
    } else if (const std::optional<IniKeySearch::Line>& last = search.sectionLastLine()) {
        const QByteArray ending = last->next == last->end ? endForLastLine(bytes_, lineEnd) : QByteArray();
        bytes_.insert(last->next, ending + keyText + lineEnd);
    } else {
        if (!bytes_.isEmpty() && !bytes_.endsWith('\n'))
            bytes_.append(endForLastLine(bytes_, lineEnd));
        bytes_.append('[' + section.toByteArray() + ']' + lineEnd + keyText + lineEnd);
    }
    return true;
}

} // namespace ardenza::profile
