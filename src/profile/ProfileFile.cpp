#include "profile/ProfileFile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ardenza {
namespace {

using ReadStatus = ProfileFile::ReadStatus;
using ReadResult = ProfileFile::ReadResult;
using Refusal = ProfileFile::Refusal;
constexpr qsizetype SizeLimit = ProfileFile::SizeLimit;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

bool isNothing(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

Refusal judge(const struct stat& info)
{
    if (!S_ISREG(info.st_mode))
        return Refusal::NotARegularFile;
    return info.st_size <= SizeLimit ? Refusal::None : Refusal::TooLarge;
}

ReadResult refused(Refusal why, int error = 0)
{
    return {ReadStatus::Refused, {}, why, why == Refusal::Unreadable ? qt_error_string(error) : QString()};
}

// Nothing there, or something that cannot be opened.
ReadResult notOpened(int error)
{
    return isNothing(error) ? ReadResult{ReadStatus::Missing, {}} : refused(Refusal::Unreadable, error);
}

// Up to the end, but never more than SizeLimit bytes: the file may grow
// after its size was taken. Nothing, with errno, when it cannot be read;
// nothing with errno 0 when it is too large.
std::optional<QByteArray> readBounded(int fd, qsizetype expectedSize)
{
    QByteArray bytes(std::min(expectedSize, SizeLimit) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > SizeLimit) {
                errno = 0;
                return std::nullopt;
            }
            bytes.resize(std::min(2 * filled, SizeLimit + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
}

} // namespace

ProfileFile::ReadResult ProfileFile::read(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // Looking at the name first keeps a FIFO or a device from being opened at all.
    if (::stat(name.constData(), &info) != 0)
        return notOpened(errno);
    if (const Refusal why = judge(info); why != Refusal::None)
        return refused(why);

    // The opened file is what counts: the name may have been swapped since.
    const Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return notOpened(errno);
    if (::fstat(file.get(), &info) != 0)
        return refused(Refusal::Unreadable, errno);
    if (const Refusal why = judge(info); why != Refusal::None)
        return refused(why);
    std::optional<QByteArray> bytes = readBounded(file.get(), qsizetype(info.st_size));
    if (!bytes)
        return errno == 0 ? refused(Refusal::TooLarge) : refused(Refusal::Unreadable, errno);
    return {ReadStatus::Read, std::move(*bytes)};
}

bool ProfileFile::exists(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ProfileFile::replace(const QString& path, const QByteArray& bytes)
{
    struct stat current {};
    const bool existing = ::stat(QFile::encodeName(path).constData(), &current) == 0;
    if (existing ? !S_ISREG(current.st_mode) : errno != ENOENT)
        return false;

    // QSaveFile's direct-write fallback stays off: a folder that takes no new
    // file fails the write rather than have the file overwritten in place.
    // Unbuffered, so that a short write (a full disk) shows here: QSaveFile
    // itself would commit the cut contents. Left uncommitted, it drops its
    // temporary file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // Only root may give a file away; anyone else's replaced file becomes
    // theirs, as a file they created would.
    if (existing && ::fchown(file.handle(), current.st_uid, current.st_gid) != 0 && errno != EPERM)
        return false;
    return file.write(bytes) == bytes.size() && file.commit();
}

} // namespace ardenza
