#include "board/BoardAddress.h"

#include <QAbstractSocket>

#include <algorithm>

namespace ardenza::board {
namespace {

std::optional<quint16> portFrom(const QString& text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    // toUInt takes a leading '+' and spaces; a port is digits only.
    if (!ok || value > 65535 || text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }))
        return std::nullopt;
    return quint16(value);
}

} // namespace

bool BoardAddress::isLoopback() const
{
    return host.isLoopback();
}

QString BoardAddress::text() const
{
    const QString address = host.protocol() == QAbstractSocket::IPv6Protocol
                                ? QStringLiteral("[%1]").arg(host.toString())
                                : host.toString();
    return QStringLiteral("%1:%2").arg(address).arg(port);
}

std::optional<BoardAddress> BoardAddress::parse(const QString& text, QString* error)
{
    QString hostText;
    QString portText = text;
    if (text.startsWith(QLatin1Char('['))) {
        // Searching for "]:" also demands a port: "[::1]" alone has no "]:" and is refused.
        const qsizetype close = text.indexOf(QStringLiteral("]:"));
        if (close < 0) {
            *error = QStringLiteral("'%1' is not [ADDRESS]:PORT: an IPv6 address in brackets needs a port "
                                    "after it, as [::1]:8080")
                         .arg(text);
            return std::nullopt;
        }
        hostText = text.mid(1, close - 1);
        portText = text.mid(close + 2);
    } else if (const qsizetype colon = text.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        // The last colon splits, so an unbracketed IPv6 text such as "::1:8080" leaves a colon in
        // the host and is refused just below.
        hostText = text.left(colon);
        portText = text.mid(colon + 1);
        if (hostText.contains(QLatin1Char(':'))) {
            *error = QStringLiteral("'%1': put an IPv6 address in brackets, as [::1]:8080").arg(text);
            return std::nullopt;
        }
    }
    const std::optional<quint16> port = portFrom(portText);
    if (!port) {
        *error = QStringLiteral("'%1' is not [ADDRESS:]PORT: the port must be a number from 0 to 65535, not "
                                "'%2'")
                     .arg(text, portText);
        return std::nullopt;
    }
    BoardAddress address;
    address.port = *port;
    if (hostText == QLatin1String("localhost"))
        return address;
    // A bare "8080" skips this block and listens on 127.0.0.1. ":8080" enters it with an empty
    // host, fails the dotted test and is refused.
    if (!hostText.isEmpty() || text.contains(QLatin1Char(':'))) {
        // QHostAddress would take "1" for 0.0.0.1; only dotted quads and IPv6.
        const bool dotted = hostText.count(QLatin1Char('.')) == 3 || hostText.contains(QLatin1Char(':'));
        if (!dotted || !address.host.setAddress(hostText)) {
            *error = QStringLiteral("'%1' is not [ADDRESS:]PORT: '%2' is not an IP address (give one "
                                    "such as 127.0.0.1, 0.0.0.0 or [::1], not a host name)")
                         .arg(text, hostText);
            return std::nullopt;
        }
    }
    return address;
}

} // namespace ardenza::board
