#pragma once

#include <QByteArray>
#include <QList>

// Cuts the byte stream from the tool into frames: FF, a count of 2 or 3,
// then that many bytes. Bytes outside a frame, and a frame with any other
// count, are dropped until the next FF.
namespace ardenza::sim {

class FrameReader {
public:
    QList<QByteArray> feed(const QByteArray& bytes);

private:
    QByteArray partial_;
};

} // namespace ardenza::sim
