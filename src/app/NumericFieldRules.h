#pragma once

#include <QString>

#include <array>

// The ranges of the five numeric fields, and the two rules that keep a
// field's text usable: which typed text passes, and how the text is pulled
// into range when the field loses the focus.
namespace ardenza {

// Every field's lower bound is 0.
struct FieldRange {
    int maximum;
    bool emptyBecomesZero;
};

inline constexpr int NumericFieldCount = 5;

// Indexed like the numeric panels 0..4.
const std::array<FieldRange, NumericFieldCount>& numericFieldRanges();

// Whether a key's text may reach the field: digits do; a text that is
// empty or made of control characters inserts nothing and keeps the key's
// editing action (Backspace brings "\b", Delete under X11 "\x7f"); any
// other text is dropped.
bool keyTextPasses(const QString& text);

// Whether an input method's commit may enter the field: only if every
// character of it is a digit.
bool commitPasses(const QString& commit);

// The text the field takes at focus loss; strict comparisons on the field value.
QString textAfterFocusLoss(const QString& text, const FieldRange& range);

} // namespace ardenza
