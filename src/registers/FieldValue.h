#pragma once

#include <QStringView>

namespace ardenza::registers {

// The number a numeric field's text stands for: a decimal number read from
// the start of the text (sign, digits, point, exponent E/e), with blanks, tabs
// and line feeds skipped wherever they stand, the point as separator whatever
// the locale, and 0 when the text does not begin with a number. Overflow gives
// +/-infinity, so a huge run of digits compares above any maximum.
double fieldValue(QStringView text);

} // namespace ardenza::registers
