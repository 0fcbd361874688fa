/*
 * Converts between a register's editor state and the text a profile stores for it, so Save and
 * Load use one form. savedValueText reads the panel editors according to the register's kind.
 * loadedSelection checks a stored text against the register's option captions or list items before
 * Load selects anything.
 */
#include "registers/ValueForms.h"

#include <algorithm>

namespace ardenza::registers {
namespace {

// An optional minus sign and decimal digits, nothing else.
std::optional<int> signedDecimalNumber(const QString& text)
{
    // The minus sign is skipped only for the digit check, and toInt then parses the whole text:
    // "-1" gives -1, while "+1", " 1" and a lone "-" are refused.
    const QStringView digits = text.startsWith(u'-') ? QStringView(text).sliced(1) : QStringView(text);
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    return ok ? std::optional<int>(number) : std::nullopt;
}

} // namespace

QString savedValueText(const PanelEditors& editors, int index)
{
    const CatalogueEntry& entry = registerEntry(index);
    switch (entry.kind) {
    case EditorKind::Numeric:
        return editors.fieldText(index);
    case EditorKind::Option:
        // The register value of an option register is its button index.
        return QString::number(optionRegisterValue(editors.selectedIndex(index)));
    case EditorKind::List:
        return QString::number(editors.selectedIndex(index));
    }
    return {};
}

std::optional<int> loadedSelection(const CatalogueEntry& entry, const QString& value)
{
    const std::optional<int> number = signedDecimalNumber(value);
    if (!number)
        return std::nullopt;
    if ((entry.kind == EditorKind::Option && *number >= 0 &&
         *number < qsizetype(entry.optionCaptions.size())) ||
        (entry.kind == EditorKind::List && *number >= -1 && *number < qsizetype(entry.listItems.size())))
        return number;
    return std::nullopt;
}

} // namespace ardenza::registers
