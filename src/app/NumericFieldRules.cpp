/*
 * Decides which typed key text and input-method commits a numeric field accepts, and what its text
 * becomes when the focus leaves: clamped to the maximum, raised to "0" below zero, or "0" when
 * empty if the range asks.
 */
#include "app/NumericFieldRules.h"

#include "registers/FieldValue.h"

#include <algorithm>

namespace ardenza::app {
namespace {

bool isDigits(const QString& text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Also true for empty text, since all_of holds over no characters.
bool isControlText(const QString& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

bool keyTextPasses(const QString& text)
{
    return isControlText(text) || isDigits(text);
}

bool commitPasses(const QString& commit)
{
    return commit.isEmpty() || isDigits(commit);
}

// The checks run in order; with a maximum of 255, a field value above 255 becomes "255".
QString textAfterFocusLoss(const QString& text, const registers::FieldRange& range)
{
    QString result = text;
    if (registers::fieldValue(result) > range.maximum)
        result = QString::number(range.maximum);
    if (registers::fieldValue(result) < 0)
        result = QStringLiteral("0");
    if (range.emptyBecomesZero && result.isEmpty())
        result = QStringLiteral("0");
    return result;
}

} // namespace ardenza::app
