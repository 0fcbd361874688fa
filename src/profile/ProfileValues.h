#pragma once

#include "UserDialogs.h"

#include <QList>
#include <QString>

namespace ardenza {

// One key of a profile file and the value to store under it.
struct ProfileEntry {
    QString section;
    QString key;
    QString value;
};

// Key access to a profile file. Each call is a whole file access of its own
// and reports its own failures in German warnings; the caller is not told and
// goes on.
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

    // All the values in one change of the file: they are applied to its
    // contents in memory and the file is replaced once, so it holds either all
    // of them or none. A failed replace gives the write warning once per
    // value; a value refused as above gives it alone, the others are stored.
    void writeProfileValues(const QString& path, const QList<ProfileEntry>& entries) const;

private:
    void warn(const QString& text) const;

    UserDialogs& dialogs_;
};

} // namespace ardenza
