/*
 * Converts between editor state and the text of a profile value. savedValueText writes a panel's
 * value as a number, and loadedSelection reads it back through wholeNumber, accepting only a
 * button or position the panel has.
 */
#include "ConfigFileForms.h"

#include <algorithm>

namespace ardenza {
namespace {

// An optional minus sign and decimal digits, nothing else.
std::optional<int> wholeNumber(const QString& text)
{
    // Only one leading minus is stripped, so "-", "--1", "+5" and " 5" all fail the digit test.
    const QStringView digits = text.startsWith(u'-') ? QStringView(text).sliced(1) : QStringView(text);
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    // The digits can still overflow int, e.g. "99999999999", and then toInt reports failure.
    const int number = text.toInt(&ok, 10);
    return ok ? std::optional<int>(number) : std::nullopt;
}

} // namespace

QString savedValueText(const PanelEditors& editors, int panel)
{
    const PanelEntry& entry = panelEntry(panel);
    switch (entry.kind) {
    case EditorKind::Numeric:
        return editors.fieldText(panel);
    case EditorKind::Option:
        // The register value of an option panel is its button index.
        return QString::number(optionRegisterValue(editors.selectedIndex(panel)));
    case EditorKind::List:
        // A list writes its raw position, with -1 for none, while an option panel with nothing
        // selected writes 0.
        return QString::number(editors.selectedIndex(panel));
    }
    return {};
}

std::optional<int> loadedSelection(const PanelEntry& entry, const QString& value)
{
    const std::optional<int> number = wholeNumber(value);
    if (!number)
        return std::nullopt;
    // Options accept 0 up to the button count minus one. Lists also accept -1, which leaves no
    // position selected. For example, on a three-item list "-1" to "2" are accepted and "3" is
    // refused.
    if ((entry.kind == EditorKind::Option && *number >= 0 &&
         *number < qsizetype(entry.optionCaptions.size())) ||
        (entry.kind == EditorKind::List && *number >= -1 && *number < qsizetype(entry.listItems.size())))
        return number;
    return std::nullopt;
}

} // namespace ardenza
