#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>
#include <span>

// The module's thirteen registers as constant data. The window, the command
// line, the emulator and the profile code all ask this table.
namespace ardenza::registers {

enum class EditorKind { Numeric, Option, List };

struct ListItem {
    const char* caption;                // what the drop-down list shows
    qint16 registerValue;               // what a Write sends for this position
    const char* readBackText = nullptr; // what a Read shows for that value, when not the caption
};

// A numeric field takes 0..maximum; the text is pulled into that range when
// the field loses the focus.
struct FieldRange {
    int maximum = 0;
    bool emptyBecomesZero = true;
};

struct CatalogueEntry {
    const char* title;
    // What the command line calls the register, e.g. "tx-channel".
    const char* shortName;
    quint8 address;
    EditorKind kind;
    // Numeric registers: caption label, the field's text at creation, its range.
    const char* fieldCaption = nullptr;
    const char* startText = nullptr;
    FieldRange fieldRange = {};
    // Option registers: button captions (also the read-back texts, by index).
    std::span<const char* const> optionCaptions = {};
    // List registers: items in list order.
    std::span<const ListItem> listItems = {};
    // Option index or list position selected at start-up.
    int startSelection = -1;
};

// The registers the catalogue holds, one per panel; the module has more addresses.
inline constexpr int RegisterCount = 13;

// Read to learn whether a module answers at all.
inline constexpr int ProbeRegister = 0;

const CatalogueEntry& registerEntry(int index);

// Text the read-back label takes for a Read result; nothing when the label
// must keep its text (no value, or a value the register's table lacks).
std::optional<QString> readBackText(const CatalogueEntry& entry, qint16 value);

// Register value of an option register: the selected button's index, and 0 when
// none is selected (so "nothing selected" reads like button 0).
qint16 optionRegisterValue(int selectedOption);

// Register value of a list position; nothing for -1 or a position past the end.
std::optional<qint16> listRegisterValue(const CatalogueEntry& entry, int position);

// Register value of a numeric field's value: nearest whole number, halves to
// even; nothing when it does not fit a signed 16-bit integer.
std::optional<qint16> numericRegisterValue(double fieldValue);

// Only 0..255 has an encoding on the wire.
bool isRegisterValue(qint16 value);

} // namespace ardenza::registers
