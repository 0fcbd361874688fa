#pragma once

#include "support/TestFolder.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <thread>

#include <sys/inotify.h>
#include <sys/types.h>

// Things a path typed into a file dialog can name that are no profile, and
// the means to see that the profile code left them alone.
namespace ardenza::testing {

enum class NotAProfile {
    Nothing,
    Folder,
    Fifo,
    CharacterDevice, // a node of our own for the null device
    Socket,
    LinkToDevice,  // a symbolic link to such a node
    OversizedFile, // a sparse regular file of 1 GiB
    SystemZero,    // /dev/zero itself, never written to
};

const char* nameOf(NotAProfile kind);

// A data column "kind" with one row per kind.
void addKindRows(std::initializer_list<NotAProfile> kinds);

// Makes the thing in the folder, or says why this process cannot.
struct MadeThing {
    QString path;
    QString skipReason; // non-empty: not made
};

MadeThing makeNotAProfile(const TestFolder& folder, NotAProfile kind);

// What stands at a path, links followed and not; equal when nothing changed.
struct PathState {
    mode_t linkMode = 0;
    mode_t mode = 0;
    dev_t device = 0;
    ino_t inode = 0;
    dev_t representedDevice = 0;
    off_t size = 0;
    uid_t owner = 0;
    gid_t group = 0;

    bool operator==(const PathState&) const = default;
};

PathState stateOf(const QString& path);

// Counts inotify events of a path (of a link's target), whoever causes them.
class EventWatch {
public:
    EventWatch(const QString& path, uint32_t mask);
    ~EventWatch();
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;

    // Events so far whose mask has one of the bits of `of`. The kernel queues
    // an event inside the call that causes it, so a finished call has left all
    // of its own; it merges an event with an identical one queued just before.
    int events(uint32_t of = IN_ALL_EVENTS) const;

private:
    int fd_;
};

// Holds the write end of a FIFO ready: a reader that blocks opening it is let
// through and at once sees the end, so a read that would hang for ever ends
// and the test fails on what it checks instead. Both ends are opened through
// a handle on the FIFO itself, which stays valid whatever becomes of its name.
class FifoPartner {
public:
    explicit FifoPartner(const QString& path);
    ~FifoPartner();
    FifoPartner(const FifoPartner&) = delete;
    FifoPartner& operator=(const FifoPartner&) = delete;

private:
    int handle_;
    QByteArray itself_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

// Whether this process's memory stayed far below what holding a large file
// would take, from the moment the watch was made.
class MemoryWatch {
public:
    MemoryWatch();

    // The peak grew by less than 64 MiB.
    bool stayedFlat() const;

private:
    qint64 peakBefore_;
};

// A thing placed in the folder and watched while the profile code works on
// it. A FIFO gets a partner, so that a read that would block cannot hang the
// test.
class PlacedThing {
public:
    PlacedThing(const TestFolder& folder, NotAProfile kind);

    const QString& path() const { return made_.path; }
    const QString& skipReason() const { return made_.skipReason; }

    // Still the same thing, never opened, and nothing new beside it.
    bool leftAlone() const;

    // Far below the 1 GiB that a read of the oversized file or of /dev/zero would take.
    bool memoryStayedFlat() const { return memory_->stayedFlat(); }

private:
    const TestFolder& folder_;
    MadeThing made_;
    PathState before_;
    QStringList entriesBefore_;
    std::optional<EventWatch> openings_;
    std::optional<FifoPartner> partner_;
    std::optional<MemoryWatch> memory_;
};

} // namespace ardenza::testing

Q_DECLARE_METATYPE(ardenza::testing::NotAProfile)
