/*
 * Holds the thirteen registers as a constant table built by three constexpr helpers, one per
 * editor kind. Each helper fills only its kind's fields and leaves the rest at their defaults. The
 * functions below look entries up by index and convert between editor states, register values and
 * read-back texts. Option registers use the button index as the value. List registers carry
 * explicit register values per position, which need not equal the position.
 */
#include "registers/Catalogue.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace ardenza::registers {
namespace {

// The index is the register value, so sleep mode 3 has no caption: readBackText gives nothing for
// it.
constexpr std::array<const char*, 3> sleepModeCaptions{"Wake", "Sleep", "Standby"};
constexpr std::array<const char*, 2> onOffCaptions{"Disabled", "Enabled"};

// Value 6 reads back without the plus sign of its list item.
constexpr std::array<ListItem, 8> transceiverModeItems{{
    {"-2dBm Narrow", 0},
    {"+2dBm Wide", 1},
    {"+7dBm Wide", 2},
    {"+13dBm Wide", 3},
    {"-2dBm Wide", 4},
    {"+2dBm Narrow", 5},
    {"+7dBm Narrow", 6, "7dBm Narrow"},
    {"+13dBm Narrow", 7},
}};

// Position and value differ here: position 0 ("Normal") writes 0x80, and a read of 0x00 shows
// "Slave".
constexpr std::array<ListItem, 2> networkModeItems{{
    {"Normal", 0x80},
    {"Slave", 0x00},
}};

// In register order, not in order of speed.
constexpr std::array<ListItem, 8> dataRateItems{{
    {"2.400", 0},
    {"9.600", 1},
    {"19.200", 2},
    {"38.400", 3},
    {"57.600", 4},
    {"115.200", 5},
    {"10.400", 6},
    {"31.250", 7},
}};

// The option and list spans stay empty and startSelection stays -1 through the member defaults.
constexpr CatalogueEntry numeric(const char* title, const char* shortName, quint8 address,
                                 const char* caption, const char* startText, FieldRange range)
{
    return CatalogueEntry{.title = title,
                          .shortName = shortName,
                          .address = address,
                          .kind = EditorKind::Numeric,
                          .fieldCaption = caption,
                          .startText = startText,
                          .fieldRange = range};
}

// startOption becomes startSelection; the numeric fields stay null.
constexpr CatalogueEntry options(const char* title, const char* shortName, quint8 address,
                                 std::span<const char* const> captions, int startOption)
{
    return CatalogueEntry{.title = title,
                          .shortName = shortName,
                          .address = address,
                          .kind = EditorKind::Option,
                          .optionCaptions = captions,
                          .startSelection = startOption};
}

// startPosition is a list position, not a register value.
constexpr CatalogueEntry list(const char* title, const char* shortName, quint8 address,
                              std::span<const ListItem> items, int startPosition)
{
    return CatalogueEntry{.title = title,
                          .shortName = shortName,
                          .address = address,
                          .kind = EditorKind::List,
                          .listItems = items,
                          .startSelection = startPosition};
}

// The group id field keeps an empty text empty when it loses the focus.
constexpr std::array<CatalogueEntry, RegisterCount> catalogue{
    numeric("Transmit Channel Register", "tx-channel", 0x00, "Channel", "0", {5, true}),
    numeric("Receive Channel Register", "rx-channel", 0x01, "Channel", "0", {5, true}),
    numeric("UART TX Timeout Register", "tx-timeout", 0x05, "1ms Ticks", "16", {255, true}),
    numeric("UART Buffer MTU Register", "mtu", 0x09, "Bytes", "64", {144, true}),
    numeric("Network Group Register", "group-id", 0x06, "Group ID", "0", {127, false}),
    options("Sleep Mode Register", "sleep-mode", 0x0D, sleepModeCaptions, 0),
    options("Version Output Register", "version-output", 0x0A, onOffCaptions, 1),
    options("CRC Check Register", "crc-check", 0x08, onOffCaptions, 1),
    options("ACK on Wake Register", "ack-on-wake", 0x0E, onOffCaptions, 1),
    options("CSMA Register", "csma", 0x0B, onOffCaptions, 1),
    list("Transceiver Mode Register", "power", 0x02, transceiverModeItems, 3),
    list("Network Mode Register", "network-mode", 0x04, networkModeItems, 0),
    list("Data Rate Register", "data-rate", 0x03, dataRateItems, 0),
};

} // namespace

// std::array::at throws std::out_of_range for an index outside 0..RegisterCount-1.
const CatalogueEntry& registerEntry(int index)
{
    return catalogue.at(static_cast<std::size_t>(index));
}

std::optional<QString> readBackText(const CatalogueEntry& entry, qint16 value)
{
    if (value < 0)
        return std::nullopt;
    switch (entry.kind) {
    case EditorKind::Numeric:
        // Numeric texts start with a space, e.g. 16 gives " 16".
        return QLatin1Char(' ') + QString::number(value);
    case EditorKind::Option:
        if (static_cast<std::size_t>(value) < entry.optionCaptions.size())
            return QString::fromUtf8(entry.optionCaptions[static_cast<std::size_t>(value)]);
        return std::nullopt;
    // Items are matched by register value, not by position: power value 6 gives "7dBm Narrow", and
    // network mode 0x80 gives "Normal".
    case EditorKind::List:
        for (const ListItem& item : entry.listItems)
            if (item.registerValue == value)
                return QString::fromUtf8(item.readBackText ? item.readBackText : item.caption);
        return std::nullopt;
    }
    // Reached only when kind holds a value outside the enum.
    return std::nullopt;
}

qint16 optionRegisterValue(int selectedOption)
{
    // Any negative selection, such as -1 for no button, becomes 0.
    return static_cast<qint16>(selectedOption > 0 ? selectedOption : 0);
}

std::optional<qint16> listRegisterValue(const CatalogueEntry& entry, int position)
{
    if (position < 0 || position >= static_cast<int>(entry.listItems.size()))
        return std::nullopt;
    // Network mode position 1 gives 0x00, not 1.
    return entry.listItems[static_cast<std::size_t>(position)].registerValue;
}

std::optional<qint16> numericRegisterValue(double fieldValue)
{
    // This rejects NaN and the infinities that fieldValue returns on overflow.
    if (!std::isfinite(fieldValue))
        return std::nullopt;
    // nearbyint honours the current rounding mode; pin it to halves-to-even.
    const int savedMode = std::fegetround();
    // The caller's rounding mode is saved and restored around the call, so it is left as it was.
    // With FE_TONEAREST, 2.5 gives 2 and 3.5 gives 4.
    std::fesetround(FE_TONEAREST);
    const double whole = std::nearbyint(fieldValue);
    std::fesetround(savedMode);
    // The check is done on the double before the cast, because converting an out-of-range double
    // to an integer is undefined. 40000 is refused here, while 300 passes and is refused later by
    // isRegisterValue.
    if (whole < std::numeric_limits<qint16>::min() || whole > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return static_cast<qint16>(whole);
}

bool isRegisterValue(qint16 value)
{
    return value >= 0 && value <= 255;
}

} // namespace ardenza::registers
