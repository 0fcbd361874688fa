#pragma once

#include "profile/ProfileFile.h"

#include <QList>
#include <QString>

namespace ardenza::profile {

// One key of a profile file and the value to store under it.
struct ProfileEntry {
    QString section;
    QString key;
    QString value;
};

// What a key read found. The caller decides what to tell the user.
struct ProfileValue {
    enum class Status {
        Found,          // value holds what Load takes
        Missing,        // no such section or key, or no file to read
        Empty,          // the key is there with nothing after the '='
        TakenForMissing // the value begins with the file's own path
    };
    Status status = Status::Missing;
    QString value;    // Found: without surrounding spaces, at most LoadedLength characters
    QString stored;   // the key's value as the file holds it, when the key is there; only its
                      // first characters after readProfileValue(), as many as Load can take
    bool cut = false; // Found: the stored value was longer than Load takes
};

// Key access to a profile file. Texts are stored as UTF-8: what the program
// itself writes (section and key names, digits) is plain ASCII and reads the
// same in every 8-bit code page, and any other character keeps its meaning
// instead of becoming '?'.
class ProfileValues {
public:
    // How many characters of a value a read delivers.
    static constexpr qsizetype LoadedLength = 99;

    // A whole file access of its own. It reads the file's lines up to the key,
    // keeping of each only what a value can give, so a file of any size is
    // read with the same small memory.
    static ProfileValue readProfileValue(const QString& path, const QString& section, const QString& key);

    // The key in a file read already; path is the file's name as given.
    static ProfileValue valueIn(const ProfileFile::ReadResult& file, const QString& path,
                                const QString& section, const QString& key);

    // All the values in one change of the file: they are applied to its
    // contents in memory and the file is replaced once, so it holds either all
    // of them or none. Whether each one was stored: none when the replace
    // failed; a value with a line break is refused alone (stored as it is it
    // would split into lines that could pose as other keys or sections).
    static QList<bool> writeProfileValues(const QString& path, const QList<ProfileEntry>& entries);
};

} // namespace ardenza::profile
