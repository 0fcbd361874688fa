/*
 * Resumes at next_ on each call, so every byte is checked once, both for its line end and for the
 * blank line.
 */
#include "board/HeadScanner.h"

namespace ardenza::board {

HeadScanner::Outcome HeadScanner::scan(const QByteArray& bytes)
{
    for (; next_ < bytes.size(); ++next_) {
        ++searched_;
        const char c = bytes[next_];
        const char before = next_ > 0 ? bytes[next_ - 1] : '\0';
        // Either an LF without a CR before it, or a CR followed by anything but LF, as in "A\rB".
        if ((c == '\n') != (before == '\r'))
            return Outcome::BadLineEnd;
        // An LF after CR LF CR: the blank line.
        if (c == '\n' && next_ >= 3 && bytes[next_ - 2] == '\n') {
            headSize_ = ++next_;
            return Outcome::Ended;
        }
    }
    return Outcome::Incomplete;
}

} // namespace ardenza::board
