#pragma once

#include "registers/Catalogue.h"

#include <QString>

// The two rules that keep a numeric field's text usable: which typed text
// passes, and how the text is pulled into its range when the field loses
// the focus.
namespace ardenza::app {

// Whether a key's text may reach the field: digits do; a text that is
// empty or made of control characters inserts nothing and keeps the key's
// editing action (Backspace brings "\b", Delete under X11 "\x7f"); any
// other text is dropped.
bool keyTextPasses(const QString& text);

// Whether an input method's commit may enter the field: only if every
// character of it is a digit.
bool commitPasses(const QString& commit);

// The text the field takes at focus loss; strict comparisons on the field value.
QString textAfterFocusLoss(const QString& text, const registers::FieldRange& range);

} // namespace ardenza::app
