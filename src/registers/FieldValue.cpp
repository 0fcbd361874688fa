#include "registers/FieldValue.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace ardenza::registers {
namespace {

bool isSkipped(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Collects the longest prefix that forms a number, without the skipped
// characters, in the "C" form that strtod reads.
class NumberScanner {
public:
    explicit NumberScanner(QStringView text) : text_(text) {}

    std::string scan()
    {
        if (peekIs('+') || peekIs('-'))
            take();
        const int mantissaDigits = takeDigits() + (peekIs('.') ? takeFraction() : 0);
        if (mantissaDigits == 0)
            return {};
        takeExponent();
        return number_;
    }

private:
    void skip()
    {
        while (pos_ < text_.size() && isSkipped(text_[pos_]))
            ++pos_;
    }
    bool peekIs(char c)
    {
        skip();
        return pos_ < text_.size() && text_[pos_] == QLatin1Char(c);
    }
    bool peekDigit()
    {
        skip();
        return pos_ < text_.size() && isDigit(text_[pos_]);
    }
    void take() { number_ += static_cast<char>(text_[pos_++].unicode()); }
    int takeDigits()
    {
        int count = 0;
        while (peekDigit()) {
            take();
            ++count;
        }
        return count;
    }
    int takeFraction()
    {
        take(); // the point
        return takeDigits();
    }
    // An exponent counts only when digits follow it; otherwise the number ends before the E.
    void takeExponent()
    {
        if (!(peekIs('E') || peekIs('e')))
            return;
        const qsizetype savedPos = pos_;
        const std::size_t savedLength = number_.size();
        take();
        if (peekIs('+') || peekIs('-'))
            take();
        if (takeDigits() == 0) {
            pos_ = savedPos;
            number_.resize(savedLength);
        }
    }

    QStringView text_;
    qsizetype pos_ = 0;
    std::string number_;
};

} // namespace

double fieldValue(QStringView text)
{
    const std::string number = NumberScanner(text).scan();
    if (number.empty())
        return 0.0;
    // Qt sets the process locale from the environment; the point must stay the
    // separator under a German locale too.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return strtod_l(number.c_str(), nullptr, cLocale);
}

} // namespace ardenza::registers
