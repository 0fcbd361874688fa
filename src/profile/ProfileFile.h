#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// File access for the profile procedures: each call opens, reads or writes,
// and closes; nothing is kept between calls.
//
// Only a regular file, or a symbolic link to one, is a profile. A FIFO, a
// device, a socket or a folder is never read and never replaced: reading a
// FIFO can block for ever, a device can deliver bytes without end, and
// renaming over a node would turn it into a plain file.
namespace ardenza::profile {

class ProfileFile {
public:
    // Of what read() takes. It holds the whole file in memory, so a larger
    // file is refused unread: far larger than any profile but one whose field
    // text runs to megabytes. readPieces() has no such limit.
    static constexpr qsizetype SizeLimit = 4 * 1024 * 1024;

    enum class ReadStatus {
        Read,    // the bytes of a regular file
        Missing, // nothing stands at the path (a dangling link included)
        Refused, // something stands there that is no profile, is too large to read whole or cannot be read
    };

    enum class Refusal { None, NotARegularFile, TooLarge, Unreadable };

    struct ReadResult {
        ReadStatus status;
        QByteArray bytes;                // with Read only
        Refusal refusal = Refusal::None; // with Refused only
        QString systemText = {};         // with Unreadable: the system's reason
    };

    // The file's bytes. Never blocks and never reads more than SizeLimit + 1
    // bytes: the type and size are checked on the opened file, so a swap between
    // looking at the name and opening it changes nothing.
    static ReadResult read(const QString& path);

    // Hands the file's bytes to `take` a piece at a time, up to the end or
    // until `take` returns false. Refuses what read() refuses, a file's size
    // aside: it holds one piece at a time, whatever the size. Refused also
    // when the file fails in the middle, after the pieces before.
    static ReadStatus readPieces(const QString& path, const std::function<bool(QByteArrayView)>& take);

    // Whether a regular file or a link to one stands at the path.
    static bool exists(const QString& path);

    // Replaces the file's contents all at once: the bytes go to a temporary file
    // in the same folder, reach the disk, and are renamed over the file, which
    // keeps its permissions and, where the process may keep them, its owner and
    // group; a link is written through to its target. Refuses a path that names
    // anything but a regular file or nothing. On failure the file is exactly as it
    // was.
    static bool replace(const QString& path, const QByteArray& bytes);
};

} // namespace ardenza::profile
