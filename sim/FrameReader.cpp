/*
 * feed keeps an unfinished frame in partial_ between calls, so a frame split over reads is joined,
 * and returns every frame these bytes complete.
 */
#include "sim/FrameReader.h"

namespace ardenza::sim {
namespace {

constexpr char FrameStart = char(0xFF);

} // namespace

QList<QByteArray> FrameReader::feed(const QByteArray& bytes)
{
    QList<QByteArray> frames;
    for (const char byte : bytes) {
        if (partial_.isEmpty()) {
            if (byte == FrameStart)
                partial_.append(byte);
            continue;
        }
        // A bad count after FF drops the frame; if that byte is itself FF, it starts a new one.
        if (partial_.size() == 1 && byte != 2 && byte != 3) {
            partial_.clear();
            if (byte == FrameStart)
                partial_.append(byte);
            continue;
        }
        partial_.append(byte);
        // A frame is whole at FF, its count, and count more bytes: a count of 2 gives 4 bytes.
        if (partial_.size() == 2 + partial_.at(1)) {
            frames.append(partial_);
            partial_.clear();
        }
    }
    return frames;
}

} // namespace ardenza::sim
