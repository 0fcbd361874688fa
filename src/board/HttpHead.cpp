#include "board/HttpHead.h"

#include <algorithm>

namespace ardenza::board {
namespace {

// RFC 9110's token characters: a method or a field name.
bool isToken(const QByteArray& text)
{
    static constexpr std::string_view others = "!#$%&'*+-.^_`|~";
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               others.find(c) != std::string_view::npos;
    });
}

// Visible characters, blanks and bytes beyond ASCII; no control character.
bool isFieldValue(const QByteArray& text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

} // namespace

std::optional<HttpHead> HttpHead::parse(const QByteArray& bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    HttpHead head;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Every line ends in CR LF; the last one's LF is the blank line's.
        QByteArray line = lines[i];
        if (i + 1 < lines.size()) {
            if (!line.endsWith('\r'))
                return std::nullopt;
            line.chop(1);
        }
        if (i == 0) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/') ||
                !isFieldValue(parts[1]) || parts[1].contains(' ') ||
                (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0"))
                return std::nullopt;
            head.method = parts[0];
            head.target = parts[1];
            head.version = parts[2];
            continue;
        }
        // No folded lines, no blank before the colon.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return std::nullopt;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (!isToken(name) || !isFieldValue(value))
            return std::nullopt;
        head.fields.append({name.toLower(), value});
    }
    return head;
}

bool HttpHead::has(const QByteArray& name) const
{
    return std::any_of(fields.begin(), fields.end(), [&](const auto& field) { return field.first == name; });
}

QByteArray HttpHead::value(const QByteArray& name) const
{
    const auto found =
        std::find_if(fields.begin(), fields.end(), [&](const auto& field) { return field.first == name; });
    return found == fields.end() ? QByteArray() : found->second;
}

QUrl HttpHead::url() const
{
    // A fixed origin in front, so that a target such as //host/path stays a path.
    return QUrl::fromEncoded("http://board" + target);
}

bool HttpHead::announcesBody() const
{
    return has("transfer-encoding") || std::any_of(fields.begin(), fields.end(), [](const auto& field) {
               return field.first == "content-length" && field.second != "0";
           });
}

bool HttpHead::asksForWebSocket() const
{
    return value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

} // namespace ardenza::board
