#pragma once

#include "registers/Catalogue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <optional>

// A configuration file read strictly: every value means what the window's
// Load from File followed by Write All would send, and every key that Load
// or Write All would skip silently is an error instead.
namespace ardenza::profile {

struct Profile {
    QString path;
    QByteArray sha256; // of the bytes that were read
    QByteArray bytes;  // the file as it was read, for a record that stands alone
    std::array<quint8, registers::RegisterCount> values{}; // by register index
};

enum class ProfileFailure {
    None,
    Unreadable, // missing, not a regular file, too large or not readable
    BadValues,  // a key that Load or Write All would skip or send otherwise
};

struct ProfileReading {
    std::optional<Profile> profile;
    ProfileFailure failure = ProfileFailure::None; // why there is no profile
    QStringList problems;                          // each names the file, the key and the value
};

class ProfileReader {
public:
    // Reads the file once.
    static ProfileReading read(const QString& path);
};

} // namespace ardenza::profile
