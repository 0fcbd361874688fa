/*
 * Builds a reply's bytes in order: the status line, the fixed fields every reply carries including
 * Connection: close, at most one framing field, the reply's own headers, and then the blank line.
 * wire frames by Content-Length; streamedHead frames by chunked transfer or by none, leaving the
 * body to run until the connection closes.
 */
#include "board/HttpReply.h"

#include <QLocale>

namespace ardenza::board {
namespace {

// Nothing from elsewhere: no inline script or style, no other site, no frames.
constexpr char ContentSecurityPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Any other status gets the phrase "Status", as in "HTTP/1.1 302 Status"; the reason phrase
// carries no meaning in HTTP/1.1.
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    case 426:
        return "Upgrade Required";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

QByteArray HttpReply::wire(bool withBody) const
{
    // The length is the body's even when the body is left out, so a HEAD is told what the GET
    // would send.
    QByteArray bytes = head("Content-Length", QByteArray::number(body.size()));
    if (withBody)
        bytes += body;
    return bytes;
}

QByteArray HttpReply::streamedHead(bool chunked) const
{
    return chunked ? head("Transfer-Encoding", "chunked") : head({}, {});
}

QByteArray HttpReply::head(const QByteArray& framingName, const QByteArray& framingValue) const
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    const auto field = [&bytes](const QByteArray& name, const QByteArray& value) {
        bytes += name + ": " + value + "\r\n";
    };
    field("Date", date(QDateTime::currentDateTimeUtc()));
    field("Content-Type", contentType);
    if (!framingName.isEmpty())
        field(framingName, framingValue);
    field("Connection", "close");
    field("Cache-Control", "no-store");
    field("X-Content-Type-Options", "nosniff");
    field("Referrer-Policy", "no-referrer");
    field("Content-Security-Policy", ContentSecurityPolicy);
    // These are added last and unchecked, so a name already sent above goes out twice.
    for (const auto& [name, value] : headers)
        field(name, value);
    return bytes + "\r\n";
}

QByteArray HttpReply::date(const QDateTime& time)
{
    // In English whatever the station's locale.
    return QLocale::c().toString(time.toUTC(), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'").toLatin1();
}

} // namespace ardenza::board
