#pragma once

#include "board/Authority.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <optional>
#include <utility>

// The head of one HTTP/1.x request, as the board reads it: the request line
// and the header fields, nothing after the blank line. Strict: anything a
// browser does not send is no head at all, so that nothing the board reads
// can mean two things. An HTTP/1.1 head names its host exactly once, in a
// Host field of uri-host[:port]; an absolute target's authority stands for it.
namespace ardenza::board {

struct HttpHead {
    QByteArray method;
    QByteArray target;                               // in origin form: /path?query
    int minorVersion = 1;                            // of HTTP/1.x; one beyond 1 is read as 1.1
    std::optional<Authority> authority;              // none only in an HTTP/1.0 head without Host
    QList<std::pair<QByteArray, QByteArray>> fields; // names in lower case, values trimmed

    // The head's bytes without the blank line that ends it; none when it is malformed.
    static std::optional<HttpHead> parse(const QByteArray& bytes);

    bool has(const QByteArray& name) const;         // name in lower case
    QByteArray value(const QByteArray& name) const; // the first such field's; empty without one
    QUrl url() const;                               // the target's path and query
    bool isHttp11() const { return minorVersion >= 1; }
    // A Content-Length other than 0, or any Transfer-Encoding.
    bool announcesBody() const;
    bool asksForWebSocket() const;
};

} // namespace ardenza::board
