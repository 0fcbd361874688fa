#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The host and port a request names, in its Host field, its absolute target
// or its Origin: uri-host [":" port] of RFC 3986, read strictly, so that a
// text such as "127.0.0.1:80:evil" or "[::1]evil.example" names nothing at
// all instead of a loopback host.
namespace ardenza::board {

struct Authority {
    QString host; // in lower case; an IPv6 address without its brackets
    quint16 port = 80;

    static std::optional<Authority> parse(const QByteArray& text);
    // "http://" and an authority, as a browser serializes an origin.
    static std::optional<Authority> ofOrigin(const QByteArray& origin);

    bool isLoopback() const; // localhost, or a loopback address
    bool operator==(const Authority&) const = default;
};

} // namespace ardenza::board
