#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <optional>
#include <utility>

// The head of one HTTP/1.x request, as the board reads it: the request line
// and the header fields, nothing after the blank line. Strict: anything a
// browser does not send is no head at all, so that nothing the board reads
// can mean two things.
namespace ardenza::board {

struct HttpHead {
    QByteArray method;
    QByteArray target;                               // as sent, in origin form: /path?query
    QByteArray version;                              // HTTP/1.1 or HTTP/1.0
    QList<std::pair<QByteArray, QByteArray>> fields; // names in lower case, values trimmed

    // The head's bytes without the blank line that ends it; none when it is malformed.
    static std::optional<HttpHead> parse(const QByteArray& bytes);

    bool has(const QByteArray& name) const;         // name in lower case
    QByteArray value(const QByteArray& name) const; // the first such field's; empty without one
    QUrl url() const;                               // the target's path and query
    // A Content-Length other than 0, or any Transfer-Encoding.
    bool announcesBody() const;
    bool asksForWebSocket() const;
};

} // namespace ardenza::board
