#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// How the command line names registers and their values, all from the
// register catalogue: a register by its short name ("tx-channel"), its
// address ("0x00") or its profile key ("para_00"); a value by its number or,
// for option and list registers, by a caption ("Enabled", "+7dBm Narrow").
namespace ardenza::registers {

// The register's index; nothing for a name no register has.
std::optional<int> registerIndex(QStringView name);

QString registerName(int index);    // "tx-channel"
QString registerAddress(int index); // "0x00"
QString registerKey(int index);     // "para_00"

// Every register name, for messages and --help.
QString registerNameList();

// The register value a text stands for: a number 0..255 for numeric
// registers (decimal or 0x hex); for option and list registers one of the
// values their table knows, by number or caption (letter case ignored).
// Nothing with the reason in *error otherwise.
std::optional<quint8> registerValue(int index, QStringView text, QString* error);

// What the window's read-back label shows for the value, without the
// numeric indices' leading blank; nothing for a value the table lacks.
std::optional<QString> valueMeaning(int index, quint8 value);

// What the register accepts, e.g. "0..255" or "Disabled (0), Enabled (1)".
QString acceptedValues(int index);

} // namespace ardenza::registers
