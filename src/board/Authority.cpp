/*
 * Reads a request's authority strictly from raw bytes: either a bracketed IPv6 address or a name
 * of unreserved characters, then an optional port of one to five digits. Any other text yields
 * nothing rather than a best guess. The host is lowercased and the port is 80 when none is given.
 * ofOrigin takes only an http origin and parses what follows the scheme.
 */
#include "board/Authority.h"

#include <QHostAddress>

#include <algorithm>

namespace ardenza::board {
namespace {

// A name's characters as browsers send them: letters, digits and "-._~";
// no percent-encoding and no sub-delimiters.
bool isNameCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::optional<quint16> portOf(const QByteArray& digits)
{
    if (digits.isEmpty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // At most five digits reach this line, so toInt cannot overflow; "99999" passes the digit test
    // and is refused by the range check.
    const int port = digits.toInt();
    return port <= 65535 ? std::optional(quint16(port)) : std::nullopt;
}

} // namespace

std::optional<Authority> Authority::parse(const QByteArray& text)
{
    QByteArray host = text;
    QByteArray port;
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        if (close < 0)
            return std::nullopt;
        // For "[::1]:8080" the host is "::1" and rest is ":8080".
        host = text.mid(1, close - 1);
        const QByteArray rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':'))
            return std::nullopt;
        port = rest.mid(1);
        if (!rest.isEmpty() && port.isEmpty())
            return std::nullopt;
        const QHostAddress address(QString::fromLatin1(host));
        // Brackets may hold only an IPv6 address, and one with a zone suffix after '%' is refused.
        if (address.protocol() != QAbstractSocket::IPv6Protocol || host.contains('%'))
            return std::nullopt;
    } else {
        const qsizetype colon = text.indexOf(':');
        if (colon >= 0) {
            host = text.left(colon);
            port = text.mid(colon + 1);
            if (port.isEmpty())
                return std::nullopt;
        }
        if (host.isEmpty() || !std::all_of(host.begin(), host.end(), isNameCharacter))
            return std::nullopt;
    }
    Authority authority{QString::fromLatin1(host).toLower()};
    if (!port.isEmpty()) {
        const std::optional<quint16> number = portOf(port);
        if (!number)
            return std::nullopt;
        authority.port = *number;
    }
    return authority;
}

std::optional<Authority> Authority::ofOrigin(const QByteArray& origin)
{
    static const QByteArray scheme = QByteArrayLiteral("http://");
    if (!origin.startsWith(scheme))
        return std::nullopt;
    return parse(origin.mid(scheme.size()));
}

bool Authority::isLoopback() const
{
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

} // namespace ardenza::board
