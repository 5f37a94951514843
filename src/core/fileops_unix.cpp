// SPDX-License-Identifier: MIT
#include "core/fileops.h"
#include "core/fileops_p.h"
#include "core/runlimits.h"

#include "core/sysutils.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef FICLONE
#define FICLONE _IOW(0x94, 9, int)
#endif

// Who touches what. A run has the thread that calls it (the window's) and, while a breather is
// set, two threads of its own: "qv-copying" does every step's work (each system call on a user's
// file or folder: open, stat, read, write, sync, link, rename) and "qv-syncing" syncs and names
// the batches of waiting copies.
// - FolderRun::State: the calling thread alone, every field. The threads never see it.
// - Step (one call's work) and Batch (one batch's sync and names): handed whole to a thread, read
//   back by the calling thread only once the thread has marked the work done (under the lane's
//   mutex). Given up, they are the thread's alone; the calling thread never reads them again.
// - Shared by shared_ptr, never by reference: the folder's descriptor (SharedFd), the waiting
//   copies' descriptors, and each piece of work's StepControl (an atomic: the one field both
//   threads write while the work goes on). So a thread stuck in a system call owns what it needs
//   however long it stays, and its descriptors cannot be closed and reused under it.
// - Lane::Core: under its mutex.

using namespace FileOpsPrivate;

namespace {

// Copies wait for their batch's sync up to this many files or bytes (a run has at most MaxFilesPerRun files,
// and the descriptors may allow fewer). One sync of the file system makes many files durable for
// about the price of one. Where the copies wrote their data, a batch goes to the syncing thread as
// soon as that thread is free and the batch holds enough files for one sync, so that the batches
// are synced and named while the next ones are being copied, and the run's end waits for the last
// batch alone (on ext4, 1000 x 1 MiB: 0.91x the time of one sync at the end). Where they are
// clones there is little to write and each sync costs about the same: a run that fits in one
// batch then syncs once, before the names (btrfs 0.92x, xfs 0.96x the time of a sync whenever the
// thread is free).
constexpr size_t MaxWaitingFiles = MaxFilesPerRun;
constexpr qint64 MaxWaitingBytes = qint64(1) << 30;
constexpr size_t MinFilesForOneSync = 8;
// While it waits for a thread of the run, the window is served about this often.
constexpr auto ServeInterval = std::chrono::milliseconds(5);
// Descriptors left for everything else (the window system, the copy's own source and target).
constexpr long SpareDescriptors = 24;
// A lease break is told by this signal, ignored unless someone handles it: the default, SIGIO,
// would end the program.
constexpr int LeaseSignal = SIGURG;

const QString FolderGoneText = QStringLiteral("The destination folder no longer exists");
const QString BeingWrittenText = QStringLiteral("The file is being written by another program");
const QString GivenUpNamingText =
    QStringLiteral("The program ended while the copy was being given its name; it may have it");

// A descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    void reset(int f = -1)
    {
        if (fd >= 0)
            ::close(fd);
        fd = f;
    }
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};
// A descriptor that whoever still needs it holds; closed by the last one.
using SharedFd = std::shared_ptr<Fd>;

// Runs a function at the end of a scope unless dismissed: the one way out of a step.
template <class F> class ScopeGuard
{
public:
    explicit ScopeGuard(F f) : m_f(std::move(f)) {}
    ScopeGuard(const ScopeGuard &) = delete;
    ScopeGuard &operator=(const ScopeGuard &) = delete;
    ~ScopeGuard()
    {
        if (m_active)
            m_f();
    }
    void dismiss() { m_active = false; }

private:
    F m_f;
    bool m_active = true;
};

// A file of ours under a name in a folder, known by its identity.
struct Named {
    QByteArray name;
    dev_t dev = 0;
    ino_t ino = 0;
};

// Removes a name only while it still is our file (same device and inode); a file someone else put
// there is left alone. True when our file no longer has the name.
bool removeOurs(int dir, const Named &ours)
{
    struct stat now;
    if (::fstatat(dir, ours.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (now.st_dev != ours.dev || now.st_ino != ours.ino)
        return true;
    return ::unlinkat(dir, ours.name.constData(), 0) == 0 || errno == ENOENT;
}

// How many more descriptors this process may open, roughly: its limit less those open now.
long descriptorsAvailable()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return long(MaxWaitingFiles) + SpareDescriptors;
    long open = 0;
    if (DIR *d = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(d))
            open += entry->d_name[0] != '.';
        ::closedir(d);
    } else {
        open = 64; // no /proc: a guess on the safe side
    }
    return long(limit.rlim_cur) - open;
}

// What a thread doing a piece of work and the thread waiting for it share. The waiting one may
// give the work up: it then stops at its next piece and gives no file a name. A name being given
// when it is given up cannot be stopped; the waiting side learns that it may have been given.
struct StepControl {
    enum Phase { Working, Naming, GivenUp };
    std::atomic<int> phase{Working};
    bool givenUp() const { return phase.load() == GivenUp; }
    // Before a call that gives a file a name: false once given up.
    bool beginNaming()
    {
        int working = Working;
        return phase.compare_exchange_strong(working, Naming);
    }
    void endNaming()
    {
        int naming = Naming;
        phase.compare_exchange_strong(naming, Working);
    }
    // The waiting side: true when a name was being given at that moment.
    bool giveUp() { return phase.exchange(GivenUp) == Naming; }

    // The named temporary of a copy under way (file systems without unnamed files): whoever takes
    // it from here removes it, the step on its way out or the run that gave the step up.
    void hold(const Named &temporary)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        held = temporary;
    }
    bool release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const bool was = held.has_value();
        held.reset();
        return was;
    }
    std::optional<Named> take()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        std::optional<Named> taken = std::move(held);
        held.reset();
        return taken;
    }

private:
    std::mutex mutex;
    std::optional<Named> held;
};
using SharedControl = std::shared_ptr<StepControl>;

// When a wait for a thread stops: the work was given up, or the program's giveUp says so. Held by
// value for each wait, with no allocation (a run waits once per step).
struct StopWhen {
    SharedControl control;
    const std::function<bool()> *giveUp = nullptr;
    bool any() const { return control || (giveUp && *giveUp); }
    bool operator()() const { return (control && control->givenUp()) || (giveUp && *giveUp && (*giveUp)()); }
};

