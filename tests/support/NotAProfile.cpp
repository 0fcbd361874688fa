/*
 * Makes things that are not profiles at a path in a test folder, then checks that the code under
 * test leaves them alone. PlacedThing records a thing's stat state and the folder's entries when
 * it is made. It also sets an inotify watch for opens on node kinds, a FifoPartner thread for
 * FIFOs and a watch on peak memory. Afterwards leftAlone and memoryStayedFlat compare against
 * those records.
 */
#include "support/NotAProfile.h"

#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ardenza::testing {
namespace {

// The most memory this process has held at once, in bytes.
qint64 peakResidentBytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, so 51200 becomes 52428800 bytes.
    return qint64(usage.ru_maxrss) * 1024;
}

} // namespace

const char* nameOf(NotAProfile kind)
{
    switch (kind) {
    case NotAProfile::Nothing:
        return "no such file";
    case NotAProfile::Folder:
        return "folder";
    case NotAProfile::Fifo:
        return "FIFO";
    case NotAProfile::CharacterDevice:
        return "device node";
    case NotAProfile::Socket:
        return "socket";
    case NotAProfile::LinkToDevice:
        return "link to a device node";
    case NotAProfile::OversizedFile:
        return "1 GiB file";
    case NotAProfile::SystemZero:
        return "/dev/zero";
    }
    // Reached only for a value outside the enumerators, since the switch names each one.
    return "";
}

void addKindRows(std::initializer_list<NotAProfile> kinds)
{
    QTest::addColumn<NotAProfile>("kind");
    for (const NotAProfile kind : kinds)
        QTest::newRow(nameOf(kind)) << kind;
}

MadeThing makeNotAProfile(const TestFolder& folder, NotAProfile kind)
{
    // For LinkToDevice the node goes under "node" and thing.qcf becomes a link to it, so every
    // kind is tried under a .qcf name.
    const QString path = folder.path(kind == NotAProfile::LinkToDevice ? "node" : "thing.qcf");
    const QByteArray name = QFile::encodeName(path);
    int result = 0;
    switch (kind) {
    case NotAProfile::Nothing:
        return {path, {}};
    case NotAProfile::Folder:
        result = ::mkdir(name.constData(), 0700);
        break;
    case NotAProfile::Fifo:
        result = ::mkfifo(name.constData(), 0600);
        break;
    case NotAProfile::CharacterDevice:
    case NotAProfile::LinkToDevice:
        result = ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3));
        // A process without the right to make device nodes gets a skip reason instead of a fatal
        // error.
        if (result != 0 && (errno == EPERM || errno == EACCES))
            return {{}, QStringLiteral("this process may not make device nodes")};
        break;
    case NotAProfile::Socket:
        result = ::mknod(name.constData(), S_IFSOCK | 0600, 0);
        break;
    case NotAProfile::OversizedFile:
        folder.write("thing.qcf", "[S]\nk=1\n");
        // Growing the small file to 1 << 30 = 1073741824 bytes leaves it sparse, so it costs no
        // disk space, but reading all of it would take 1 GiB.
        result = ::truncate(name.constData(), off_t(1) << 30);
        break;
    case NotAProfile::SystemZero:
        return {QStringLiteral("/dev/zero"), {}};
    }
    if (result != 0)
        qFatal("cannot make %s: %s", name.constData(), strerror(errno));
    if (kind != NotAProfile::LinkToDevice)
        return {path, {}};
    const QString link = folder.path("thing.qcf");
    // The relative target "node" resolves against the link's own folder, so the link works
    // wherever the test folder lives.
    if (!QFile::link("node", link))
        qFatal("cannot link %s", qPrintable(link));
    return {link, {}};
}

PathState stateOf(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat link {};
    struct stat target {};
    // Both calls must succeed. A missing path or a dangling link gives the default state, so
    // Nothing still compares equal while it stays absent.
    if (::lstat(name.constData(), &link) != 0 || ::stat(name.constData(), &target) != 0)
        return {};
    return {link.st_mode,   target.st_mode, target.st_dev, target.st_ino,
            target.st_rdev, target.st_size, target.st_uid, target.st_gid};
}

EventWatch::EventWatch(const QString& path, uint32_t mask) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (fd_ < 0 || ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), mask) < 0)
        qFatal("cannot watch %s", qPrintable(path));
}

EventWatch::~EventWatch()
{
    ::close(fd_);
}

int EventWatch::events(uint32_t of) const
{
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    // The descriptor is non-blocking, so reading stops once the queue is drained. Each record is a
    // header plus len name bytes, and the offset steps over both.
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            count += (event->mask & of) != 0;
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    return count;
}

FifoPartner::FifoPartner(const QString& path)
    : handle_(::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC)),
      itself_(QByteArray("/proc/self/fd/") + QByteArray::number(handle_))
{
    if (handle_ < 0)
        qFatal("cannot hold %s", qPrintable(path));
    thread_ = std::thread([this] {
        while (!stopping_) {
            // The write open waits until some reader opens the FIFO. Closing it at once gives that
            // reader end-of-file. The loop then waits for the next reader.
            const int fd = ::open(itself_.constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            ::close(fd);
        }
    });
}

FifoPartner::~FifoPartner()
{
    stopping_ = true;
    // A reader of our own releases the partner's waiting open.
    const int fd = ::open(itself_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    thread_.join();
    ::close(fd);
    ::close(handle_);
}

PlacedThing::PlacedThing(const TestFolder& folder, NotAProfile kind)
    : folder_(folder), made_(makeNotAProfile(folder, kind)), before_(stateOf(made_.path)),
      entriesBefore_(folder.entries())
{
    if (!made_.skipReason.isEmpty())
        return;
    // Opening a node can act on its device; /dev/zero is left out, as
    // other processes open it at any time.
    if (kind == NotAProfile::Fifo || kind == NotAProfile::CharacterDevice || kind == NotAProfile::Socket ||
        kind == NotAProfile::LinkToDevice)
        openings_.emplace(made_.path, IN_OPEN);
    if (kind == NotAProfile::Fifo)
        partner_.emplace(made_.path);
    memory_.emplace();
}

bool PlacedThing::leftAlone() const
{
    // Kinds without a node have no openings_ watch, so only their stat state and the folder
    // entries decide.
    return stateOf(made_.path) == before_ && !(openings_ && openings_->events() > 0) &&
           folder_.entries() == entriesBefore_;
}

MemoryWatch::MemoryWatch() : peakBefore_(peakResidentBytes()) {}

bool MemoryWatch::stayedFlat() const
{
    // The limit is 64 * 1024 * 1024 = 67108864 bytes, far below the 1 GiB a full read would add.
    return peakResidentBytes() - peakBefore_ < 64 * 1024 * 1024;
}

} // namespace ardenza::testing
