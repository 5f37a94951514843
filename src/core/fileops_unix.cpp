// SPDX-License-Identifier: MIT
#include "core/fileops.h"
#include "core/fileops_p.h"

#include "core/sysutils.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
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

using namespace FileOpsPrivate;

namespace {

// Copies wait for their batch's sync up to this many files or bytes (a run has at most 1000 files,
// and the descriptors may allow fewer). One sync of the file system makes many files durable for
// about the price of one; a batch goes to the syncing thread as soon as that thread is free and
// the batch holds enough files for one sync, so that the batches are synced and named while the
// next ones are being copied, and the run's end waits for the last batch alone.
constexpr size_t MaxWaitingFiles = 1000;
constexpr qint64 MaxWaitingBytes = qint64(1) << 30;
constexpr size_t MinFilesForOneSync = 8;
// A copy at least this big is made on the run's copying thread while the window is served; a
// smaller one takes less than a handing over would cost.
constexpr off_t CopyAsideBytes = off_t(4) << 20;
// While it waits for a thread of the run, the window is served about this often.
constexpr auto ServeInterval = std::chrono::milliseconds(5);
// Descriptors left for everything else (the window system, the copy's own source and target).
constexpr long SpareDescriptors = 24;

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

// A thread that does one kind of the run's work, piece after piece in the order given, so that
// the thread that serves the window never waits for the disk itself. It starts with its first
// piece; where no thread can be had the caller does the work at once.
class Lane
{
public:
    explicit Lane(const char *name) : m_name(name) {}
    Lane(const Lane &) = delete;
    Lane &operator=(const Lane &) = delete;
    ~Lane()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

    // Queues the work; the ticket tells when it is done (pieces end in the order given).
    quint64 post(std::function<void()> work)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_thread.joinable() && !m_alone) {
            try {
                m_thread = std::thread([this] {
                    ::pthread_setname_np(::pthread_self(), m_name); // as the system's tools show it
                    serve();
                });
            } catch (const std::system_error &) {
                m_alone = true;
            }
        }
        const quint64 ticket = ++m_posted;
        if (m_alone) {
            lock.unlock();
            runOne(work);
            return ticket;
        }
        m_work.push_back(std::move(work));
        lock.unlock();
        m_wake.notify_one();
        return ticket;
    }

    bool done(quint64 ticket)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_completed >= ticket;
    }

    // A thread that has nothing to do (or has yet to start); never where the work is done at once.
    bool free()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return !m_alone && m_completed == m_posted;
    }

    // Until the work of the ticket is done, calling serve (if any) every few milliseconds
    // meanwhile; what the work raised is raised here.
    void wait(quint64 ticket, const std::function<void()> &serve)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto isDone = [&] { return m_completed >= ticket; };
        while (!isDone()) {
            if (!serve) {
                m_finished.wait(lock, isDone);
                break;
            }
            if (m_finished.wait_for(lock, ServeInterval, isDone))
                break;
            lock.unlock();
            serve();
            lock.lock();
        }
        if (m_error) {
            std::exception_ptr error = std::move(m_error);
            m_error = nullptr;
            std::rethrow_exception(error);
        }
    }

    // Until every piece given so far is done; serves nothing.
    void waitIdle()
    {
        quint64 last;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            last = m_posted;
        }
        wait(last, {});
    }

private:
    void runOne(const std::function<void()> &work)
    {
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_completed;
        if (error && !m_error)
            m_error = error;
        m_finished.notify_all();
    }

    void serve()
    {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stopping || !m_work.empty(); });
                if (m_work.empty())
                    return;
                work = std::move(m_work.front());
                m_work.pop_front();
            }
            runOne(work);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_finished;
    std::deque<std::function<void()>> m_work;
    quint64 m_posted = 0, m_completed = 0;
    std::exception_ptr m_error;
    bool m_stopping = false;
    bool m_alone = false;
    const char *m_name;
    std::thread m_thread;
};

enum class Publish { Done, Refused, Failed };

} // namespace

