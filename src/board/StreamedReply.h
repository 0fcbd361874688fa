#pragma once

#include "board/HttpReply.h"

#include <QObject>
#include <QTimer>

class QTcpSocket;

// An answer whose body is made as the client takes it: its head goes at
// once, then each piece given, in chunks (HTTP/1.1) or up to the end of
// the connection (HTTP/1.0). It asks for the next piece only when less than
// LowWaterBytes of what it was given are still unsent, so that it holds at
// most that and one piece whatever the client does; a client that takes
// nothing for the write timeout is dropped. Ends itself, and the
// connection, when the body is whole and sent, or dropped. A large answer
// made whole elsewhere goes the same way, a slice at a time, so that the
// socket holds no copy of it.
namespace ardenza::board {

class StreamedReply : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype LowWaterBytes = 64 * 1024;

    enum class Framing { Chunked, UntilClose, Length };

    // Takes the socket, read up to the end of its request's head. With
    // Length, the head's body is the whole body, sent by itself.
    StreamedReply(QTcpSocket* socket, const HttpReply& head, Framing framing, int writeTimeoutMs,
                  QObject* parent = nullptr);

    void start(); // sends the head
    // A piece of the body; the last makes it whole.
    void write(const QByteArray& piece, bool last);
    void abort(); // the body cannot be made whole: the client sees it cut short

signals:
    void wanted(); // the next piece, once for each

private:
    void sent();
    void askWhenLow();
    void writeSlice();
    void end();

    QTcpSocket* socket_;
    QByteArray head_;
    Framing framing_;
    QByteArray whole_;      // with Length
    qsizetype wholeAt_ = 0; // what of it is written
    int writeTimeoutMs_;
    bool asked_ = false;
    bool finished_ = false;
    QTimer stalled_;
};

} // namespace ardenza::board
