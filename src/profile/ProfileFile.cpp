#include "ProfileFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ardenza::ProfileFile {

std::optional<QByteArray> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

bool exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool replace(const QString& path, const QByteArray& bytes)
{
    // QSaveFile's direct-write fallback stays off: a folder that takes no new
    // file fails the write rather than have the file overwritten in place.
    // Unbuffered, so that a short write (a full disk) shows here: QSaveFile
    // itself would commit the cut contents. Left uncommitted, it drops its
    // temporary file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    return file.write(bytes) == bytes.size() && file.commit();
}

} // namespace ardenza::ProfileFile
