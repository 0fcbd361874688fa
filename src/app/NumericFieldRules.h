#pragma once

#include <QString>

#include <array>

// The ranges of the five numeric fields, and the two rules that keep a
// field's text usable: which typed characters pass, and how the text is
// pulled into range when the field loses the focus.
namespace ardenza {

// Every field's lower bound is 0.
struct FieldRange {
    int maximum;
    bool emptyBecomesZero;
};

inline constexpr int NumericFieldCount = 5;

// Indexed like the numeric panels 0..4.
const std::array<FieldRange, NumericFieldCount>& numericFieldRanges();

// Only Backspace (8) and the digits pass.
bool passesKeyFilter(int characterCode);

// The text the field takes at focus loss; strict comparisons on the field value.
QString textAfterFocusLoss(const QString& text, const FieldRange& range);

} // namespace ardenza
