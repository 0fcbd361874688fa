// Arbitrary file bytes and one write: the write must read back, leave every
// other key's value alone and change no line but its own.
#include "FuzzRequire.h"

#include "profile/IniDocument.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QList>

#include <algorithm>

using ardenza::fuzz::require;
using ardenza::profile::IniDocument;

namespace {

// Strips only spaces and tabs from both ends; other whitespace such as '\r' or '\v' stays, unlike
// QByteArray::trimmed.
QByteArray blankTrimmed(QByteArray text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.isEmpty() && blank(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

// Names match after blank trimming with ASCII case folded only, so " Key" and "kEY\t" match while
// bytes outside A to Z must be equal exactly.
bool sameName(const QByteArray& a, const QByteArray& b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const QByteArray x = blankTrimmed(a);
    const QByteArray y = blankTrimmed(b);
    return x.size() == y.size() &&
           std::equal(x.begin(), x.end(), y.begin(), [&](char p, char q) { return lower(p) == lower(q); });
}

struct Line {
    QByteArray text;
    QByteArray end; // "", "\n" or "\r\n"
};

// Splits at each '\n' and keeps the end each line had; a '\r' right before the feed belongs to the
// end, any other '\r' stays in the text. Text after the last feed becomes a line with an empty
// end, a file ending in '\n' gives no empty last line, and an empty file gives no lines. Example:
// "a\r\nb" gives {"a", "\r\n"} and {"b", ""}.
QList<Line> linesOf(const QByteArray& bytes)
{
    QList<Line> lines;
    qsizetype begin = 0;
    while (begin < bytes.size()) {
        qsizetype feed = bytes.indexOf('\n', begin);
        if (feed < 0) {
            lines.append({bytes.mid(begin), {}});
            break;
        }
        const bool crlf = feed > begin && bytes[feed - 1] == '\r';
        lines.append({bytes.mid(begin, feed - begin - (crlf ? 1 : 0)), crlf ? "\r\n" : "\n"});
        begin = feed + 1;
    }
    return lines;
}

// A write replaces one line, or adds one key line, or a section line and a
// key line; an unended last line may gain its line end on the way.
void requireOtherLinesUnchanged(const QByteArray& before, const QByteArray& after)
{
    const QList<Line> old = linesOf(before);
    const QList<Line> now = linesOf(after);
    // Lines match on text and end, except that the old file's unended last line may have gained an
    // end in the new file.
    const auto same = [&](qsizetype o, qsizetype n) {
        const bool lastUnended = o == old.size() - 1 && old[o].end.isEmpty();
        return old[o].text == now[n].text && (old[o].end == now[n].end || lastUnended);
    };
    // Matching from the front and then from the back over what is left leaves the changed stretch
    // between them; bounding the suffix by what the prefix left keeps a line from being counted
    // twice.
    qsizetype prefix = 0;
    while (prefix < old.size() && prefix < now.size() && same(prefix, prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
           same(old.size() - 1 - suffix, now.size() - 1 - suffix))
        ++suffix;
    const qsizetype oldChanged = old.size() - prefix - suffix;
    const qsizetype newChanged = now.size() - prefix - suffix;
    // Example: old a,b,c and new a,B,c give prefix 1 and suffix 1, one changed line on each side:
    // a replacement, which must also keep its line end.
    const bool replaced = oldChanged == 1 && newChanged == 1 && old[prefix].end == now[prefix].end;
    // Nothing removed and at most two lines inserted covers a new key line, or a new section line
    // with its key line.
    const bool added = oldChanged == 0 && newChanged <= 2;
    require(replaced || added, "a line other than the key's own changed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const QByteArray section = QByteArray::fromStdString(input.ConsumeRandomLengthString(16));
    const QByteArray key = QByteArray::fromStdString(input.ConsumeRandomLengthString(16));
    const QByteArray value = QByteArray::fromStdString(input.ConsumeRandomLengthString(48));
    const QByteArray otherSection = QByteArray::fromStdString(input.ConsumeRandomLengthString(16));
    const QByteArray otherKey = QByteArray::fromStdString(input.ConsumeRandomLengthString(16));
    const QByteArray file = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());

    IniDocument document(file);
    const std::optional<QByteArray> otherBefore = document.value(otherSection, otherKey);
    // A refused write must leave the bytes exactly as they were.
    if (!document.setValue(section, key, value)) {
        require(document.bytes() == file, "a refused write changed the file");
        return 0;
    }
    // The value reads back trimmed of spaces and tabs only.
    require(document.value(section, key) == std::optional<QByteArray>(blankTrimmed(value)),
            "the written value does not read back");
    // The other key is checked only when it is a different key under the same trimming and ASCII
    // case folding.
    if (!(sameName(section, otherSection) && sameName(key, otherKey)))
        require(document.value(otherSection, otherKey) == otherBefore, "another key's value changed");
    requireOtherLinesUnchanged(file, document.bytes());

    // Writing the same value a second time must succeed and leave the bytes as they are.
    const QByteArray written = document.bytes();
    require(document.setValue(section, key, value) && document.bytes() == written,
            "writing the same value again changed the file");
    return 0;
}
