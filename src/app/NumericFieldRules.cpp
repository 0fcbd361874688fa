#include "NumericFieldRules.h"

#include "FieldValue.h"

namespace ardenza {
namespace {

constexpr std::array<FieldRange, NumericFieldCount> ranges{{
    {5, true},
    {5, true},
    {255, true},
    {144, true},
    {127, false},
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
        result = QString::number(range.maximum);
    if (fieldValue(result) < 0)
        result = QStringLiteral("0");
    if (range.emptyBecomesZero && result.isEmpty())
        result = QStringLiteral("0");
    return result;
}

} // namespace ardenza
