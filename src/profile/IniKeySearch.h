#pragma once

#include "profile/IniLineScanner.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace ardenza::profile {

// Looks for one key of one section in a profile's bytes as they come, and
// for the place a new key of that section would go.
//
// - Lines before the first section line belong to none and are never found.
// - Section and key names compare regardless of ASCII letter case.
// - Sections of the same name count as one: the first matching key line wins.
class IniKeySearch {
public:
    using Line = IniLineScanner::Line;

    // Of the key's value, only the first valueLimit bytes are kept.
    IniKeySearch(QByteArrayView section, QByteArrayView key, qsizetype valueLimit);
    IniKeySearch(const IniKeySearch&) = delete;
    IniKeySearch& operator=(const IniKeySearch&) = delete;

    // False once the key is found: later bytes cannot change the answer.
    bool feed(QByteArrayView piece) { return scanner_.feed(piece); }
    // After the last piece.
    void finish() { scanner_.finish(); }

    const std::optional<Line>& keyLine() const { return keyLine_; }
    // The section line or the last key line of the first matching section.
    const std::optional<Line>& sectionLastLine() const { return sectionLastLine_; }

private:
    bool take(const Line& line);

    QByteArray section_;
    QByteArray key_;
    IniLineScanner scanner_;
    std::optional<Line> keyLine_;
    std::optional<Line> sectionLastLine_;
    bool inSection_ = false;
    bool inFirstSection_ = false;
};

} // namespace ardenza::profile