// A thread that does one kind of the run's work, piece after piece in the order given. It starts
// with its first piece; where no thread can be had, the work is done at once where it is given.
// The thread shares only its queue (Core) with the lane: a lane that ends while its thread is stuck
// in a system call leaves the thread behind, which ends once it has done what is queued.
class Lane
{
    struct Core {
        std::mutex mutex;
        std::condition_variable wake, finished;
        std::deque<std::function<void()>> work;
        quint64 posted = 0, completed = 0;
        // Copies of the counts, read without the mutex while a side spins briefly before it
        // sleeps: most steps take less than waking a sleeping thread costs.
        std::atomic<quint64> postedNow{0}, completedNow{0};
        // The processor each side last spun on (the calling side's, the thread's): where both are
        // on the same one, spinning only keeps the other from running.
        std::atomic<int> callerCpu{-1}, threadCpu{-1};
        bool stopping = false;
    };

public:
    explicit Lane(const char *name) : m_name(name), m_core(std::make_shared<Core>()) {}
    Lane(const Lane &) = delete;
    Lane &operator=(const Lane &) = delete;
    ~Lane()
    {
        bool idle;
        {
            const std::lock_guard<std::mutex> lock(m_core->mutex);
            m_core->stopping = true;
            idle = m_core->completed == m_core->posted;
        }
        m_core->wake.notify_one();
        if (!m_thread.joinable())
            return;
        // An idle thread ends at once; a busy one may never.
        if (idle)
            m_thread.join();
        else
            m_thread.detach();
    }

    // Queues the work; the ticket tells when it is done (pieces end in the order given). The work
    // holds what it needs by value.
    quint64 post(std::function<void()> work)
    {
        std::unique_lock<std::mutex> lock(m_core->mutex);
        if (!m_thread.joinable() && !m_alone) {
            if (threadsRefused()) {
                m_alone = true;
            } else {
                try {
                    m_thread = std::thread([core = m_core, name = m_name] {
                        ::pthread_setname_np(::pthread_self(), name); // as the system's tools show it
                        serve(*core);
                    });
                } catch (const std::system_error &) {
                    m_alone = true;
                }
            }
        }
        const quint64 ticket = ++m_core->posted;
        m_core->postedNow.store(ticket);
        if (m_alone) {
            lock.unlock();
            runOne(*m_core, work);
            return ticket;
        }
        m_core->work.push_back(std::move(work));
        lock.unlock();
        m_core->wake.notify_one();
        return ticket;
    }

    bool done(quint64 ticket)
    {
        const std::lock_guard<std::mutex> lock(m_core->mutex);
        return m_core->completed >= ticket;
    }

    // A thread that has nothing to do (or has yet to start); never where the work is done at once.
    bool free()
    {
        const std::lock_guard<std::mutex> lock(m_core->mutex);
        return !m_alone && m_core->completed == m_core->posted;
    }

    // Until the work of the ticket is done, calling serve and asking stop (either may be empty)
    // every few milliseconds meanwhile. False when stop said so first: the work is then left to
    // its thread.
    bool wait(quint64 ticket, const std::function<void()> &serve, const StopWhen &stop)
    {
        spinUntil(m_core->callerCpu, m_core->threadCpu,
                  [&] { return m_core->completedNow.load() >= ticket; });
        std::unique_lock<std::mutex> lock(m_core->mutex);
        const auto isDone = [&] { return m_core->completed >= ticket; };
        while (!isDone()) {
            if (!serve && !stop.any()) {
                m_core->finished.wait(lock, isDone);
                break;
            }
            if (m_core->finished.wait_for(lock, ServeInterval, isDone))
                break;
            lock.unlock();
            if (serve)
                serve();
            const bool stopped = stop.any() && stop();
            lock.lock();
            if (stopped && !isDone())
                return false;
        }
        return true;
    }

private:
    // What the work raised (no memory) is its own failure: its result keeps the failed value it
    // starts with.
    static void runOne(Core &core, const std::function<void()> &work)
    {
        try {
            work();
        } catch (...) {
        }
        const std::lock_guard<std::mutex> lock(core.mutex);
        core.completedNow.store(++core.completed);
        core.finished.notify_all();
    }

    // A short while until the condition holds (about as long as waking a thread takes). Where the
    // other side runs on another processor, on this one alone: most steps end within microseconds,
    // and a yield is a system call each time. Where both share one, yielding, which lets the other
    // run at once.
    template <class Condition>
    static void spinUntil(std::atomic<int> &mine, const std::atomic<int> &other, Condition done)
    {
        constexpr auto spin = std::chrono::microseconds(100);
        const auto until = std::chrono::steady_clock::now() + spin;
        while (!done()) {
            const int cpu = ::sched_getcpu();
            mine.store(cpu, std::memory_order_relaxed);
            if (cpu < 0 || other.load(std::memory_order_relaxed) == cpu) {
                std::this_thread::yield();
            } else {
                for (int i = 0; i < 32 && !done(); ++i)
                    relax();
            }
            if (std::chrono::steady_clock::now() >= until)
                return;
        }
    }
    static void relax()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    static void serve(Core &core)
    {
        for (;;) {
            std::function<void()> work;
            // The next piece often comes at once (the calling thread hands over step after step).
            spinUntil(core.threadCpu, core.callerCpu,
                      [&] { return core.postedNow.load() > core.completedNow.load(); });
            {
                std::unique_lock<std::mutex> lock(core.mutex);
                core.wake.wait(lock, [&] { return core.stopping || !core.work.empty(); });
                // What is left when the lane ended is still done: each piece finds itself given
                // up, and the removal of a temporary is done after all.
                if (core.work.empty())
                    return;
                work = std::move(core.work.front());
                core.work.pop_front();
            }
            runOne(core, work);
        }
    }

    const char *m_name;
    std::shared_ptr<Core> m_core;
    bool m_alone = false;
    std::thread m_thread;
};

enum class Publish { Done, Refused, Failed };

void stepBegins(const char *stage)
{
    if (beforeStep())
        beforeStep()(stage);
}

