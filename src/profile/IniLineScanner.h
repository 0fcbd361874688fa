#pragma once

#include "profile/BoundedText.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace ardenza::profile {

// The lines of a profile file, from bytes that come in pieces of any size:
// each line is handed on once its end, or the end of the input, is reached.
// Of a line's names and value it keeps only their first bytes, so a line of
// any length costs no more memory than the limits.
//
// - Lines end in LF or CRLF; the last line may have no end.
// - A line whose first non-blank character is ';' or '#' is a comment.
// - "[name]" is a section line; text after the closing bracket is ignored.
// - "key=value" is a key line; the first '=' splits it, and the key is not empty.
// - Blanks (spaces and tabs) around names and values are not part of them.
class IniLineScanner {
public:
    enum class Kind { Other, Section, Key };

    struct Line {
        Kind kind = Kind::Other;
        QByteArray name;       // Section, Key: its first nameLimit bytes
        bool nameCut = false;  // the name is longer than that
        QByteArray value;      // Key: its first valueLimit bytes
        bool valueCut = false; // the value is longer than that
        qint64 begin = 0;      // offset of the line's first byte
        qint64 valueBegin = 0; // Key: offset just after the '='
        qint64 end = 0;        // offset just after its text, before its line end
        qint64 next = 0;       // offset just after its line end
    };

    // Returns false when no later line is wanted.
    using LineHandler = std::function<bool(const Line&)>;

    IniLineScanner(qsizetype nameLimit, qsizetype valueLimit, LineHandler onLine);

    // False once the handler wants no more lines; later bytes are not looked at.
    bool feed(QByteArrayView piece);
    // Hands on a last line that has no line end.
    void finish();

private:
    enum class Place { LineStart, SectionName, KeyName, Value, Ignored };

    // Where the next byte is that can change the line: the line end, or the
    // end of a name that has been cut; `at` itself when every byte counts.
    qsizetype nextThatCounts(QByteArrayView piece, qsizetype at) const;
    void take(char c);
    void endLine(qint64 end, qint64 next);

    BoundedText name_;
    BoundedText value_;
    LineHandler onLine_;
    Place place_ = Place::LineStart;
    Line line_;
    qint64 offset_ = 0;       // of the next byte
    bool heldReturn_ = false; // a CR that ends the line if a LF follows
    bool stopped_ = false;
};

} // namespace ardenza::profile