struct FolderRun::State {
    // A copy complete in an unnamed file, waiting for its batch's sync before it gets its name.
    struct Waiting {
        int fd;
        QByteArray name;
        qint64 bytes;
        quint64 ticket = 0; // its batch's sync and names; 0 while the batch still fills
        std::shared_ptr<std::vector<Publish>> outcome; // the batch's, file by file
        size_t index = 0;
    };
    QString folder;
    int dir = -1; // the folder, open for reading (its sync) or, where it is unreadable, as a path
    int openError = 0;
    bool readable = false;
    // The file system here gives unnamed files no name (no hard links); found by either thread.
    std::atomic<bool> linksRefused{false};
    size_t maxWaiting = 0;
    size_t batchFiles = 0;
    std::deque<Waiting> waiting; // in the order of the copies; the batch filling is at the end
    QSet<QByteArray> waitingNames;
    size_t filling = 0;
    qint64 fillingBytes = 0;
    bool failed = false;
    bool finished = false;
    bool result = true;
    std::vector<Named> leftovers; // temporaries of ours that could not be removed yet
    Named underWay;               // the named temporary of the copy under way, if any
    QByteArray sourcePath;        // the folder of the last source, held open as a path
    Fd source{-1};
    std::function<void()> breathe;
    std::function<bool()> giveUp;
    // Copies accepted that did not get their names, and the first cause.
    QStringList unnamed;
    int unnamedErrno = 0;
    bool abandoned = false;             // the program ends: waits serve the window no more
    std::atomic<bool> cancelled{false}; // the copy under way stops at its next piece
    // The device of sources for which the file systems refused a clone or an in-kernel copy: not
    // asked again in this run.
    std::optional<dev_t> noCloneFrom, noRangeFrom;
    // The last step's failure: an errno value, with a text of our own where it says more.
    int error = 0;
    QString errorText;
    // Last, so that they end first: the copying thread and the syncing thread.
    Lane copying{"qv-copying"}, syncing{"qv-syncing"};

    bool fail(int err, const QString &text = QString())
    {
        error = err;
        errorText = text;
        return false;
    }
    bool waits(const QByteArray &name) const { return waitingNames.contains(name); }
    void discard(const Named &ours)
    {
        if (!ours.name.isEmpty() && !removeOurs(dir, ours))
            leftovers.push_back(ours);
    }
    std::function<void()> serving() const { return abandoned ? std::function<void()>() : breathe; }
    // Work that waits for the disk: on a thread of the run while the window is served, where there
    // is a window to serve; else here.
    void aside(Lane &lane, const std::function<void()> &work)
    {
        if (breathe && !abandoned)
            lane.wait(lane.post(work), breathe);
        else
            work();
    }

    bool renameNoReplace(const char *from, const char *to);
    Publish linkUnnamed(int fd, const char *name);
    Publish publishUnnamed(int fd, const QByteArray &target, bool failIfExists);
    void addWaiting(int fd, const QByteArray &name, qint64 bytes);
    void sealBatch();
    void publishReady();
    void publishWaiting();
    bool publishThroughNamedFile(int fd, const QByteArray &name);
    int openSource(const QByteArray &path);
    int sourceFolder(const QByteArray &folder);
    bool copyContent(int in, int out, const struct stat &st, bool onThread);
    bool copyInto(int in, int out, const struct stat &st, bool onThread);
    bool copyStep(int in, int out, const struct stat &st, bool durable);
    bool copyThroughNamedFile(int in, const struct stat &st, const QByteArray &target, bool failIfExists);
    bool finishNow();
};

// Renames without ever replacing: the kernel checks and renames in one step. Where the file system
// does not know the flag, the new name is taken by an empty file of our own (created exclusively,
// so nothing is replaced), and a plain rename then moves the old name's file over it: only our own
// file is replaced, and nothing another program put at either name is removed. A kill between the
// two calls leaves that empty file under the new name.
bool FolderRun::State::renameNoReplace(const char *from, const char *to)
{
    if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    Fd placeholder(::openat(dir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (placeholder.fd < 0)
        return false;
    struct stat st;
    if (::fstat(placeholder.fd, &st) != 0) {
        const int err = errno;
        ::unlinkat(dir, to, 0); // made a moment ago, exclusively
        errno = err;
        return false;
    }
    if (nameReserved())
        nameReserved()(QFile::decodeName(to));
    if (::renameat(dir, from, dir, to) == 0)
        return true;
    const int err = errno;
    discard({to, st.st_dev, st.st_ino});
    errno = err;
    return false;
}

// Gives an unnamed file a name, never replacing anything. Refused where the file system has no
// hard links.
Publish FolderRun::State::linkUnnamed(int fd, const char *name)
{
    char proc[32];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc, dir, name, AT_SYMLINK_FOLLOW) == 0)
        return Publish::Done;
    if (errno == ENOENT && ::linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0) // no /proc
        return Publish::Done;
    return errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == ENOENT ? Publish::Refused
                                                                                       : Publish::Failed;
}