// Has the folder gone (removed while it was open)? Its link count drops to nought, or its path no
// longer leads to it.
bool folderGone(int dir, const QByteArray &path)
{
    struct stat open, now;
    if (::fstat(dir, &open) != 0)
        return false;
    if (open.st_nlink == 0)
        return true;
    if (::stat(path.constData(), &now) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return now.st_dev != open.st_dev || now.st_ino != open.st_ino;
}

// The work of one call of the run: on the run's copying thread, or where it is called. What it
// needs from the run comes in by value, what it finds goes back the same way.
struct Step {
    SharedFd dir;
    QString folder;
    QByteArray folderPath;
    SharedControl control = std::make_shared<StepControl>();
    bool linksRefused = false;
    bool noReplaceRefused = false; // renameat2's no-replace flag, refused by this folder's file system
    std::optional<dev_t> noCloneFrom, noRangeFrom;
    SharedFd source; // the folder of the last source, held open as a path
    QByteArray sourcePath;
    // What it found: its failure (an errno value, with a text of our own where it says more) and
    // temporaries of ours it could not remove.
    int error = 0;
    QString errorText;
    bool succeeded = false; // where the work tells its outcome here
    std::vector<Named> leftovers;
    int leased = -1;          // the source while a read lease is held on it
    bool dataWritten = false; // the last copy wrote data of its own (no clone, not empty)

    bool fail(int err, const QString &text = QString())
    {
        error = err;
        errorText = text;
        return false;
    }
    // A failure in the destination folder: where the folder is gone, that is the cause.
    bool failHere(int err)
    {
        return folderGone(dir->fd, folderPath) ? fail(ENOENT, FolderGoneText) : fail(err);
    }
    void discard(const Named &ours)
    {
        if (!ours.name.isEmpty() && !removeOurs(dir->fd, ours))
            leftovers.push_back(ours);
    }
    bool renameNoReplace(const char *from, const char *to);
    bool rename(const QByteArray &from, const QByteArray &to);
    Publish linkUnnamed(int fd, const char *name);
    Publish publishUnnamed(int fd, const QByteArray &target, bool failIfExists);
    int openSource(const QByteArray &path);
    int sourceFolder(const QByteArray &folder);
    bool copyContent(int in, int out, const struct stat &st);
    bool copyInto(int in, int out, const struct stat &st, bool leased = true);
    bool copyThroughNamedFile(int in, const struct stat &st, const QByteArray &target, bool failIfExists,
                              bool leased = true);
};

// Renames without ever replacing: the kernel checks and renames in one step. Where the file system
// does not know the flag, the new name is taken by an empty file of our own (created exclusively,
// so nothing is replaced), and a plain rename then moves the old name's file over it: only our own
// file is replaced, and nothing another program put at either name is removed. A kill between the
// two calls leaves that empty file under the new name.
bool Step::renameNoReplace(const char *from, const char *to)
{
    if (!control->beginNaming()) {
        errno = ECANCELED;
        return false;
    }
    ScopeGuard named([&] { control->endNaming(); });
    const int d = dir->fd;
    // A file system that refused the flag once refuses it for the whole run: on a slow one the
    // refused call costs as much as the rename itself.
    if (!noReplaceRefused) {
        if (::renameat2(d, from, d, to, RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        noReplaceRefused = true;
    }
    Fd placeholder(::openat(d, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (placeholder.fd < 0)
        return false;
    struct stat st;
    if (::fstat(placeholder.fd, &st) != 0) {
        const int err = errno;
        ::unlinkat(d, to, 0); // made a moment ago, exclusively
        errno = err;
        return false;
    }
    if (nameReserved())
        nameReserved()(fromSystemName(to));
    if (::renameat(d, from, d, to) == 0)
        return true;
    const int err = errno;
    discard({to, st.st_dev, st.st_ino});
    errno = err;
    return false;
}

bool Step::rename(const QByteArray &from, const QByteArray &to)
{
    stepBegins("rename");
    if (from == to) {
        struct stat st;
        return ::fstatat(dir->fd, from.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? true : fail(errno);
    }
    if (renameNoReplace(from.constData(), to.constData()))
        return true;
    return errno == ECANCELED ? fail(ECANCELED) : failHere(errno);
}

// Gives an unnamed file a name, never replacing anything. Refused where the file system has no
// hard links. A folder removed meanwhile makes it fail (ENOENT, as the kernel says), not refused.
Publish Step::linkUnnamed(int fd, const char *name)
{
    if (!control->beginNaming()) {
        errno = ECANCELED;
        return Publish::Failed;
    }
    ScopeGuard named([&] { control->endNaming(); });
    char proc[32];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc, dir->fd, name, AT_SYMLINK_FOLLOW) == 0)
        return Publish::Done;
    if (errno == ENOENT && ::linkat(fd, "", dir->fd, name, AT_EMPTY_PATH) == 0) // no /proc
        return Publish::Done;
    const int err = errno;
    if (err == ENOENT && folderGone(dir->fd, folderPath)) {
        errno = ENOENT;
        return Publish::Failed;
    }
    errno = err;
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == ENOENT ? Publish::Refused
                                                                               : Publish::Failed;
}

Publish Step::publishUnnamed(int fd, const QByteArray &target, bool failIfExists)
{
    if (beforePublish())
        beforePublish()(QStringLiteral("/proc/self/fd/%1").arg(fd));
    if (failIfExists)
        return linkUnnamed(fd, target.constData());
    // Replacing: a private hidden name first, then one atomic rename over the old file.
    QByteArray temporary;
    Publish linked = Publish::Failed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = toSystemName(temporaryName(fromSystemName(target)));
        linked = linkUnnamed(fd, temporary.constData());
        if (linked != Publish::Failed || errno != EEXIST)
            break;
    }
    if (linked != Publish::Done)
        return linked;
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    if (control->beginNaming()) {
        const bool renamed = ::renameat(dir->fd, temporary.constData(), dir->fd, target.constData()) == 0;
        const int err = errno;
        control->endNaming();
        if (renamed)
            return Publish::Done;
        errno = err;
    } else {
        errno = ECANCELED;
    }
    const int err = errno;
    if (known)
        discard({temporary, st.st_dev, st.st_ino});
    errno = err;
    return Publish::Failed;
}

// The source, opened without ever hanging (a pipe put in its place) and without following a link
// that another user could have planted: a link in a folder that others may write to (all users or
// a group) is followed only when it belongs to this user or to the folder's owner (the kernel's
// rule for sticky folders, applied to every such folder), and then to its target alone, no further
// link. A name that is no link is opened at once (refusing a link), the one call most copies need.
int Step::openSource(const QByteArray &path)
{
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folderOf = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    const QByteArray name = slash < 0 ? path : path.mid(slash + 1);
    const int from = sourceFolder(folderOf);
    if (from < 0)
        return -1;
    const int direct = ::openat(from, name.constData(), flags | O_NOFOLLOW);
    if (direct >= 0 || errno != ELOOP)
        return direct;
    struct stat link;
    if (::fstatat(from, name.constData(), &link, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (!S_ISLNK(link.st_mode)) {
        errno = EAGAIN; // swapped while we looked
        return -1;
    }
    struct stat folderStat;
    if (::fstat(from, &folderStat) != 0)
        return -1;
    if ((folderStat.st_mode & (S_IWOTH | S_IWGRP)) && link.st_uid != ::geteuid() &&
        link.st_uid != folderStat.st_uid) {
        errno = EACCES;
        return -1;
    }
    char target[4096];
    const ssize_t n = ::readlinkat(from, name.constData(), target, sizeof target - 1);
    struct stat again;
    if (n < 0 || ::fstatat(from, name.constData(), &again, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (again.st_ino != link.st_ino || again.st_dev != link.st_dev || again.st_uid != link.st_uid) {
        errno = EAGAIN; // swapped while we looked
        return -1;
    }
    target[n] = '\0';
    return ::openat(from, target, flags | O_NOFOLLOW); // an absolute target ignores the folder
}

// A run's sources come from one folder: it is looked up once and held, as a path, while they do.
int Step::sourceFolder(const QByteArray &folderOf)
{
    if (source && source->fd >= 0 && folderOf == sourcePath)
        return source->fd;
    source = std::make_shared<Fd>(::open(folderOf.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    sourcePath = source->fd >= 0 ? folderOf : QByteArray();
    return source->fd;
}

// The source's content as it was opened: exactly the size it had then, its holes kept as holes.
// A clone of the whole file where the file system shares extents; else copy_file_range (a reflink
// or an in-kernel copy) of each stretch of data, plain reads and writes where that is refused. A
// step given up stops at its next piece.
bool Step::copyContent(int in, int out, const struct stat &st)
{
    const off_t size = st.st_size;
    // The whole file as it is now: a source changed since it was opened is found by the check after
    // the copy.
    if (size > 0 && noCloneFrom != st.st_dev) {
        if (::ioctl(out, FICLONE, in) == 0) {
            if (duringCopy())
                duringCopy()(size); // the one piece
            return control->givenUp() ? fail(ECANCELED) : true;
        }
        if (errno == EOPNOTSUPP || errno == EXDEV || errno == EINVAL || errno == ENOTTY || errno == ENOSYS) {
            noCloneFrom = st.st_dev;
        }
    }
    // Pieces small enough that a step given up stops soon.
    constexpr off_t chunk = off_t(64) << 20;
    dataWritten = size > 0;
    bool range = noRangeFrom != st.st_dev;
    // A file whose blocks cover its size has no holes to look for (as cp judges it).
    const bool dense = off_t(st.st_blocks) * 512 >= size;
    std::vector<char> buffer;
    off_t offset = 0;
    off_t reached = 0; // the end of the last data written
    qint64 copied = 0;
    while (offset < size) {
        if (control->givenUp())
            return fail(ECANCELED);
        off_t data = dense ? offset : ::lseek(in, offset, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // a hole up to the end
        off_t hole = dense || data < 0 ? size : ::lseek(in, data, SEEK_HOLE);
        if (data < 0) {
            if (errno != EINVAL && errno != EOPNOTSUPP)
                return fail(errno);
            data = offset; // the file system does not tell its holes
        }
        if (hole < 0 || hole > size)
            hole = size;
        for (off_t at = data; at < hole;) {
            const size_t want = size_t(std::min(chunk, hole - at));
            ssize_t n = -1;
            if (range) {
                off_t inAt = at, outAt = at;
                n = ::copy_file_range(in, &inAt, out, &outAt, want, 0);
                if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                              errno == EBADF)) {
                    range = false;
                    noRangeFrom = st.st_dev;
                    continue;
                }
            } else {
                buffer.resize(1 << 20);
                n = ::pread(in, buffer.data(), std::min(want, buffer.size()), at);
                for (ssize_t done = 0; n > 0 && done < n;) {
                    const ssize_t w = ::pwrite(out, buffer.data() + done, size_t(n - done), at + done);
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w <= 0)
                        return fail(w < 0 ? errno : EIO);
                    done += w;
                }
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return fail(errno);
            if (n == 0)
                return fail(EAGAIN); // shorter than when it was opened
            at += n;
            reached = at;
            copied += n;
            if (duringCopy())
                duringCopy()(copied);
            if (control->givenUp())
                return fail(ECANCELED);
            // Someone opened the source for writing: the copy stops here (the writer waits for
            // the lease until then).
            if (leased >= 0 && ::fcntl(leased, F_GETLEASE) != F_RDLCK)
                return fail(EAGAIN);
        }
        offset = hole;
    }
    // A hole at the end: the size alone.
    if (reached == size)
        return true;
    return ::ftruncate(out, size) == 0 ? true : fail(errno);
}

// A read lease on the source while it is copied, where this user may take one (the file's owner,
// or with CAP_LEASE) and its file system has them: the kernel grants none while the file is open
// for writing anywhere (a writable shared mapping included) and breaks it when someone opens it
// for writing, which the check after the copy sees. The break is told by a signal that is ignored
// by default (LeaseSignal), so that it never ends the program.
class ReadLease
{
public:
    enum Outcome { Held, NotHeld, Writer };
    ReadLease(int fd, bool wanted) : m_fd(fd)
    {
        if (!wanted || ::fcntl(fd, F_SETSIG, LeaseSignal) != 0) {
            m_outcome = NotHeld;
            return;
        }
        if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
            m_outcome = Held;
        else
            m_outcome = errno == EAGAIN ? Writer : NotHeld; // EACCES: not ours; EINVAL: no leases here
    }
    ~ReadLease() { release(); }
    ReadLease(const ReadLease &) = delete;
    ReadLease &operator=(const ReadLease &) = delete;
    Outcome outcome() const { return m_outcome; }
    // Still held, never broken: nobody opened the file for writing meanwhile. Released at once, so
    // that a writer waiting for it goes on.
    bool keptAndReleased()
    {
        if (m_outcome != Held)
            return true;
        const int now = ::fcntl(m_fd, F_GETLEASE);
        release();
        return now == F_RDLCK;
    }

private:
    void release()
    {
        if (m_outcome == Held)
            ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
        m_outcome = NotHeld;
    }
    int m_fd;
    Outcome m_outcome = NotHeld;
};

// The content, then the source's times where the file system keeps them; the mode was given at
// creation (the source's permission bits less the umask). The source must not have changed
// meanwhile: no writer (as far as a lease tells), and the same size, modification and change time
// as when it was opened.
bool Step::copyInto(int in, int out, const struct stat &st, bool leased)
{
    ReadLease lease(in, leased);
    if (lease.outcome() == ReadLease::Writer)
        return fail(ETXTBSY, BeingWrittenText);
    this->leased = lease.outcome() == ReadLease::Held ? in : -1;
    const bool copied = copyContent(in, out, st);
    this->leased = -1;
    if (!lease.keptAndReleased())
        return fail(EAGAIN);
    if (!copied)
        return false;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out, times) != 0 && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM)
        return fail(errno);
    struct stat after;
    if (::fstat(in, &after) != 0)
        return fail(errno);
    if (after.st_size != st.st_size || after.st_mtim.tv_sec != st.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != st.st_mtim.tv_nsec || after.st_ctim.tv_sec != st.st_ctim.tv_sec ||
        after.st_ctim.tv_nsec != st.st_ctim.tv_nsec)
        return fail(EAGAIN);
    return true;
}

// Where the file system has no unnamed files: a hidden named one, created exclusively. It is ours
// by its identity for as long as this copy goes, and removed on every way out but publication.
bool Step::copyThroughNamedFile(int in, const struct stat &st, const QByteArray &target, bool failIfExists,
                                bool leased)
{
    QByteArray temporary;
    Fd out(-1);
    for (int attempt = 0; attempt < 100 && out.fd < 0; ++attempt) {
        temporary = toSystemName(temporaryName(fromSystemName(target)));
        out.reset(::openat(dir->fd, temporary.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777));
        if (out.fd < 0 && errno != EEXIST)
            return failHere(errno);
    }
    if (out.fd < 0)
        return fail(EBUSY, QStringLiteral("No free name for a temporary file"));
    struct stat ours;
    if (::fstat(out.fd, &ours) != 0) {
        const int err = errno;
        ::unlinkat(dir->fd, temporary.constData(), 0); // made a moment ago, exclusively
        return fail(err);
    }
    const Named underWay{temporary, ours.st_dev, ours.st_ino};
    control->hold(underWay);
    ScopeGuard removeIt([&] {
        if (control->release())
            discard(underWay);
    });
    if (!copyInto(in, out.fd, st, leased))
        return false;
    if (::fdatasync(out.fd) != 0)
        return fail(errno);
    if (beforePublish())
        beforePublish()(inFolder(folder, fromSystemName(temporary)));
    bool published = false;
    if (failIfExists) {
        published = renameNoReplace(temporary.constData(), target.constData());
    } else if (control->beginNaming()) {
        published = ::renameat(dir->fd, temporary.constData(), dir->fd, target.constData()) == 0;
        const int err = errno;
        control->endNaming();
        errno = err;
    } else {
        errno = ECANCELED;
    }
    if (!published)
        return errno == ECANCELED || errno == EEXIST ? fail(errno) : failHere(errno);
    removeIt.dismiss();
    control->release();
    return true;
}

// One copy's work, from opening its source to its name (or, where it waits for its batch, to a
// complete unnamed file). Where waiting copies hold what it needs (descriptors, or its source not
// yet named), or must be named before it (through named files, in order), it stops and says so:
// the run names them and gives the work once more.
struct CopyJob {
    QByteArray source, target;
    bool failIfExists = true;
    bool waits = false;       // an unnamed copy waits for its batch
    bool waitingHeld = false; // the run holds waiting copies
};
struct CopyOutcome {
    bool ok = false;
    bool needsWaitingNamed = false;
    SharedFd unnamed; // the complete copy waiting for its batch
    qint64 bytes = 0;
    bool written = false; // its data written, not cloned
};

CopyOutcome copyWork(Step &s, const CopyJob &job)
{
    stepBegins("copy");
    CopyOutcome o;
    const auto needs = [&] {
        o.needsWaitingNamed = true;
        return o;
    };
    Fd in(s.openSource(job.source));
    if (in.fd < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOENT) && job.waitingHeld)
        return needs(); // the source may be a waiting copy, not yet named
    if (in.fd < 0) {
        s.fail(errno);
        return o;
    }
    struct stat st;
    if (::fstat(in.fd, &st) != 0) {
        s.fail(errno);
        return o;
    }
    if (!S_ISREG(st.st_mode)) {
        s.fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, QStringLiteral("Not a regular file"));
        return o;
    }
    if (job.failIfExists) {
        // Only "no such file" makes the name free; anything else the system says is the cause.
        struct stat existing;
        if (::fstatat(s.dir->fd, job.target.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
            s.fail(EEXIST); // spares the copy; publishing would refuse it anyway
            return o;
        }
        if (errno != ENOENT || folderGone(s.dir->fd, s.folderPath)) {
            s.failHere(errno);
            return o;
        }
    }
    // Where unnamed files turned out to get no name here (no hard links), straight through a named
    // file, after the copies before this one.
    if (s.linksRefused) {
        if (job.waitingHeld)
            return needs();
        o.ok = s.copyThroughNamedFile(in.fd, st, job.target, job.failIfExists);
        return o;
    }
    // Created with the source's permission bits: the kernel takes the umask off, and setuid,
    // setgid and sticky never come along. Readable too: where it cannot be given a name after all,
    // it is the source of a named copy.
    const mode_t mode = st.st_mode & 0777;
    Fd out(::openat(s.dir->fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (out.fd < 0 && (errno == EMFILE || errno == ENFILE) && job.waitingHeld)
        return needs();
    if (out.fd < 0) {
        const int err = errno;
        // A removed folder refuses unnamed files (EPERM on some file systems): the folder is the cause.
        if (folderGone(s.dir->fd, s.folderPath)) {
            s.fail(ENOENT, FolderGoneText);
            return o;
        }
        if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL && err != ENOSYS) {
            s.fail(err);
            return o;
        }
        if (job.waitingHeld)
            return needs();
        o.ok = s.copyThroughNamedFile(in.fd, st, job.target, job.failIfExists);
        return o;
    }
    if (!s.copyInto(in.fd, out.fd, st))
        return o;
    if (job.waits) {
        o.unnamed = std::make_shared<Fd>(out.release());
        o.bytes = st.st_size;
        o.written = s.dataWritten;
        o.ok = true;
        return o;
    }
    if (::fdatasync(out.fd) != 0) {
        s.fail(errno);
        return o;
    }
    const Publish published = s.publishUnnamed(out.fd, job.target, job.failIfExists);
    if (published == Publish::Done) {
        o.ok = true;
        return o;
    }
    if (published == Publish::Failed) {
        if (errno == ECANCELED || errno == EEXIST)
            s.fail(errno);
        else
            s.failHere(errno);
        return o;
    }
    // No hard links here: once more, through a named file.
    s.linksRefused = true;
    out.reset();
    if (::lseek(in.fd, 0, SEEK_SET) != 0) {
        s.fail(errno);
        return o;
    }
    o.ok = s.copyThroughNamedFile(in.fd, st, job.target, job.failIfExists);
    return o;
}

// One batch of waiting copies: synced together, then named in their order. One sync of the file
// system writes many files at once, where a sync of each file would wait for the disk once per
// file; a few are synced one by one, which does not wait for other programs' writes to the same
// file system. The sync of the file system reports any write error since the first of them was
// opened; then each file's own sync tells which failed. A copy that cannot be given its name here
// (no hard links after all) is left to the run, which copies it once more through a named file.
struct Batch {
    struct File {
        SharedFd fd;
        QByteArray name;
        Publish outcome = Publish::Failed;
        int error = ECANCELED;
        QString text;
    };
    std::vector<File> files;
    Step namer; // the folder, the control, and the leftovers of the replacing names
};

void syncAndName(Batch &b)
{
    stepBegins("batch");
    const bool all = b.files.size() >= MinFilesForOneSync && ::syncfs(b.files.front().fd->fd) == 0;
    bool refused = false;
    for (Batch::File &f : b.files) {
        if (b.namer.control->givenUp())
            return;
        if (!all && ::fdatasync(f.fd->fd) != 0) {
            f.error = errno; // not durable: it gets no name
            continue;
        }
        if (refused) {
            f.outcome = Publish::Refused;
            continue;
        }
        f.outcome = b.namer.publishUnnamed(f.fd->fd, f.name, true);
        if (f.outcome == Publish::Failed) {
            f.error = errno;
            if (errno == ENOENT && folderGone(b.namer.dir->fd, b.namer.folderPath))
                f.text = FolderGoneText;
        }
        refused = f.outcome == Publish::Refused;
    }
}

} // namespace

struct FolderRun::State {
    // A copy complete in an unnamed file, waiting for its batch's sync before it gets its name.
    struct Waiting {
        SharedFd fd;
        QByteArray name;
        qint64 bytes;
        quint64 ticket = 0;           // its batch's sync and names; 0 while the batch still fills
        std::shared_ptr<Batch> batch; // set with the ticket
        size_t index = 0;
    };
    QString folder;
    QByteArray folderPath;
    SharedFd dir; // the folder, open for reading (its sync) or, where it is unreadable, as a path
    size_t maxWaiting = 0;
    size_t batchFiles = 0;
    std::deque<Waiting> waiting; // in the order of the copies; the batch filling is at the end
    QSet<QByteArray> waitingNames;
    size_t filling = 0;
    size_t fillingWritten = 0; // of those, copies that wrote their data
    qint64 fillingBytes = 0;
    size_t namesMade = 0;         // by this run, in the folder
    std::vector<Named> leftovers; // temporaries of ours that could not be removed yet
    SharedFd source;              // the folder of the last source, held open as a path
    QByteArray sourcePath;
    std::function<void()> breathe;
    std::function<bool()> giveUp;
    // Copies accepted that did not get their names, and the first cause (errno, our own text).
    QStringList unnamed;
    QString unnamedText;
    SharedControl underWay; // the control of the step on a thread now
    // The device of sources for which the file systems refused a clone or an in-kernel copy: not
    // asked again in this run.
    std::optional<dev_t> noCloneFrom, noRangeFrom;
    // The last step's failure: an errno value (error, below), with a text of our own where it says
    // more.
    QString errorText;
    // Before the fields below, so that they end after them: the copying and the syncing thread.
    Lane copying{"qv-copying"}, syncing{"qv-syncing"};
    int openError = 0;
    int unnamedErrno = 0;
    int error = 0;
    bool opened = false;
    bool readable = false;
    bool linksRefused = false;     // the file system here gives unnamed files no name (no hard links)
    bool noReplaceRefused = false; // the file system here does not know the no-replace rename
    bool failed = false;
    bool finished = false;
    bool result = true;
    // A step or batch was given up: its thread may still hold it, and the run does nothing more.
    bool givenUp = false;
    bool abandoned = false; // the program ends: waits serve the window no more

    bool fail(int err, const QString &text = QString())
    {
        error = err;
        errorText = text;
        return false;
    }
    bool waits(const QByteArray &name) const { return waitingNames.contains(name); }
    const std::function<void()> &serving() const
    {
        static const std::function<void()> none;
        return abandoned ? none : breathe;
    }
    // Does the run's waiting stop? The program ends (its giveUp says so) or the work was given up.
    StopWhen stopping(const SharedControl &control) const { return {control, &giveUp}; }
    void noteUnnamed(const QByteArray &name, int err, const QString &text)
    {
        failed = true;
        unnamed.append(fromSystemName(name));
        if (!unnamedErrno) {
            unnamedErrno = err ? err : EIO;
            unnamedText = text;
        }
    }

    std::shared_ptr<Step> newStep() const;
    void fillStep(Step &step) const;
    void takeBack(Step &step);
    template <class Work> bool runStep(const std::shared_ptr<Step> &step, Work work);
    bool openFolder();
    void addWaiting(const SharedFd &fd, const QByteArray &name, qint64 bytes, bool written);
    void sealBatch();
    void publishReady();
    void publishWaiting();
    void giveUpWaiting();
    bool publishThroughNamedFile(const Waiting &w);
    bool finishNow();
};

void FolderRun::State::fillStep(Step &step) const
{
    step.dir = dir;
    step.folder = folder;
    step.folderPath = folderPath;
    step.linksRefused = linksRefused;
    step.noReplaceRefused = noReplaceRefused;
    step.noCloneFrom = noCloneFrom;
    step.noRangeFrom = noRangeFrom;
    step.source = source;
    step.sourcePath = sourcePath;
}

std::shared_ptr<Step> FolderRun::State::newStep() const
{
    auto step = std::make_shared<Step>();
    fillStep(*step);
    return step;
}

// What a step found that lasts beyond it.
void FolderRun::State::takeBack(Step &step)
{
    linksRefused = linksRefused || step.linksRefused;
    noReplaceRefused = noReplaceRefused || step.noReplaceRefused;
    noCloneFrom = step.noCloneFrom;
    noRangeFrom = step.noRangeFrom;
    source = step.source;
    sourcePath = step.sourcePath;
    error = step.error;
    errorText = step.errorText;
    leftovers.insert(leftovers.end(), step.leftovers.begin(), step.leftovers.end());
}

// A step's work: on the copying thread while the window is served, where there is a window to
// serve; else here. Given up (the program ends), it fails with ECANCELED at once and the step is
// its thread's alone from then on: it names nothing, and what it made goes with it.
template <class Work> bool FolderRun::State::runStep(const std::shared_ptr<Step> &step, Work work)
{
    if (givenUp)
        return fail(ECANCELED);
    if (!breathe) {
        work(*step);
        takeBack(*step);
        return true;
    }
    const quint64 ticket = copying.post([step, work = std::move(work)] { work(*step); });
    underWay = step->control;
    const bool done = copying.wait(ticket, serving(), stopping(step->control));
    underWay.reset();
    if (done) {
        takeBack(*step);
        return true;
    }
    const bool naming = step->control->giveUp();
    givenUp = true;
    // Its named temporary, if any, goes by identity on the syncing thread; the run waits for that
    // no more than for anything else now.
    if (const std::optional<Named> temporary = step->control->take())
        syncing.post([d = dir, t = *temporary] { removeOurs(d->fd, t); });
    return fail(ECANCELED, naming ? GivenUpNamingText : QString());
}

// The folder, opened by the first step that needs it: for reading (its sync) or, where it cannot
// be read, as a path.
bool FolderRun::State::openFolder()
{
    if (opened)
        return dir != nullptr;
    if (givenUp)
        return fail(ECANCELED);
    struct Opened {
        SharedFd fd;
        bool readable = false;
        int error = ECANCELED;
    };
    auto out = std::make_shared<Opened>();
    const auto work = [out, path = folderPath] {
        stepBegins("open folder");
        int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        out->readable = fd >= 0;
        if (fd < 0 && errno == EACCES)
            fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        out->error = fd < 0 ? errno : 0;
        if (fd >= 0)
            out->fd = std::make_shared<Fd>(fd); // closed with the work where nobody takes it
    };
    if (!breathe) {
        work();
    } else if (!copying.wait(copying.post(work), serving(), stopping(nullptr))) {
        givenUp = true;
        openError = ECANCELED;
        return false;
    }
    opened = true;
    dir = out->fd;
    readable = out->readable;
    openError = out->error;
    return dir != nullptr;
}

// A copy joins the batch that fills; a full batch goes to the syncing thread, and where the copies
// held reach the descriptors at hand, the oldest batch is waited for.
void FolderRun::State::addWaiting(const SharedFd &fd, const QByteArray &name, qint64 bytes, bool written)
{
    waiting.push_back({fd, name, bytes, 0, nullptr, 0});
    waitingNames.insert(name);
    ++filling;
    fillingWritten += written;
    fillingBytes += bytes;
    if (filling >= batchFiles || fillingBytes >= MaxWaitingBytes ||
        (filling >= MinFilesForOneSync && fillingWritten > 0 && syncing.free()))
        sealBatch();
    if (waiting.size() >= maxWaiting) {
        sealBatch();
        const Waiting &front = waiting.front();
        if (!syncing.wait(front.ticket, serving(), stopping(front.batch->namer.control))) {
            givenUp = true;
            giveUpWaiting();
            return;
        }
        publishReady();
    }
}

// The batch that fills goes to the syncing thread, which then gives its copies their names, in
// their order, while the window is served and the next copies are made.
void FolderRun::State::sealBatch()
{
    if (filling == 0)
        return;
    auto batch = std::make_shared<Batch>();
    fillStep(batch->namer);
    batch->files.reserve(filling);
    const size_t first = waiting.size() - filling;
    for (size_t i = first; i < waiting.size(); ++i)
        batch->files.push_back({waiting[i].fd, waiting[i].name, Publish::Failed, ECANCELED, QString()});
    const quint64 ticket = syncing.post([batch] { syncAndName(*batch); });
    for (size_t i = 0; i < filling; ++i) {
        waiting[first + i].ticket = ticket;
        waiting[first + i].batch = batch;
        waiting[first + i].index = i;
    }
    filling = 0;
    fillingWritten = 0;
    fillingBytes = 0;
}

// The waiting copies whose batch is done, in the order they were made: named, or else (no hard
// links here) named through a named file now; a copy that could not be made durable or named is
// listed, with the first cause, and makes the run incomplete.
void FolderRun::State::publishReady()
{
    while (!waiting.empty() && waiting.front().ticket && syncing.done(waiting.front().ticket)) {
        const Waiting w = waiting.front();
        waiting.pop_front();
        waitingNames.remove(w.name);
        Batch::File &f = w.batch->files[w.index];
        if (w.index + 1 == w.batch->files.size())
            leftovers.insert(leftovers.end(), w.batch->namer.leftovers.begin(),
                             w.batch->namer.leftovers.end());
        Publish published = f.outcome;
        int err = f.error;
        QString text = f.text;
        if (published == Publish::Refused) {
            linksRefused = true;
            const int stepError = error;
            const QString stepText = errorText;
            published = publishThroughNamedFile(w) ? Publish::Done : Publish::Failed;
            err = error;
            text = errorText;
            // What it fails for is the run's, not the step's that happens to publish it.
            error = stepError;
            errorText = stepText;
        }
        f.fd.reset();
        if (published == Publish::Done)
            ++namesMade;
        else
            noteUnnamed(w.name, err, text);
    }
}

// Where unnamed files cannot be given a name after all (no hard links here), a complete copy
// waiting for its name is copied once more, from itself, through a hidden named file. The copy is
// our own: no lease is asked for it (its own descriptor writes to it).
bool FolderRun::State::publishThroughNamedFile(const Waiting &w)
{
    auto ok = std::make_shared<bool>(false);
    const bool ran = runStep(newStep(), [ok, fd = w.fd, name = w.name](Step &s) {
        stepBegins("named copy");
        struct stat st;
        if (::fstat(fd->fd, &st) != 0 || ::lseek(fd->fd, 0, SEEK_SET) != 0) {
            s.fail(errno);
            return;
        }
        *ok = s.copyThroughNamedFile(fd->fd, st, name, true, false);
    });
    return ran && *ok;
}

// Every waiting copy durable and named, all bytes first.
void FolderRun::State::publishWaiting()
{
    if (waiting.empty())
        return;
    if (givenUp) {
        giveUpWaiting();
        return;
    }
    sealBatch();
    const Waiting &last = waiting.back();
    if (!syncing.wait(last.ticket, serving(), stopping(last.batch->namer.control))) {
        givenUp = true;
        giveUpWaiting();
        return;
    }
    publishReady();
}

// The run does not wait for its batches any more: those done are taken as they are, the others
// given up and their copies listed as without a name (they vanish with their descriptors).
void FolderRun::State::giveUpWaiting()
{
    publishReady();
    for (const Waiting &w : waiting) {
        const bool naming = w.batch && w.batch->namer.control->giveUp();
        noteUnnamed(w.name, ECANCELED, naming ? GivenUpNamingText : QString());
    }
    waiting.clear();
    waitingNames.clear();
    filling = 0;
    fillingWritten = 0;
    fillingBytes = 0;
}

FolderRun::FolderRun(const QString &folder) : m_state(std::make_unique<State>())
{
    State &s = *m_state;
    s.folder = folder;
    const long available = descriptorsAvailable() - SpareDescriptors;
    s.maxWaiting = size_t(std::clamp<long>(available, 0, long(MaxWaitingFiles)));
    // A whole run in one batch where the descriptors allow; else two batches in turn, one synced
    // while the other fills.
    s.batchFiles = s.maxWaiting >= MaxWaitingFiles ? s.maxWaiting : std::max<size_t>(1, s.maxWaiting / 2);
    if (folder.contains(QChar(u'\0'))) {
        s.opened = true;
        s.openError = EINVAL;
        return;
    }
    // The folder is opened by the first step, on the run's thread where there is one.
    s.folderPath = folder.isEmpty() ? QByteArray(".") : toSystemName(folder);
}

FolderRun::~FolderRun()
{
    finish();
}

void FolderRun::setBreather(std::function<void()> breathe)
{
    m_state->breathe = std::move(breathe);
}

void FolderRun::setGiveUp(std::function<bool()> giveUp)
{
    m_state->giveUp = std::move(giveUp);
}

QStringList FolderRun::unnamedCopies() const
{
    return m_state->unnamed;
}

QString FolderRun::unnamedError() const
{
    const State &s = *m_state;
    if (!s.unnamedText.isEmpty())
        return s.unnamedText;
    return s.unnamedErrno ? QString::fromLocal8Bit(std::strerror(s.unnamedErrno)) : QString();
}

bool FolderRun::nameTaken() const
{
    return m_state->error == EEXIST;
}

QString FolderRun::errorString() const
{
    const State &s = *m_state;
    if (!s.errorText.isEmpty())
        return s.errorText;
    switch (s.error) {
    case 0:
        return QString();
    case EAGAIN:
        return QStringLiteral("The file changed while it was being copied");
    case EINVAL:
        return QStringLiteral("Not a valid file name");
    default:
        return QString::fromLocal8Bit(std::strerror(s.error));
    }
}

bool FolderRun::rename(const QString &oldName, const QString &newName)
{
    State &s = *m_state;
    s.error = 0;
    s.errorText.clear();
    if (!isValidFileName(oldName) || !isValidFileName(newName))
        return s.fail(EINVAL);
    if (!s.openFolder())
        return s.fail(s.openError);
    const std::shared_ptr<Step> step = s.newStep();
    const bool ran = s.runStep(step, [from = toSystemName(oldName), to = toSystemName(newName)](Step &st) {
        st.succeeded = st.rename(from, to);
    });
    if (!ran || !step->succeeded) // read only once the work is done
        return false;
    ++s.namesMade;
    return true;
}

bool FolderRun::copy(const QString &source, const QString &newName, bool failIfExists)
{
    State &s = *m_state;
    s.error = 0;
    s.errorText.clear();
    if (s.givenUp)
        return s.fail(ECANCELED);
    // Copies waiting in the run go first whenever this one fails or replaces: the run's question
    // then finds them under their names, and a replacement comes after them.
    s.publishReady();
    ScopeGuard settle([&] { s.publishWaiting(); });
    if (!failIfExists)
        s.publishWaiting();
    if (!isValidFileName(newName) || source.contains(QChar(u'\0')))
        return s.fail(EINVAL);
    if (!s.openFolder())
        return s.fail(s.openError);
    CopyJob job;
    job.source = toSystemName(source);
    job.target = toSystemName(newName);
    job.failIfExists = failIfExists;
    // A copy waits for its batch's sync before it gets its name, unless it replaces a file (then
    // the copies before it are named first).
    job.waits = failIfExists && s.maxWaiting > 0;
    if (failIfExists && s.waits(job.target))
        return s.fail(EEXIST); // spares the copy; publishing would refuse it anyway
    for (;;) {
        job.waitingHeld = !s.waiting.empty();
        auto out = std::make_shared<CopyOutcome>();
        if (!s.runStep(s.newStep(), [out, job](Step &st) { *out = copyWork(st, job); }))
            return false;
        if (out->needsWaitingNamed && job.waitingHeld) {
            // The waiting copies hold descriptors, the source may be one of them, or they must be
            // named before this one: they get their names, and the copy is made once more.
            s.publishWaiting();
            if (s.givenUp)
                return s.fail(ECANCELED);
            continue;
        }
        if (!out->ok)
            return s.error ? false : s.fail(EIO);
        settle.dismiss();
        if (out->unnamed)
            s.addWaiting(out->unnamed, job.target, out->bytes, out->written);
        else
            ++s.namesMade;
        return true;
    }
}

bool FolderRun::finish()
{
    State &s = *m_state;
    return s.finished ? s.result : s.finishNow();
}

// The end: every waiting copy named (or listed), the temporaries of ours that are left removed,
// the folder's entries synced.
bool FolderRun::State::finishNow()
{
    publishWaiting();
    if (finished) // ended meanwhile, from inside the wait (abandon)
        return result;
    bool ok = !failed && !givenUp;
    if (dir && !givenUp) {
        struct Ended {
            std::vector<Named> left;
            int error = ECANCELED;
        };
        auto out = std::make_shared<Ended>();
        out->left = leftovers;
        // The folder's entries on disk: every name this run made. A file system that keeps no
        // folder syncs (EINVAL) had nothing to lose. A folder that cannot be read cannot be synced
        // on its own: its file system is, through an unnamed file made there for that (any
        // descriptor of the file system will do, and it leaves nothing), else through the folder
        // above where that is on the same file system; only where neither can be had, the whole
        // system, which reports nothing.
        const auto work = [out, d = dir, isReadable = readable, path = folderPath] {
            stepBegins("folder sync");
            for (auto it = out->left.begin(); it != out->left.end();)
                it = removeOurs(d->fd, *it) ? out->left.erase(it) : it + 1;
            int err = 0;
            if (isReadable) {
                err = ::fsync(d->fd) == 0 ? 0 : errno;
            } else {
                Fd probe(::openat(d->fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
                struct stat here, above;
                if (probe.fd < 0 && ::fstat(d->fd, &here) == 0) {
                    probe.reset(::open((path + "/..").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                    if (probe.fd >= 0 && (::fstat(probe.fd, &above) != 0 || above.st_dev != here.st_dev))
                        probe.reset();
                }
                if (probe.fd >= 0)
                    err = ::syncfs(probe.fd) == 0 ? 0 : errno;
                else
                    ::sync();
            }
            // Names made in a folder that is gone are gone with it.
            if (err == 0 && folderGone(d->fd, path))
                err = ENOENT;
            out->error = err;
        };
        if (!breathe) {
            work();
        } else if (!syncing.wait(syncing.post(work), serving(), stopping(nullptr))) {
            givenUp = true;
        }
        if (finished)
            return result;
        if (givenUp) {
            ok = false;
        } else {
            leftovers = out->left;
            ok = ok && leftovers.empty();
            // A file system that became read-only during the run may have lost names of it.
            const int err = out->error;
            if (err != 0 && err != EINVAL && !((err == EROFS || err == ENOENT) && namesMade == 0))
                ok = false;
        }
    }
    finished = true;
    result = ok;
    return ok;
}

// The program ends, maybe from inside one of the run's waits, which then never returns: the copy
// under way stops at its next piece and names nothing, and the run ends here without serving the
// window (it waits only while its giveUp lets it).
void FolderRun::abandon()
{
    State &s = *m_state;
    if (s.finished)
        return;
    s.abandoned = true;
    if (s.underWay) {
        s.underWay->giveUp();
        // Its named temporary goes with the run's end, by identity.
        if (const std::optional<Named> temporary = s.underWay->take())
            s.leftovers.push_back(*temporary);
    }
    s.finishNow();
}
