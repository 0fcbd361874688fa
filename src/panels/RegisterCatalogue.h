#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>
#include <span>

// The thirteen register panels as constant data. The window, the panel
// commands and the configuration files are all driven from this table.
namespace ardenza {

enum class EditorKind { Numeric, Option, List };

struct ListItem {
    const char* caption;                // what the drop-down list shows
    qint16 registerValue;               // what a Write sends for this position
    const char* readBackText = nullptr; // what a Read shows for that value, when not the caption
};

struct PanelEntry {
    const char* title;
    // What the command line calls the register, e.g. "tx-channel".
    const char* shortName;
    quint8 address;
    EditorKind kind;
    // Control set of the editor: "Text", "Option1".."Option5", "CMB_POWER"...
    const char* editorName;
    // Numeric panels: caption label and the field's text at creation.
    const char* fieldCaption = nullptr;
    const char* startText = nullptr;
    // Option panels: button captions (also the read-back texts, by index).
    std::span<const char* const> optionCaptions = {};
    // List panels: items in list order.
    std::span<const ListItem> listItems = {};
    // Option index or list position selected at start-up.
    int startSelection = -1;
};

inline constexpr int PanelCount = 13;

const PanelEntry& panelEntry(int panel);

// Text the read-back label takes for a Read result; nothing when the label
// must keep its text (no value, or a value the panel's table lacks).
std::optional<QString> readBackText(const PanelEntry& entry, qint16 value);

// Register value of an option panel: the selected button's index, and 0 when
// none is selected (so "nothing selected" reads like button 0).
qint16 optionRegisterValue(int selectedOption);

// Register value of a list position; nothing for -1 or a position past the end.
std::optional<qint16> listRegisterValue(const PanelEntry& entry, int position);

// Register value of a numeric field's value: nearest whole number, halves to
// even; nothing when it does not fit a signed 16-bit integer.
std::optional<qint16> numericRegisterValue(double fieldValue);

} // namespace ardenza
