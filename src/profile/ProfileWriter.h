#pragma once

#include "registers/Catalogue.h"

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <optional>

// A module's registers as a configuration file, written the way the
// window's Save to File writes a new file, so Load brings back editors that
// stand for exactly these values.
namespace ardenza::profile {

class ProfileWriter {
public:
    // Nothing, with one line per register in *problems, when a value is one
    // that no editor of the window can show (a sleep mode of 3).
    static std::optional<QByteArray> bytesFor(const std::array<quint8, registers::RegisterCount>& values,
                                              QStringList* problems);
};

} // namespace ardenza::profile
