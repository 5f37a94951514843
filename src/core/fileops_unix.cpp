#include "fileops.h"
#include "fileops_p.h"

#include "sysutils.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

using namespace FileOpsPrivate;

struct FolderRun::State {
    struct Waiting {
        int fd;
        QByteArray name;
    };
    int dir = -1; // the folder, open for reading (its sync) or, where it is unreadable, as a path
    bool readable = false;
    dev_t dev = 0;
    ino_t ino = 0;
    bool linksProven = false; // a copy has been published here by a hard link
    std::vector<Waiting> waiting;
    qint64 waitingBytes = 0;
    bool failed = false;
    bool finished = false;
    bool result = true;
    // A temporary file changed before this, and locked by nobody, is no file of a run now going.
    struct timespec started = {};

    bool waits(const QByteArray &name) const
    {
        for (const Waiting &w : waiting)
            if (w.name == name)
                return true;
        return false;
    }
};

namespace {

// Copies wait for their batch's sync up to this many files or bytes: few syncs, little held.
constexpr size_t MaxWaitingFiles = 128;
constexpr qint64 MaxWaitingBytes = qint64(128) << 20;
constexpr size_t MinFilesForOneSync = 8;

// The run now open, if any.
FolderRun::State *s_run = nullptr;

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

// Temporary files of ours that could not be removed; the run's finish tries once more and reports
// those that stay.
struct Leftover {
    dev_t folderDev;
    ino_t folderIno;
    QByteArray name;
    dev_t dev;
    ino_t ino;
};
std::vector<Leftover> s_leftovers;

// Removes a name only while it still is our file (same device and inode); a file someone else put
// there is left alone. True when our file no longer has the name.
bool removeOurs(int dir, const char *name, dev_t dev, ino_t ino)
{
    struct stat now;
    if (::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (now.st_dev != dev || now.st_ino != ino)
        return true;
    return ::unlinkat(dir, name, 0) == 0 || errno == ENOENT;
}

void discard(int dir, const char *name, const struct stat &ours)
{
    if (removeOurs(dir, name, ours.st_dev, ours.st_ino))
        return;
    struct stat folder = {};
    ::fstat(dir, &folder);
    s_leftovers.push_back({folder.st_dev, folder.st_ino, name, ours.st_dev, ours.st_ino});
}

// Renames without ever replacing: the kernel checks and renames in one step. Where the file system
// does not know the flag, the new name is taken by an empty file of our own (created exclusively,
// so nothing is replaced), and a plain rename then moves the old name's file over it: only our own
// file is replaced, and nothing another program put at either name is removed. A kill between the
// two calls leaves that empty file under the new name.
bool renameNoReplace(int fromDir, const char *from, int toDir, const char *to)
{
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    Fd placeholder(::openat(toDir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat ours;
    if (placeholder.fd < 0)
        return false;
    if (::fstat(placeholder.fd, &ours) != 0) {
        const int err = errno;
        ::unlinkat(toDir, to, 0); // made a moment ago, exclusively
        errno = err;
        return false;
    }
    if (nameReserved())
        nameReserved()(QFile::decodeName(to));
    if (::renameat(fromDir, from, toDir, to) == 0)
        return true;
    const int err = errno;
    discard(toDir, to, ours);
    errno = err;
    return false;
}

// Lets the kernel copy the bytes, from the current offsets to the end of the source: copy_file_range
// (a reflink or an in-kernel copy), else sendfile, else plain reads and writes.
bool copyContent(int in, int out)
{
    // Pieces small enough that the window is served between them during a big copy.
    constexpr size_t chunk = 64u << 20;
    enum { Range, Sendfile, ReadWrite } how = Range;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n;
        if (how == Range) {
            n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                how = Sendfile;
                continue;
            }
        } else if (how == Sendfile) {
            n = ::sendfile(out, in, nullptr, chunk);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                how = ReadWrite;
                continue;
            }
        } else {
            n = ::read(in, buffer, sizeof buffer);
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(out, buffer + done, size_t(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    return false;
                done += w;
            }
        }
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
        if (s_breathe)
            s_breathe();
    }
}

// What a file system without them (FAT and the like) says to mode bits and times.
bool unsupportedHere(int err)
{
    return err == ENOSYS || err == EOPNOTSUPP || err == EPERM;
}

// The content, then the source's permission bits and times where the file system keeps them.
bool copyInto(int in, int out, const struct stat &st)
{
    if (!copyContent(in, out))
        return false;
    if (::fchmod(out, st.st_mode & 07777) != 0 && !unsupportedHere(errno))
        return false;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::futimens(out, times) == 0 || unsupportedHere(errno);
}

enum class Publish { Done, Refused, Failed };

QString readablePath(int fd)
{
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

// Gives an unnamed file a name, never replacing anything. Refused where the file system has no
// hard links.
Publish linkUnnamed(int fd, int dir, const char *name)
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

Publish publishUnnamed(int fd, int dir, const QByteArray &target, bool failIfExists)
{
    if (beforePublish())
        beforePublish()(readablePath(fd));
    if (failIfExists)
        return linkUnnamed(fd, dir, target.constData());
    // Replacing: a private hidden name first, then one atomic rename over the old file.
    QByteArray temporary;
    Publish linked = Publish::Failed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = QFile::encodeName(temporaryName(QFile::decodeName(target)));
        linked = linkUnnamed(fd, dir, temporary.constData());
        if (linked != Publish::Failed || errno != EEXIST)
            break;
    }
    if (linked != Publish::Done)
        return linked;
    if (::renameat(dir, temporary.constData(), dir, target.constData()) == 0)
        return Publish::Done;
    struct stat ours;
    if (::fstat(fd, &ours) == 0)
        discard(dir, temporary.constData(), ours);
    return Publish::Failed;
}

// Makes the waiting copies durable, all bytes first, then gives them their names.
void publishWaiting(FolderRun::State &run)
{
    // One sync of the file system writes many of them at once, where a sync of each file would
    // wait for the disk once per file; a few are synced one by one, which does not wait for other
    // programs' writes to the same file system. The sync of the file system reports any write
    // error since the first of them was opened; then each file's own sync tells which failed.
    const bool allDurable = run.waiting.size() >= MinFilesForOneSync && ::syncfs(run.waiting.front().fd) == 0;
    std::vector<bool> durable;
    durable.reserve(run.waiting.size());
    for (const FolderRun::State::Waiting &w : run.waiting)
        durable.push_back(allDurable || ::fdatasync(w.fd) == 0);
    for (size_t i = 0; i < run.waiting.size(); ++i) {
        const FolderRun::State::Waiting &w = run.waiting[i];
        if (!durable[i] || publishUnnamed(w.fd, run.dir, w.name, true) != Publish::Done)
            run.failed = true;
        ::close(w.fd);
    }
    run.waiting.clear();
    run.waitingBytes = 0;
}

// Where the file system has no unnamed files: a hidden named one, created exclusively and locked
// while it has its name, so that a later run can tell one left by a killed run from one in use.
bool copyThroughNamedFile(int in, const struct stat &st, int dir, const QString &folder, const QString &name,
                          bool failIfExists)
{
    QByteArray temporary;
    Fd out(-1);
    for (int attempt = 0; attempt < 100 && out.fd < 0; ++attempt) {
        temporary = QFile::encodeName(temporaryName(name));
        out.reset(
            ::openat(dir, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.fd < 0 && errno != EEXIST)
            return false;
    }
    if (out.fd < 0)
        return false;
    ::flock(out.fd, LOCK_EX | LOCK_NB); // a fresh file: nobody else holds it
    struct stat ours;
    if (::fstat(out.fd, &ours) != 0) {
        ::unlinkat(dir, temporary.constData(), 0); // made a moment ago, exclusively
        return false;
    }
    const QByteArray target = QFile::encodeName(name);
    bool ok = copyInto(in, out.fd, st) && ::fdatasync(out.fd) == 0;
    if (ok && beforePublish())
        beforePublish()(inFolder(folder, QFile::decodeName(temporary)));
    if (ok) {
        if (failIfExists)
            ok = renameNoReplace(dir, temporary.constData(), dir, target.constData());
        else
            ok = ::renameat(dir, temporary.constData(), dir, target.constData()) == 0;
    }
    if (!ok)
        discard(dir, temporary.constData(), ours);
    return ok; // the lock goes with the descriptor, once the name is gone
}

bool isOurTemporaryName(const char *name)
{
    const size_t prefix = sizeof TemporaryPrefix - 1, suffix = sizeof TemporarySuffix - 1;
    if (std::strlen(name) != prefix + TemporaryDigits + suffix ||
        std::strncmp(name, TemporaryPrefix, prefix) != 0 ||
        std::strcmp(name + prefix + TemporaryDigits, TemporarySuffix) != 0)
        return false;
    for (int i = 0; i < TemporaryDigits; ++i) {
        const char c = name[prefix + i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// Removes the temporary files that killed runs of this program left in a folder: only those
// provably such, by their name, owned by this user, a plain file with no other name, changed
// before this run started and locked by no process (a run now going holds its lock from the
// moment after creating it). Anything else, and anything where locks do not work, stays.
void removeStaleTemporaries(int dir, const struct timespec &started)
{
    DIR *d = ::fdopendir(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!d)
        return;
    const uid_t me = ::geteuid();
    while (const dirent *entry = ::readdir(d)) {
        if (!isOurTemporaryName(entry->d_name))
            continue;
        Fd f(::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st;
        if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me ||
            st.st_nlink != 1)
            continue;
        if (st.st_ctim.tv_sec > started.tv_sec ||
            (st.st_ctim.tv_sec == started.tv_sec && st.st_ctim.tv_nsec >= started.tv_nsec))
            continue;
        if (::flock(f.fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        removeOurs(dir, entry->d_name, st.st_dev, st.st_ino);
    }
    ::closedir(d);
}

} // namespace

FolderRun::FolderRun(const QString &folder) : m_state(std::make_unique<State>())
{
    State &s = *m_state;
    ::clock_gettime(CLOCK_REALTIME, &s.started);
    if (folder.contains(QChar(u'\0')))
        return;
    const QByteArray path = folder.isEmpty() ? QByteArray(".") : QFile::encodeName(folder);
    s.dir = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    s.readable = s.dir >= 0;
    if (s.dir < 0 && errno == EACCES)
        s.dir = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (s.dir >= 0 && ::fstat(s.dir, &st) == 0) {
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        if (!s_run)
            s_run = &s;
    }
}

FolderRun::~FolderRun()
{
    finish();
    if (m_state->dir >= 0)
        ::close(m_state->dir);
}

bool FolderRun::finish()
{
    State &s = *m_state;
    if (s.finished)
        return s.result;
    s.finished = true;
    if (s_run == &s)
        s_run = nullptr;
    publishWaiting(s);
    bool ok = !s.failed;
    if (s.dir >= 0) {
        for (auto it = s_leftovers.begin(); it != s_leftovers.end();) {
            if (it->folderDev == s.dev && it->folderIno == s.ino &&
                removeOurs(s.dir, it->name.constData(), it->dev, it->ino)) {
                it = s_leftovers.erase(it);
            } else {
                ok = ok && !(it->folderDev == s.dev && it->folderIno == s.ino);
                ++it;
            }
        }
        if (s.readable) {
            removeStaleTemporaries(s.dir, s.started);
            // The folder's entries on disk: every name this run made. A file system that keeps no
            // folder syncs (EINVAL) or cannot be written (EROFS) had nothing of ours to lose.
            if (::fsync(s.dir) != 0 && errno != EINVAL && errno != EROFS)
                ok = false;
        } else {
            ::sync(); // a folder that cannot be read cannot be synced on its own
        }
    }
    s.result = ok;
    return ok;
}

bool RenameFile(const QString &OldName, const QString &NewName)
{
    QString oldFolder, oldName, newFolder, newName;
    if (!splitPath(OldName, oldFolder, oldName) || !splitPath(NewName, newFolder, newName) ||
        oldFolder != newFolder)
        return false;
    const QByteArray from = QFile::encodeName(OldName);
    const QByteArray to = QFile::encodeName(NewName);
    if (from == to) {
        struct stat st;
        return ::lstat(from.constData(), &st) == 0;
    }
    return renameNoReplace(AT_FDCWD, from.constData(), AT_FDCWD, to.constData());
}

int CopyFileA(const QString &ExistingFileName, const QString &NewFileName, bool FailIfExists)
{
    // Copies waiting in the open run go first whenever this one fails or replaces: the run's
    // question then finds them under their names, and a replacement comes after them.
    const auto settle = [] {
        if (s_run)
            publishWaiting(*s_run);
    };
    QString folder, name;
    if (!splitPath(NewFileName, folder, name) || ExistingFileName.contains(QChar(u'\0'))) {
        settle();
        return 0;
    }
    const QByteArray target = QFile::encodeName(name);
    if (!FailIfExists)
        settle();

    Fd dir(::open(folder.isEmpty() ? "." : QFile::encodeName(folder).constData(),
                  O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat folderStat;
    if (dir.fd < 0 || ::fstat(dir.fd, &folderStat) != 0) {
        settle();
        return 0;
    }
    FolderRun::State *run =
        s_run && s_run->dev == folderStat.st_dev && s_run->ino == folderStat.st_ino ? s_run : nullptr;

    // O_NONBLOCK: a pipe put in the file's place must not hang the run.
    const QByteArray source = QFile::encodeName(ExistingFileName);
    Fd in(::open(source.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.fd < 0 && errno == ENOENT && s_run && !s_run->waiting.empty()) {
        settle(); // the source may be a copy of this run that waits for its name
        in.reset(::open(source.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    }
    struct stat st;
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        settle();
        return 0;
    }
    struct stat existing;
    if (FailIfExists && ((run && run->waits(target)) ||
                         ::fstatat(dir.fd, target.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0)) {
        settle(); // spares the copy; publishing would refuse it anyway
        return 0;
    }

    Fd out(::openat(dir.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (out.fd >= 0) {
        // Locked from the start: the private name a replacement gets for a moment is seen in use.
        ::flock(out.fd, LOCK_EX | LOCK_NB);
        if (!copyInto(in.fd, out.fd, st)) {
            settle();
            return 0;
        }
        if (run && FailIfExists && run->linksProven) {
            ::sync_file_range(out.fd, 0, 0, SYNC_FILE_RANGE_WRITE); // the write-back starts now
            run->waiting.push_back({out.release(), target});
            run->waitingBytes += st.st_size;
            if (run->waiting.size() >= MaxWaitingFiles || run->waitingBytes >= MaxWaitingBytes)
                publishWaiting(*run);
            return 1;
        }
        if (::fdatasync(out.fd) != 0) {
            settle();
            return 0;
        }
        const Publish published = publishUnnamed(out.fd, dir.fd, target, FailIfExists);
        if (published == Publish::Done) {
            if (run)
                run->linksProven = true;
            return 1;
        }
        if (published == Publish::Failed || ::lseek(in.fd, 0, SEEK_SET) != 0) {
            settle();
            return 0;
        }
        out.reset(); // no hard links here: once more, through a named file
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOSYS) {
        settle();
        return 0;
    }
    settle();
    return copyThroughNamedFile(in.fd, st, dir.fd, folder, name, FailIfExists) ? 1 : 0;
}
