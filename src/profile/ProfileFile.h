#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Whole-file access for the profile procedures: each call opens, reads or
// writes, and closes; nothing is kept between calls.
namespace ardenza::ProfileFile {

// The file's bytes; nothing when it does not exist or cannot be read.
std::optional<QByteArray> read(const QString& path);

// Whether a file or a link to one stands at the path (folders do not count).
bool exists(const QString& path);

// Replaces the file's contents all at once: the bytes go to a temporary file
// in the same folder, reach the disk, and are renamed over the file, which
// keeps its permissions; a link is written through to its target. On failure
// the file is exactly as it was.
bool replace(const QString& path, const QByteArray& bytes);

} // namespace ardenza::ProfileFile