Publish FolderRun::State::publishUnnamed(int fd, const QByteArray &target, bool failIfExists)
{
    if (beforePublish())
        beforePublish()(QStringLiteral("/proc/self/fd/%1").arg(fd));
    if (failIfExists)
        return linkUnnamed(fd, target.constData());
    // Replacing: a private hidden name first, then one atomic rename over the old file.
    QByteArray temporary;
    Publish linked = Publish::Failed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = QFile::encodeName(temporaryName(QFile::decodeName(target)));
        linked = linkUnnamed(fd, temporary.constData());
        if (linked != Publish::Failed || errno != EEXIST)
            break;
    }
    if (linked != Publish::Done)
        return linked;
    if (::renameat(dir, temporary.constData(), dir, target.constData()) == 0)
        return Publish::Done;
    const int err = errno;
    struct stat st;
    if (::fstat(fd, &st) == 0)
        discard({temporary, st.st_dev, st.st_ino});
    errno = err;
    return Publish::Failed;
}

// A copy joins the batch that fills; a full batch goes to the syncing thread, and where the copies
// held reach the descriptors at hand, the oldest batch is waited for.
void FolderRun::State::addWaiting(int fd, const QByteArray &name, qint64 bytes)
{
    waiting.push_back({fd, name, bytes, 0, nullptr, 0});
    waitingNames.insert(name);
    ++filling;
    fillingBytes += bytes;
    if (filling >= batchFiles || fillingBytes >= MaxWaitingBytes ||
        (filling >= MinFilesForOneSync && syncing.free()))
        sealBatch();
    if (waiting.size() >= maxWaiting) {
        sealBatch();
        syncing.wait(waiting.front().ticket, serving());
        publishReady();
    }
}

// The batch that fills goes to the syncing thread, which then gives its copies their names, in
// their order, while the window is served and the next copies are made. One sync of the file
// system writes many files at once, where a sync of each file would wait for the disk once per
// file; a few are synced one by one, which does not wait for other programs' writes to the same
// file system. The sync of the file system reports any write error since the first of them was
// opened; then each file's own sync tells which failed. A copy that cannot be given its name here
// (no hard links after all) is left to the run, which copies it once more through a named file.
void FolderRun::State::sealBatch()
{
    if (filling == 0)
        return;
    auto outcome = std::make_shared<std::vector<Publish>>(filling, Publish::Failed);
    std::vector<std::pair<int, QByteArray>> batch;
    batch.reserve(filling);
    for (size_t i = waiting.size() - filling; i < waiting.size(); ++i)
        batch.emplace_back(waiting[i].fd, waiting[i].name);
    const quint64 ticket = syncing.post([this, batch, outcome] {
        const bool all = batch.size() >= MinFilesForOneSync && ::syncfs(batch.front().first) == 0;
        for (size_t i = 0; i < batch.size(); ++i) {
            if (!all && ::fdatasync(batch[i].first) != 0)
                continue; // not durable: it gets no name
            if (linksRefused.load()) {
                (*outcome)[i] = Publish::Refused;
                continue;
            }
            (*outcome)[i] = publishUnnamed(batch[i].first, batch[i].second, true);
            if ((*outcome)[i] == Publish::Refused)
                linksRefused.store(true);
        }
    });
    for (size_t i = 0, first = waiting.size() - filling; i < filling; ++i) {
        waiting[first + i].ticket = ticket;
        waiting[first + i].outcome = outcome;
        waiting[first + i].index = i;
    }
    filling = 0;
    fillingBytes = 0;
}

