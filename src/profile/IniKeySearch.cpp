#include "profile/IniKeySearch.h"

#include <algorithm>

namespace ardenza::profile {
namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// ASCII only: folding other bytes would mix up the bytes of UTF-8 characters.
bool sameName(const QByteArray& name, bool cut, const QByteArray& wanted)
{
    return !cut && name.size() == wanted.size() &&
           std::equal(name.begin(), name.end(), wanted.begin(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

} // namespace

// A name longer than both wanted ones matches neither: no line needs to keep
// more of its names than the longer one has.
IniKeySearch::IniKeySearch(QByteArrayView section, QByteArrayView key, qsizetype valueLimit)
    : section_(section.toByteArray()), key_(key.toByteArray()),
      scanner_(std::max(section.size(), key.size()), valueLimit,
               [this](const Line& line) { return take(line); })
{
}

bool IniKeySearch::take(const Line& line)
{
    using Kind = IniLineScanner::Kind;
    if (line.kind == Kind::Section) {
        inSection_ = sameName(line.name, line.nameCut, section_);
        inFirstSection_ = inSection_ && !sectionLastLine_;
        if (inFirstSection_)
            sectionLastLine_ = line;
    } else if (line.kind == Kind::Key && inSection_) {
        if (sameName(line.name, line.nameCut, key_)) {
            keyLine_ = line;
            return false;
        }
        if (inFirstSection_)
            sectionLastLine_ = line;
    }
    return true;
}

} // namespace ardenza::profile
