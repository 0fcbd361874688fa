#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

// One answer to one request, before it is written to the socket.
namespace ardenza::board {

struct HttpReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers; // beyond type, length and the common ones

    static HttpReply json(const QJsonDocument& document, int status = 200)
    {
        return json(document.toJson(QJsonDocument::Compact), status);
    }
    // JSON text written elsewhere.
    static HttpReply json(QByteArray compactJson, int status = 200)
    {
        return {status, "application/json", std::move(compactJson), {}};
    }
    // {"error": message}: what was wrong, for the page to show.
    static HttpReply error(int status, const QString& message)
    {
        return json(QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}), status);
    }

    // 426: the path is a WebSocket's, with the Upgrade that RFC 9110 15.5.22 asks for.
    static HttpReply upgradeRequired(const QString& message)
    {
        HttpReply reply = error(426, message);
        reply.headers.append({QByteArray("Upgrade"), QByteArray("websocket")});
        return reply;
    }

    // As it goes on the wire, with the headers every answer of the board
    // has; the connection ends with it. Without the body for a HEAD.
    QByteArray wire(bool withBody = true) const;
    // An HTTP date (RFC 9110 5.6.7): Sun, 06 Nov 1994 08:49:37 GMT.
    static QByteArray date(const QDateTime& time);
    // The head alone, for a body of unknown length that follows in chunks
    // (HTTP/1.1) or up to the connection's end (HTTP/1.0).
    QByteArray streamedHead(bool chunked) const;

private:
    QByteArray head(const QByteArray& framingName, const QByteArray& framingValue) const;
};

} // namespace ardenza::board
