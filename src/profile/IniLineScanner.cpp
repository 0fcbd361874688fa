/*
 * Splits a byte stream into lines with a small state machine. feed() walks each piece and moves
 * place_ through line start, section name, key name, value or ignored via take(); endLine() fills
 * line_, hands it to the handler and resets. offset_ counts bytes across all pieces, so offsets
 * are file offsets whatever the piece sizes. A CR is held until the next byte, possibly in a later
 * piece or finish(), shows whether it ends the line; once the handler declines, stopped_ ends all
 * work.
 */
#include "profile/IniLineScanner.h"

#include <algorithm>

namespace ardenza::profile {

IniLineScanner::IniLineScanner(qsizetype nameLimit, qsizetype valueLimit, LineHandler onLine)
    : name_(nameLimit), value_(valueLimit), onLine_(std::move(onLine))
{
}

bool IniLineScanner::feed(QByteArrayView piece)
{
    const char* const data = piece.data();
    qsizetype at = 0;
    while (at < piece.size() && !stopped_) {
        const char c = data[at];
        if (c == '\n') {
            // A held CR is left out of the line's text: for "a=1\r\n" from offset 0 the LF is at
            // 4, so end is 3 and next is 5.
            endLine(heldReturn_ ? offset_ - 1 : offset_, offset_ + 1);
            ++offset_;
            ++at;
            continue;
        }
        // The held CR was not followed by LF, so it is ordinary text of the line and is taken
        // before the current byte.
        if (heldReturn_) {
            heldReturn_ = false;
            take('\r');
        }
        // Bytes in an ignored rest of a line or after a cut name are passed over in one search
        // rather than one take() each.
        if (const qsizetype stop = nextThatCounts(piece, at); stop > at) {
            // Of the bytes passed over, only a CR just before the line end matters.
            heldReturn_ = data[stop - 1] == '\r';
            offset_ += stop - at;
            at = stop;
            continue;
        }
        if (c == '\r')
            heldReturn_ = true;
        else
            take(c);
        ++offset_;
        ++at;
    }
    return !stopped_;
}

qsizetype IniLineScanner::nextThatCounts(QByteArrayView piece, qsizetype at) const
{
    char closing = '\n';
    // A cut name still waits for its closing byte, since ']' makes the line a section and '='
    // starts the value.
    if (place_ == Place::SectionName && name_.isCut())
        closing = ']';
    else if (place_ == Place::KeyName && name_.isCut())
        closing = '=';
    else if (place_ != Place::Ignored)
        return at;
    const char* const end = piece.data() + piece.size();
    const char* const found =
        std::find_if(piece.data() + at, end, [closing](char c) { return c == '\n' || c == closing; });
    return found - piece.data();
}

void IniLineScanner::finish()
{
    // No bytes since the last line end means the input was empty or ended in LF, so there is no
    // open line to hand on.
    if (stopped_ || offset_ == line_.begin)
        return;
    // No LF can follow any more, so a trailing CR is text.
    if (heldReturn_)
        take('\r');
    endLine(offset_, offset_);
}

void IniLineScanner::take(char c)
{
    switch (place_) {
    case Place::LineStart:
        if (BoundedText::isBlank(c))
            return;
        if (c == ';' || c == '#') {
            place_ = Place::Ignored;
        } else if (c == '[') {
            place_ = Place::SectionName;
        } else {
            place_ = Place::KeyName;
            // The first byte of the key is taken again in KeyName so that it lands in the name.
            take(c);
        }
        return;
    case Place::SectionName:
        if (c != ']') {
            name_.append(c);
            return;
        }
        line_.kind = Kind::Section;
        place_ = Place::Ignored;
        return;
    case Place::KeyName:
        if (c != '=') {
            name_.append(c);
            return;
        }
        // A line such as "=x" has no key name and stays neither key nor section.
        if (name_.isEmpty()) {
            place_ = Place::Ignored;
            return;
        }
        line_.kind = Kind::Key;
        // take() runs before feed() advances offset_, so offset_ is still the '=' byte here.
        line_.valueBegin = offset_ + 1;
        place_ = Place::Value;
        return;
    case Place::Value:
        value_.append(c);
        // Once the value is cut, Ignored lets nextThatCounts() skip straight to the line end.
        if (value_.isCut())
            place_ = Place::Ignored;
        return;
    case Place::Ignored:
        return;
    }
}

void IniLineScanner::endLine(qint64 end, qint64 next)
{
    heldReturn_ = false;
    line_.end = end;
    line_.next = next;
    if (line_.kind != Kind::Other) {
        line_.name = name_.text();
        line_.nameCut = name_.isCut();
    }
    if (line_.kind == Kind::Key) {
        line_.value = value_.text();
        line_.valueCut = value_.isCut();
    }
    stopped_ = !onLine_(line_);
    // The next line begins where this one's line end stops.
    line_ = Line{.begin = next};
    name_.clear();
    value_.clear();
    place_ = Place::LineStart;
}

} // namespace ardenza::profile
