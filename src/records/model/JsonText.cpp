#include "records/model/JsonText.h"

#include <QLocale>
#include <QStringEncoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace ardenza::records {
namespace {

// Writes the escape of an ASCII character that needs one, returning the end.
char* writeEscape(char* out, char c)
{
    constexpr char Hex[] = "0123456789abcdef";
    *out++ = '\\';
    switch (c) {
    case '"':
    case '\\':
        *out++ = c;
        break;
    case '\b':
        *out++ = 'b';
        break;
    case '\f':
        *out++ = 'f';
        break;
    case '\n':
        *out++ = 'n';
        break;
    case '\r':
        *out++ = 'r';
        break;
    case '\t':
        *out++ = 't';
        break;
    default:
        *out++ = 'u';
        *out++ = '0';
        *out++ = '0';
        *out++ = Hex[uchar(c) >> 4];
        *out++ = Hex[uchar(c) & 0xf];
    }
    return out;
}

// Written in place, ASCII character by character and every run of others
// through the UTF-8 encoder, returning the end: a page of records holds
// thousands of values. The room for it is the caller's.
char* writeEscaped(char* end, QStringView value)
{
    for (qsizetype i = 0; i < value.size();) {
        const char16_t unit = value[i].unicode();
        if (unit >= 0x80) {
            qsizetype runEnd = i + 1;
            while (runEnd < value.size() && value[runEnd].unicode() >= 0x80)
                ++runEnd;
            QStringEncoder encoder(QStringEncoder::Utf8);
            end = encoder.appendToBuffer(end, value.sliced(i, runEnd - i));
            i = runEnd;
            continue;
        }
        const char c = char(unit);
        if (uchar(c) < 0x20 || c == '"' || c == '\\')
            end = writeEscape(end, c);
        else
            *end++ = c;
        ++i;
    }
    return end;
}

} // namespace

void JsonText::beforeValue()
{
    if (afterValue_)
        out_ += ',';
}

JsonText& JsonText::beginObject()
{
    beforeValue();
    out_ += '{';
    afterValue_ = false;
    return *this;
}

JsonText& JsonText::endObject()
{
    out_ += '}';
    afterValue_ = true;
    return *this;
}

JsonText& JsonText::beginArray()
{
    beforeValue();
    out_ += '[';
    afterValue_ = false;
    return *this;
}

JsonText& JsonText::endArray()
{
    out_ += ']';
    afterValue_ = true;
    return *this;
}

JsonText& JsonText::key(QLatin1StringView name)
{
    // In one write: a page of records has thousands of keys.
    const qsizetype start = out_.size();
    const bool comma = afterValue_;
    out_.resize(start + name.size() + (comma ? 4 : 3));
    char* at = out_.data() + start;
    if (comma)
        *at++ = ',';
    *at++ = '"';
    at = std::copy(name.begin(), name.end(), at);
    *at++ = '"';
    *at = ':';
    afterValue_ = false;
    return *this;
}

JsonText& JsonText::text(QStringView value)
{
    // In one write with its comma and quotes: most values are short.
    constexpr qsizetype MostBytesPerUnit = 6; // \u00XX
    const qsizetype start = out_.size();
    out_.resize(start + MostBytesPerUnit * value.size() + 3);
    char* end = out_.data() + start;
    if (afterValue_)
        *end++ = ',';
    *end++ = '"';
    end = writeEscaped(end, value);
    *end++ = '"';
    out_.truncate(end - out_.constData());
    afterValue_ = true;
    return *this;
}

JsonText& JsonText::number(qint64 value)
{
    beforeValue();
    char digits[24];
    out_.append(digits, std::to_chars(std::begin(digits), std::end(digits), value).ptr - digits);
    afterValue_ = true;
    return *this;
}

JsonText& JsonText::number(double value)
{
    beforeValue();
    // JSON has no infinity or NaN.
    out_ += std::isfinite(value) ? QByteArray::number(value, 'g', QLocale::FloatingPointShortest)
                                 : QByteArray("null");
    afterValue_ = true;
    return *this;
}

JsonText& JsonText::boolean(bool value)
{
    beforeValue();
    out_ += value ? "true" : "false";
    afterValue_ = true;
    return *this;
}

JsonText& JsonText::null()
{
    beforeValue();
    out_ += "null";
    afterValue_ = true;
    return *this;
}

JsonText& JsonText::written(QByteArrayView json)
{
    beforeValue();
    out_ += json;
    afterValue_ = true;
    return *this;
}

} // namespace ardenza::records
