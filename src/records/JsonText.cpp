/*
 * Builds JSON text into a byte buffer through chained calls, with afterValue_ recording whether
 * the last thing written was a complete value, so that the next value, key, object or array gets a
 * comma before it. Opening a container or writing a key clears that flag, so the first member, or
 * the value after a key, gets no comma; closing a container sets it again. Nothing here checks
 * nesting, so callers must pair each begin with its end and write a key before each object member
 * themselves.
 */
#include "records/JsonText.h"

#include <QLocale>

#include <cmath>

namespace ardenza::records {
namespace {

void appendEscaped(QByteArray& out, QStringView value)
{
    constexpr char Hex[] = "0123456789abcdef";
    const QByteArray utf8 = value.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // The uchar cast keeps bytes of 0x80 and up, which are negative as char, out of this
            // branch, so UTF-8 sequences are copied as they are.
            if (uchar(c) < 0x20) {
                out += "\\u00";
                out += Hex[uchar(c) >> 4];
                out += Hex[uchar(c) & 0xf];
            } else {
                out += c;
            }
        }
    }
}

} // namespace

// Only a complete value written just before calls for a comma; after a key or an opening bracket
// the flag is false.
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

// Closing writes no comma of its own; setting the flag gives a following sibling its comma.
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

// The name is copied without escaping, so it must hold no quote, backslash or control character.
// Clearing the flag keeps the value that follows from getting a comma.
JsonText& JsonText::key(QLatin1StringView name)
{
    beforeValue();
    out_ += '"';
    out_ += QByteArrayView(name.data(), name.size());
    out_ += "\":";
    afterValue_ = false;
    return *this;
}

JsonText& JsonText::text(QStringView value)
{
    beforeValue();
    out_ += '"';
    appendEscaped(out_, value);
    out_ += '"';
    afterValue_ = true;
    return *this;
}

JsonText& JsonText::number(qint64 value)
{
    beforeValue();
    out_ += QByteArray::number(value);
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

} // namespace ardenza::records