// The waiting copies whose batch is done, in the order they were made: named, or else (no hard
// links here) named through a named file now; a copy that could not be made durable or named
// makes the run incomplete.
void FolderRun::State::publishReady()
{
    while (!waiting.empty() && waiting.front().ticket && syncing.done(waiting.front().ticket)) {
        const Waiting w = waiting.front();
        waiting.pop_front();
        waitingNames.remove(w.name);
        Publish published = (*w.outcome)[w.index];
        if (published == Publish::Refused)
            published = publishThroughNamedFile(w.fd, w.name) ? Publish::Done : Publish::Failed;
        if (published != Publish::Done) {
            failed = true;
            unnamed.append(QFile::decodeName(w.name));
        }
        ::close(w.fd);
    }
}

// Where unnamed files cannot be given a name after all (no hard links here), a complete copy
// waiting for its name is copied once more, from itself, through a hidden named file. What it
// fails for is the run's, not the step's that happens to publish it.
bool FolderRun::State::publishThroughNamedFile(int fd, const QByteArray &name)
{
    const int stepError = error;
    const QString stepText = errorText;
    struct stat st;
    const bool ok = ::fstat(fd, &st) == 0 && copyThroughNamedFile(fd, st, name, true);
    error = stepError;
    errorText = stepText;
    return ok;
}

// Every waiting copy durable and named, all bytes first.
void FolderRun::State::publishWaiting()
{
    if (waiting.empty())
        return;
    sealBatch();
    syncing.wait(waiting.back().ticket, serving());
    publishReady();
}

