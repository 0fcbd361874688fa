#pragma once

#include "UserDialogs.h"

#include <QString>

namespace ardenza {

// Single-key access to a profile file. Each call is a whole file access of
// its own and reports its own failure in a German warning; the caller is not
// told and goes on.
//
// Texts are stored as UTF-8: what the program itself writes (section and key
// names, digits) is plain ASCII and reads the same in every 8-bit code page,
// and any other character keeps its meaning instead of becoming '?'.
class ProfileValues {
public:
    explicit ProfileValues(UserDialogs& dialogs);

    // The value without surrounding spaces, at most 99 characters; an empty
    // text after a warning when the value is empty or the file, the section
    // or the key is missing.
    QString readProfileValue(const QString& path, const QString& section, const QString& key) const;

    // Adds or replaces the key's value, all other lines untouched. A value
    // with a line break is refused like a failed write: stored as it is it
    // would split into lines that could pose as other keys or sections.
    void writeProfileValue(const QString& path, const QString& section, const QString& key,
                           const QString& value) const;

private:
    void warn(const QString& text) const;

    UserDialogs& dialogs_;
};

} // namespace ardenza
