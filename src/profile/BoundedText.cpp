/*
 * Takes bytes one at a time and drops leading blanks. Trailing blanks wait in blanks_ until a
 * later byte shows they were inner ones.
 */
#include "profile/BoundedText.h"

namespace ardenza::profile {

void BoundedText::append(char c)
{
    if (cut_)
        return;
    if (isBlank(c)) {
        if (text_.isEmpty())
            return;
        if (blanks_.size() < limit_ - text_.size())
            blanks_.append(c);
        ++blankCount_;
        return;
    }
    // With limit 4, text "ab" and two waiting blanks, 2+2<4 fails, so the text becomes "ab  " and
    // is cut.
    const bool fits = text_.size() + blankCount_ < limit_;
    text_.append(blanks_);
    if (fits)
        text_.append(c);
    else
        cut_ = true;
    blanks_.clear();
    blankCount_ = 0;
}

void BoundedText::clear()
{
    text_.clear();
    blanks_.clear();
    blankCount_ = 0;
    cut_ = false;
}

} // namespace ardenza::profile