// The source, opened without ever hanging (a pipe put in its place) and without following a link
// that another user could have planted: a link in a folder that others may write to is followed
// only when it belongs to this user or to the folder's owner (the kernel's rule for sticky
// folders, applied to every folder), and then to its target alone, no further link. A name that
// is no link is opened at once (refusing a link), the one call most copies need.
int FolderRun::State::openSource(const QByteArray &path)
{
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    const QByteArray name = slash < 0 ? path : path.mid(slash + 1);
    const int from = sourceFolder(folder);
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
    if ((folderStat.st_mode & S_IWOTH) && link.st_uid != ::geteuid() && link.st_uid != folderStat.st_uid) {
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
int FolderRun::State::sourceFolder(const QByteArray &folder)
{
    if (source.fd >= 0 && folder == sourcePath)
        return source.fd;
    source.reset(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    sourcePath = source.fd >= 0 ? folder : QByteArray();
    return source.fd;
}

// The source's content as it was opened: exactly the size it had then, its holes kept as holes.
// A clone of the whole file where the file system shares extents; else copy_file_range (a reflink
// or an in-kernel copy) of each stretch of data, plain reads and writes where that is refused.
bool FolderRun::State::copyContent(int in, int out, const struct stat &st, bool onThread)
{
    const off_t size = st.st_size;
    // The whole file as it is now: a source changed since it was opened is found by the check after
    // the copy.
    if (size > 0 && noCloneFrom != st.st_dev) {
        if (::ioctl(out, FICLONE, in) == 0) {
            if (duringCopy())
                duringCopy()(size); // the one piece
            return true;
        }
        if (errno == EOPNOTSUPP || errno == EXDEV || errno == EINVAL || errno == ENOTTY || errno == ENOSYS) {
            noCloneFrom = st.st_dev;
        }
    }
    // Pieces small enough that the window is served between them during a big copy.
    constexpr off_t chunk = off_t(64) << 20;
    bool range = noRangeFrom != st.st_dev;
    // A file whose blocks cover its size has no holes to look for (as cp judges it).
    const bool dense = off_t(st.st_blocks) * 512 >= size;
    std::vector<char> buffer;
    off_t offset = 0;
    off_t reached = 0; // the end of the last data written
    qint64 copied = 0;
    while (offset < size) {
        if (cancelled.load())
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
            if (cancelled.load())
                return fail(ECANCELED);
            if (breathe && !onThread && !abandoned)
                breathe();
        }
        offset = hole;
    }
    // A hole at the end: the size alone.
    if (reached == size)
        return true;
    return ::ftruncate(out, size) == 0 ? true : fail(errno);
}

// The content, then the source's times where the file system keeps them; the mode was given at
// creation (the source's permission bits less the umask). The source must not have changed
// meanwhile: the same size, modification and change time as when it was opened.
bool FolderRun::State::copyInto(int in, int out, const struct stat &st, bool onThread)
{
    if (!copyContent(in, out, st, onThread))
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

// A copy's content and times, made durable when asked. A big copy is made on the copying thread
// and a sync on the syncing thread, while the window is served; a small copy here.
bool FolderRun::State::copyStep(int in, int out, const struct stat &st, bool durable)
{
    const bool big = st.st_size >= CopyAsideBytes;
    bool ok = false;
    if (big && breathe && !abandoned)
        aside(copying, [&] { ok = copyInto(in, out, st, true); });
    else
        ok = copyInto(in, out, st, false);
    if (!ok || !durable)
        return ok;
    int err = 0;
    aside(syncing, [&] { err = ::fdatasync(out) == 0 ? 0 : errno; });
    return err == 0 ? true : fail(err);
}

// Where the file system has no unnamed files: a hidden named one, created exclusively. It is ours
// by its identity for as long as this copy goes, and removed on every way out but publication.
bool FolderRun::State::copyThroughNamedFile(int in, const struct stat &st, const QByteArray &target,
                                            bool failIfExists)
{
    QByteArray temporary;
    Fd out(-1);
    for (int attempt = 0; attempt < 100 && out.fd < 0; ++attempt) {
        temporary = QFile::encodeName(temporaryName(QFile::decodeName(target)));
        out.reset(::openat(dir, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           st.st_mode & 0777));
        if (out.fd < 0 && errno != EEXIST)
            return fail(errno);
    }
    if (out.fd < 0)
        return fail(EBUSY, QStringLiteral("No free name for a temporary file"));
    struct stat ours;
    if (::fstat(out.fd, &ours) != 0) {
        const int err = errno;
        ::unlinkat(dir, temporary.constData(), 0); // made a moment ago, exclusively
        return fail(err);
    }
    underWay = {temporary, ours.st_dev, ours.st_ino};
    ScopeGuard removeIt([&] {
        discard(underWay);
        underWay = Named();
    });
    if (!copyStep(in, out.fd, st, true))
        return false;
    if (beforePublish())
        beforePublish()(inFolder(folder, QFile::decodeName(temporary)));
    const bool published = failIfExists
                               ? renameNoReplace(temporary.constData(), target.constData())
                               : ::renameat(dir, temporary.constData(), dir, target.constData()) == 0;
    if (!published)
        return fail(errno);
    removeIt.dismiss();
    underWay = Named();
    return true;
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
        s.openError = EINVAL;
        return;
    }
    const QByteArray path = folder.isEmpty() ? QByteArray(".") : QFile::encodeName(folder);
    s.dir = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    s.readable = s.dir >= 0;
    if (s.dir < 0 && errno == EACCES)
        s.dir = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (s.dir < 0)
        s.openError = errno;
}

FolderRun::~FolderRun()
{
    finish();
    if (m_state->dir >= 0)
        ::close(m_state->dir);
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
    return m_state->unnamedErrno ? QString::fromLocal8Bit(std::strerror(m_state->unnamedErrno)) : QString();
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
    if (s.dir < 0)
        return s.fail(s.openError);
    const QByteArray from = QFile::encodeName(oldName);
    const QByteArray to = QFile::encodeName(newName);
    if (from == to) {
        struct stat st;
        return ::fstatat(s.dir, from.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? true : s.fail(errno);
    }
    return s.renameNoReplace(from.constData(), to.constData()) ? true : s.fail(errno);
}

bool FolderRun::copy(const QString &source, const QString &newName, bool failIfExists)
{
    State &s = *m_state;
    s.error = 0;
    s.errorText.clear();
    // Copies waiting in the run go first whenever this one fails or replaces: the run's question
    // then finds them under their names, and a replacement comes after them.
    s.publishReady();
    ScopeGuard settle([&] { s.publishWaiting(); });
    if (!failIfExists)
        s.publishWaiting();
    if (!isValidFileName(newName) || source.contains(QChar(u'\0')))
        return s.fail(EINVAL);
    if (s.dir < 0)
        return s.fail(s.openError);
    const QByteArray target = QFile::encodeName(newName);

    const QByteArray sourcePath = QFile::encodeName(source);
    Fd in(s.openSource(sourcePath));
    if (in.fd < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOENT) && !s.waiting.empty()) {
        // The waiting copies hold descriptors, and the source may be one of them, waiting for its name.
        s.publishWaiting();
        in.reset(s.openSource(sourcePath));
    }
    if (in.fd < 0)
        return s.fail(errno);
    struct stat st;
    if (::fstat(in.fd, &st) != 0)
        return s.fail(errno);
    if (!S_ISREG(st.st_mode))
        return s.fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, QStringLiteral("Not a regular file"));
    if (failIfExists) {
        // Only "no such file" makes the name free; anything else the system says is the cause.
        struct stat existing;
        if (s.waits(target) || ::fstatat(s.dir, target.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
            return s.fail(EEXIST); // spares the copy; publishing would refuse it anyway
        if (errno != ENOENT)
            return s.fail(errno);
    }

    // Where unnamed files turned out to get no name here (no hard links), straight through a named
    // file, after the copies before this one.
    if (s.linksRefused.load()) {
        s.publishWaiting();
        return s.copyThroughNamedFile(in.fd, st, target, failIfExists);
    }
    // Created with the source's permission bits: the kernel takes the umask off, and setuid,
    // setgid and sticky never come along.
    const mode_t mode = st.st_mode & 0777;
    // Readable too: where it cannot be given a name after all, it is the source of a named copy.
    Fd out(::openat(s.dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (out.fd < 0 && (errno == EMFILE || errno == ENFILE) && !s.waiting.empty()) {
        s.publishWaiting();
        out.reset(::openat(s.dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    }
    if (out.fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOSYS)
            return s.fail(errno);
        s.publishWaiting();
        return s.copyThroughNamedFile(in.fd, st, target, failIfExists);
    }
    // A copy waits for its batch's sync before it gets its name, unless it replaces a file (then
    // the copies before it are named first).
    const bool waits = failIfExists && s.maxWaiting > 0;
    if (!s.copyStep(in.fd, out.fd, st, !waits))
        return false;
    if (waits) {
        settle.dismiss();
        s.addWaiting(out.release(), target, st.st_size);
        return true;
    }
    const Publish published = s.publishUnnamed(out.fd, target, failIfExists);
    if (published == Publish::Done) {
        settle.dismiss();
        return true;
    }
    if (published == Publish::Failed)
        return s.fail(errno);
    // No hard links here: once more, through a named file.
    s.linksRefused = true;
    out.reset();
    if (::lseek(in.fd, 0, SEEK_SET) != 0)
        return s.fail(errno);
    return s.copyThroughNamedFile(in.fd, st, target, failIfExists);
}

bool FolderRun::finish()
{
    State &s = *m_state;
    return s.finished ? s.result : s.finishNow();
}

bool FolderRun::State::finishNow()
{
    publishWaiting();
    if (finished) // ended meanwhile, from inside the wait (abandon)
        return result;
    bool ok = !failed;
    if (dir >= 0) {
        for (auto it = leftovers.begin(); it != leftovers.end();)
            it = removeOurs(dir, *it) ? leftovers.erase(it) : it + 1;
        ok = ok && leftovers.empty();
        // The folder's entries on disk: every name this run made. A file system that keeps no
        // folder syncs (EINVAL) or cannot be written (EROFS) had nothing of ours to lose. A folder
        // that cannot be read cannot be synced on its own.
        int err = 0;
        aside(syncing, [&] {
            if (!readable)
                ::sync();
            else if (::fsync(dir) != 0)
                err = errno;
        });
        if (finished)
            return result;
        if (err != 0 && err != EINVAL && err != EROFS)
            ok = false;
    }
    finished = true;
    result = ok;
    return ok;
}

// The program ends, maybe from inside one of the run's waits, which then never returns: the work
// the threads have is waited for (a copy under way stops at its next piece), and the run ends here
// without serving the window.
void FolderRun::abandon()
{
    State &s = *m_state;
    if (s.finished)
        return;
    s.abandoned = true;
    s.cancelled.store(true);
    s.copying.waitIdle();
    s.syncing.waitIdle();
    s.discard(s.underWay);
    s.underWay = Named();
    // The copies that wait are complete: where they must be copied once more to get a name, that
    // copy is not stopped.
    s.cancelled.store(false);
    s.finishNow();
}
