#pragma once

#include "ExitCode.h"
#include "RegisterCatalogue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <optional>

// A configuration file read strictly: every value means what the window's
// Load from File followed by Write All would send, and every key that Load
// or Write All would skip silently is an error instead.
namespace ardenza::cli {

struct Profile {
    QString path;
    QByteArray sha256;                       // of the bytes that were read
    std::array<quint8, PanelCount> values{}; // by panel index
};

struct ProfileReading {
    std::optional<Profile> profile;
    ExitCode failure = ExitCode::Success; // NoInput or BadData when there is no profile
    QStringList problems;                 // each names the file, the key and the value
};

class ProfileReader {
public:
    static ProfileReading read(const QString& path);
};

} // namespace ardenza::cli
