#include "NumericFieldRules.h"

#include "FieldValue.h"

#include <algorithm>

namespace ardenza {
namespace {

constexpr std::array<FieldRange, NumericFieldCount> ranges{{
    {5, true},
    {5, true},
    {255, true},
    {144, true},
    {127, false},
}};

bool isDigits(const QString& text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isControlText(const QString& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

const std::array<FieldRange, NumericFieldCount>& numericFieldRanges()
{
    return ranges;
}

bool keyTextPasses(const QString& text)
{
    return isControlText(text) || isDigits(text);
}

bool commitPasses(const QString& commit)
{
    return commit.isEmpty() || isDigits(commit);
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
