#include "profile/ProfileFile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ardenza::profile {
namespace {

using ReadStatus = ProfileFile::ReadStatus;
using ReadResult = ProfileFile::ReadResult;
using Refusal = ProfileFile::Refusal;
constexpr qsizetype SizeLimit = ProfileFile::SizeLimit;
// What readPieces() holds at a time.
constexpr qsizetype PieceSize = 64 * 1024;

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
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }

    int get() const { return fd_; }

private:
    int fd_;
};

bool isNothing(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

Refusal judge(const struct stat& info, qsizetype sizeLimit)
{
    if (!S_ISREG(info.st_mode))
        return Refusal::NotARegularFile;
    return info.st_size <= sizeLimit ? Refusal::None : Refusal::TooLarge;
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

// A regular file opened for reading, or why there is none. The type and
// size are checked on the opened file, so a swap between looking at the
// name and opening it changes nothing.
class OpenedProfile {
public:
    OpenedProfile(const QString& path, qsizetype sizeLimit) : fd_(-1)
    {
        const QByteArray name = QFile::encodeName(path);
        struct stat info {};
        // Looking at the name first keeps a FIFO or a device from being opened at all.
        if (::stat(name.constData(), &info) != 0) {
            failure_ = notOpened(errno);
            return;
        }
        if (const Refusal why = judge(info, sizeLimit); why != Refusal::None) {
            failure_ = refused(why);
            return;
        }
        fd_ = Descriptor(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (fd_.get() < 0)
            failure_ = notOpened(errno);
        else if (::fstat(fd_.get(), &info) != 0)
            failure_ = refused(Refusal::Unreadable, errno);
        else if (const Refusal why = judge(info, sizeLimit); why != Refusal::None)
            failure_ = refused(why);
        else
            size_ = qsizetype(info.st_size);
    }

    const std::optional<ReadResult>& failure() const { return failure_; }
    int fd() const { return fd_.get(); }
    qsizetype size() const { return size_; }

private:
    Descriptor fd_;
    std::optional<ReadResult> failure_;
    qsizetype size_ = 0;
};

} // namespace

ProfileFile::ReadResult ProfileFile::read(const QString& path)
{
    const OpenedProfile file(path, SizeLimit);
    if (file.failure())
        return *file.failure();
    std::optional<QByteArray> bytes = readBounded(file.fd(), file.size());
    if (!bytes)
        return errno == 0 ? refused(Refusal::TooLarge) : refused(Refusal::Unreadable, errno);
    return {ReadStatus::Read, std::move(*bytes)};
}

ProfileFile::ReadStatus ProfileFile::readPieces(const QString& path,
                                                const std::function<bool(QByteArrayView)>& take)
{
    const OpenedProfile file(path, std::numeric_limits<qsizetype>::max());
    if (file.failure())
        return file.failure()->status;
    QByteArray piece(PieceSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(file.fd(), piece.data(), size_t(piece.size()));
        if (got == 0)
            return ReadStatus::Read;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return ReadStatus::Refused;
        }
        if (!take(QByteArrayView(piece.constData(), got)))
            return ReadStatus::Read;
    }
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

} // namespace ardenza::profile
