// SPDX-License-Identifier: MIT
#pragma once
// Shared by the benchmarks: big folders of files named as people name them, `ls` timed over such
// a folder, the memory a step takes, measured in a fresh program, the first paint of a widget, the
// median of a series, and the references for copies: cp followed by a sync of the destination's
// file system, and the least a copy does that keeps a run's promises.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

// N empty files: a few words, numbers, extensions in both cases, now and then a letter outside
// ASCII; created in shuffled order. File k is named words[k % 7] + k + exts[(k / 7) % 6].
inline void makeFiles(const QString &folder, int n)
{
    QDir().mkpath(folder);
    static const char *const words[] = {"IMG_", "Photo ",  "scan-",        "beach",
                                        "Zoo_", "report ", "\xc3\x84rger "};
    static const char *const exts[] = {".jpg", ".JPG", ".png", ".txt", ".tar.gz", ""};
    std::vector<int> numbers(n);
    for (int i = 0; i < n; ++i)
        numbers[i] = i;
    std::shuffle(numbers.begin(), numbers.end(), *QRandomGenerator::global());
    const QByteArray base = QFile::encodeName(folder) + '/';
    for (int i = 0; i < n; ++i) {
        const int k = numbers[i];
        const QByteArray name = base + words[k % 7] + QByteArray::number(k) + exts[(k / 7) % 6];
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_EXCL, 0644);
        if (fd < 0)
            qFatal("cannot create %s", name.constData());
        ::close(fd);
    }
}

// `ls option folder` into a pipe read to the end: the wall time of the whole run, in ns. It must
// print the expected number of lines.
inline qint64 lsNs(const char *option, const QString &folder, qint64 expectedLines)
{
    int fds[2];
    if (pipe(fds) != 0)
        qFatal("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const QByteArray dir = QFile::encodeName(folder);
    QByteArray ls("ls"), opt(option);
    char *argv[] = {ls.data(), opt.data(), const_cast<char *>(dir.constData()), nullptr};
    QElapsedTimer t;
    t.start();
    pid_t pid;
    if (posix_spawnp(&pid, "ls", &actions, nullptr, argv, environ) != 0)
        qFatal("cannot start ls");
    close(fds[1]);
    static char buffer[1 << 16];
    qint64 lines = 0;
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        lines += std::count(buffer, buffer + n, '\n');
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const qint64 ns = t.nsecsElapsed();
    close(fds[0]);
    posix_spawn_file_actions_destroy(&actions);
    if (lines != expectedLines)
        qFatal("ls %s printed %lld lines, expected %lld", option, lines, expectedLines);
    return ns;
}

// A field of /proc/self/status ("VmHWM:", "VmRSS:"), in KiB.
inline qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Memory is measured in a fresh program, so that nothing of the runs before counts: the benchmark
// starts itself again as `<benchmark> --memory <arguments>`, and that run, once it has done what
// comes before the step, calls printMemoryAround(step).

// The memory child's part: prints VmHWM before the step, then VmHWM and VmRSS after it (KiB).
inline int printMemoryAround(const std::function<void()> &step)
{
    const qint64 before = statusKb("VmHWM:");
    step();
    const qint64 peak = statusKb("VmHWM:");
    const qint64 after = statusKb("VmRSS:");
    std::printf("%lld %lld %lld\n", before, peak, after);
    return 0;
}

// Runs the memory child with these arguments and returns its three figures (KiB).
inline QList<qint64> memoryOfChild(const QStringList &arguments, int timeoutMs)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--memory")} + arguments);
    if (!child.waitForFinished(timeoutMs) || child.exitCode() != 0)
        qFatal("memory run failed: %s", child.readAllStandardError().constData());
    QList<qint64> kb;
    for (const QByteArray &figure : child.readAllStandardOutput().trimmed().split(' '))
        kb.append(figure.toLongLong());
    return kb;
}

// Notes the first paint of the widget it filters events for, so that a step is timed until its
// result is on screen.
class PaintWatch : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// The middle value; for an even count, the mean of the two middle ones.
template <class T> T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---- Copy references ----------------------------------------------------------------------------

// Waits for a program started with these arguments; it must end with status 0.
inline void runToEnd(const char *what, const QString &program, const QStringList &arguments,
                     const QString &workingFolder = QString())
{
    QProcess p;
    if (!workingFolder.isEmpty())
        p.setWorkingDirectory(workingFolder);
    p.start(program, arguments);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("%s failed: %s", what, p.readAllStandardError().constData());
}

// `cp -t DEST names...` from the source folder, then `sync -f DEST`: on disk at the end, as a run
// promises, and only the destination's file system waited for, as a run waits only for its own.
// A plain sync would wait for every file system of the machine, whatever else it is doing.
inline void cpAndSyncDest(const QString &sourceFolder, const QStringList &names, const QString &dest)
{
    runToEnd("cp", QStringLiteral("cp"), QStringList{QStringLiteral("-t"), dest} + names, sourceFolder);
    runToEnd("sync -f", QStringLiteral("sync"), {QStringLiteral("-f"), dest});
}

// All of a into b: a clone of its extents where the file system shares them, else the kernel
// copying (which may clone too), as cp and the run both do.
inline void cloneOrCopy(int a, int b)
{
    if (::ioctl(b, FICLONE, a) == 0)
        return;
    ssize_t n;
    while ((n = ::copy_file_range(a, nullptr, b, nullptr, 1u << 30, 0)) > 0) {
    }
    if (n < 0)
        qFatal("copy_file_range failed: %s", strerror(errno));
}

// The least a copy does that keeps the run's promises (no name on a copy before its data are on
// disk, the names on disk before the end), in one thread: each copy made unnamed, then one sync of
// the destination's file system, then the names, then the folder's sync. The floor a copy run is
// held against. Copies are named targets[i] for sources[i] (full paths and bare names).
inline void durableCopyLoop(const QList<QByteArray> &sources, const QString &dest,
                            const QList<QByteArray> &targets)
{
    const int dir = ::open(QFile::encodeName(dest).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        qFatal("cannot open the destination");
    std::vector<int> copies;
    copies.reserve(size_t(sources.size()));
    for (const QByteArray &source : sources) {
        const int a = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
        const int b = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
        if (a < 0 || b < 0)
            qFatal("open failed (an unnamed file needs a file system that has them)");
        cloneOrCopy(a, b);
        ::close(a);
        copies.push_back(b);
    }
    if (::syncfs(dir) != 0)
        qFatal("cannot sync the copies");
    char from[64];
    for (size_t i = 0; i < copies.size(); ++i) {
        std::snprintf(from, sizeof from, "/proc/self/fd/%d", copies[i]);
        if (::linkat(AT_FDCWD, from, dir, targets[qsizetype(i)].constData(), AT_SYMLINK_FOLLOW) != 0)
            qFatal("linkat failed");
        ::close(copies[i]);
    }
    if (::fsync(dir) != 0)
        qFatal("cannot sync the folder");
    ::close(dir);
}
