#pragma once

#include <QByteArray>

namespace ardenza::profile {

// A text that arrives a byte at a time, kept without its surrounding blanks
// (spaces and tabs) and cut after a number of bytes, so that a text of any
// length costs no more than that.
class BoundedText {
public:
    explicit BoundedText(qsizetype limit) : limit_(limit) {}

    // The blanks of profile files.
    static bool isBlank(char c) { return c == ' ' || c == '\t'; }

    void append(char c);
    void clear();

    // The first `limit` bytes of the text without its surrounding blanks.
    const QByteArray& text() const { return text_; }
    // The text held more than that.
    bool isCut() const { return cut_; }
    // Nothing but blanks came.
    bool isEmpty() const { return text_.isEmpty() && !cut_; }

private:
    qsizetype limit_;
    QByteArray text_;
    // Blanks after the last other byte, as far as they would fit; they count
    // only once another byte follows them.
    QByteArray blanks_;
    qsizetype blankCount_ = 0;
    bool cut_ = false;
};

} // namespace ardenza::profile
