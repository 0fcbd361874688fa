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

// HTTP/1.x's minor digit; none for another major version or form.
std::optional<int> minorVersionOf(const QByteArray& version)
{
    if (version.size() != 8 || !version.startsWith("HTTP/1.") || version[7] < '0' || version[7] > '9')
        return std::nullopt;
    return version[7] - '0';
}

// An origin-form target as it is; an absolute-form one (RFC 9112 3.2.2) split
// into its authority and the origin form of the rest.
bool takeTarget(const QByteArray& target, HttpHead& head)
{
    if (!isFieldValue(target))
        return false;
    if (target.startsWith('/')) {
        head.target = target;
        return true;
    }
    static const QByteArray scheme = QByteArrayLiteral("http://");
    if (target.left(scheme.size()).toLower() != scheme)
        return false;
    const QByteArray rest = target.mid(scheme.size());
    const auto pathStart = qsizetype(
        std::find_if(rest.begin(), rest.end(), [](char c) { return c == '/' || c == '?'; }) - rest.begin());
    head.authority = Authority::parse(rest.left(pathStart));
    if (!head.authority)
        return false;
    head.target = rest.mid(pathStart);
    if (!head.target.startsWith('/'))
        head.target.prepend('/');
    return true;
}

} // namespace

std::optional<HttpHead> HttpHead::parse(const QByteArray& bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    HttpHead head;
    int hosts = 0;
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
            if (parts.size() != 3 || !isToken(parts[0]) || !takeTarget(parts[1], head))
                return std::nullopt;
            const std::optional<int> minor = minorVersionOf(parts[2]);
            if (!minor)
                return std::nullopt;
            head.method = parts[0];
            head.minorVersion = *minor;
            continue;
        }
        // No folded lines, no blank before the colon.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return std::nullopt;
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (!isToken(name) || !isFieldValue(value))
            return std::nullopt;
        if (name == "host") {
            // Ignored after an absolute target (RFC 9112 3.2.3), but still once and well formed.
            const std::optional<Authority> named = Authority::parse(value);
            if (!named || ++hosts > 1)
                return std::nullopt;
            if (!head.authority)
                head.authority = named;
        }
        head.fields.append({name, value});
    }
    // RFC 9112 3.2: an HTTP/1.1 request without Host is refused.
    if (head.isHttp11() && hosts == 0)
        return std::nullopt;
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
