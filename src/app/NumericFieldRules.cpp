#include "NumericFieldRules.h"

#include "FieldValue.h"

namespace ardenza {
namespace {

// The MTU spin stops at 0 like the others: the focus-loss rule admits 0 there,
// and spin and field should agree on one range.
constexpr std::array<FieldRange, NumericFieldCount> ranges{{
    {5, "5", true, 0},
    {5, "5", true, 0},
    {255, "255", true, 0},
    {144, "144", true, 0},
    {127, "127", false, 0},
}};

constexpr int Backspace = 8;

} // namespace

const std::array<FieldRange, NumericFieldCount>& numericFieldRanges()
{
    return ranges;
}

bool passesKeyFilter(int characterCode)
{
    return characterCode == Backspace || (characterCode >= '0' && characterCode <= '9');
}

QString textAfterFocusLoss(const QString& text, const FieldRange& range)
{
    QString result = text;
    if (fieldValue(result) > range.maximum)
        result = QString::fromLatin1(range.textAboveMaximum);
    if (fieldValue(result) < 0)
        result = QStringLiteral("0");
    if (range.emptyBecomesZero && result.isEmpty())
        result = QStringLiteral("0");
    return result;
}

} // namespace ardenza
