// SPDX-License-Identifier: MIT
#pragma once
// Shared by the benchmarks: big folders of files named as people name them, `ls` timed over such
// a folder, the memory a step takes, measured in a fresh program, the first paint of a widget and
// the median of a series.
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
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <spawn.h>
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
