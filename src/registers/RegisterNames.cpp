/*
 * Maps command-line words to registers and values, and values back to words. A register can be
 * named by its short name, its "0x" address or its profile key. A value can be given as a decimal
 * or hex number or as a caption. Errors and help texts reuse acceptedValues. Everything is derived
 * from the catalogue and profileKeys.
 */
#include "registers/RegisterNames.h"

#include "registers/Catalogue.h"
#include "registers/ProfileKeys.h"

#include <QStringList>

#include <algorithm>

namespace ardenza::registers {
namespace {

struct NamedValue {
    QString caption;
    quint8 value;
};

// The values an option or list register knows under their captions; with
// readBackTexts, also under the window's read-back text where it differs.
QList<NamedValue> namedValues(const CatalogueEntry& entry, bool readBackTexts)
{
    QList<NamedValue> values;
    // An entry has either option captions or list items, so only one of the loops adds values; a
    // numeric entry yields none.
    for (std::size_t index = 0; index < entry.optionCaptions.size(); ++index)
        values.append({QString::fromUtf8(entry.optionCaptions[index]), quint8(index)});
    for (const ListItem& item : entry.listItems) {
        values.append({QString::fromUtf8(item.caption), quint8(item.registerValue)});
        // Power value 6 is listed under both "+7dBm Narrow" and "7dBm Narrow".
        if (readBackTexts && item.readBackText)
            values.append({QString::fromUtf8(item.readBackText), quint8(item.registerValue)});
    }
    return values;
}

std::optional<int> decimalOrHexNumber(QStringView text)
{
    bool ok = false;
    // Only unsigned decimal or 0x-prefixed hex is accepted; a sign, a bare "0x" or an empty text
    // gives nothing.
    const bool hex = text.startsWith(u"0x", Qt::CaseInsensitive);
    const QStringView digits = hex ? text.sliced(2) : text;
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [hex](QChar c) {
            return c.isDigit() || (hex && QStringLiteral("abcdefABCDEF").contains(c));
        }))
        return std::nullopt;
    // toInt reports failure for overflow and for digits it cannot read, which then gives nothing.
    const int number = digits.toInt(&ok, hex ? 16 : 10);
    return ok ? std::optional<int>(number) : std::nullopt;
}

} // namespace

std::optional<int> registerIndex(QStringView name)
{
    // The first match wins, ignoring case: "csma", "0x0b" and "PARA_0B" all name the CSMA
    // register.
    for (int index = 0; index < RegisterCount; ++index)
        if (name.compare(registerName(index), Qt::CaseInsensitive) == 0 ||
            name.compare(registerAddress(index), Qt::CaseInsensitive) == 0 ||
            name.compare(registerKey(index), Qt::CaseInsensitive) == 0)
            return index;
    return std::nullopt;
}

QString registerName(int index)
{
    return QString::fromUtf8(registerEntry(index).shortName);
}

QString registerAddress(int index)
{
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(registerEntry(index).address, 2, 16, QLatin1Char('0')).toUpper();
}

QString registerKey(int index)
{
    const auto& keys = profileKeys();
    // Every index 0..12 has a key in profileKeys, so find_if finds one.
    return std::find_if(keys.begin(), keys.end(),
                        [index](const ProfileKey& key) { return key.registerIndex == index; })
        ->key;
}

QString registerNameList()
{
    QStringList names;
    for (int index = 0; index < RegisterCount; ++index)
        names.append(registerName(index));
    return names.join(QLatin1String(", "));
}

std::optional<quint8> registerValue(int index, QStringView text, QString* error)
{
    const CatalogueEntry& entry = registerEntry(index);
    const std::optional<int> number = decimalOrHexNumber(text);
    if (entry.kind == EditorKind::Numeric) {
        // The field's own maximum is not applied: tx-channel accepts 200.
        if (number && *number <= 255)
            return quint8(*number);
    } else {
        // A number matches a register value, not a position: network mode "0" gives 0x00 (Slave),
        // and "normal" or "0x80" gives 0x80.
        for (const NamedValue& named : namedValues(entry, true))
            if ((number && *number == named.value) || text.compare(named.caption, Qt::CaseInsensitive) == 0)
                return named.value;
    }
    *error = QStringLiteral("%1 takes %2, not \"%3\"").arg(registerName(index), acceptedValues(index), text);
    return std::nullopt;
}

std::optional<QString> valueMeaning(int index, quint8 value)
{
    const std::optional<QString> text = readBackText(registerEntry(index), value);
    if (!text)
        return std::nullopt;
    // Trimming removes the leading space that numeric texts carry.
    return text->trimmed();
}

QString acceptedValues(int index)
{
    const CatalogueEntry& entry = registerEntry(index);
    if (entry.kind == EditorKind::Numeric)
        return QStringLiteral("0..255");
    QStringList choices;
    // Read-back variants are left out, so each value is offered under its caption only.
    for (const NamedValue& named : namedValues(entry, false))
        choices.append(QStringLiteral("%1 (%2)").arg(named.caption).arg(named.value));
    return choices.join(QLatin1String(", "));
}

} // namespace ardenza::registers
