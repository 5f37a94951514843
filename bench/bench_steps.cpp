// SPDX-License-Identifier: MIT
// The cost of a run's steps apart from the window: 1000 renames through FolderRun with a breather
// (every step on the run's own thread, the calling thread waiting), the same without one (every
// step where it is called), and the bare renameat2 loop plus the folder's fsync that the run makes
// too. Pairs are measured in turn, so that a machine whose speed drifts moves both sides of a ratio
// alike. Prints medians and ratios; it checks nothing.
//
// With "copy" it times instead a copy run of 1000 files of 1 MiB into a fresh folder (with a
// breather, as the program runs it), which ends with every copy synced and named: run the same
// command from two builds in turn (farm-bench --vs) to compare how they sync.
//
//   bench_steps [folder] [repetitions] [copy]     (default: a temporary folder, 11 repetitions)
#include "core/fileops.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

constexpr int Files = 1000;

void fail(const char *what)
{
    std::fprintf(stderr, "bench_steps: %s\n", what);
    std::exit(1);
}

QString nameOf(const char *prefix, int i)
{
    return QStringLiteral("%1%2.dat").arg(QLatin1String(prefix)).arg(i, 4, 10, QChar(u'0'));
}

void makeFiles(const QString &folder)
{
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        fail("cannot make the folder");
    for (int i = 0; i < Files; ++i) {
        QFile f(folder + u'/' + nameOf("f", i));
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(100, 'x')) != 100)
            fail("cannot write a file");
    }
}

double runRenames(const QString &folder, bool breather)
{
    QElapsedTimer t;
    t.start();
    {
        FolderRun run(folder);
        if (breather)
            run.setBreather([] {});
        for (int i = 0; i < Files; ++i)
            if (!run.rename(nameOf("f", i), nameOf("R", i)))
                fail("a rename of the run failed");
        if (!run.finish())
            fail("the run did not finish");
    }
    return double(t.nsecsElapsed()) / 1e6;
}

double bareRenames(const QString &folder)
{
    QElapsedTimer t;
    t.start();
    const QByteArray base = QFile::encodeName(folder) + '/';
    for (int i = 0; i < Files; ++i) {
        const QByteArray from = base + QFile::encodeName(nameOf("f", i));
        const QByteArray to = base + QFile::encodeName(nameOf("R", i));
        if (::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                      RENAME_NOREPLACE) != 0)
            fail("renameat2 failed");
    }
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        fail("the folder's fsync failed");
    ::close(fd);
    return double(t.nsecsElapsed()) / 1e6;
}

double copyRun(const QString &source, const QString &dest)
{
    QDir(dest).removeRecursively();
    if (!QDir().mkpath(dest))
        fail("cannot make the folder");
    ::sync();
    QElapsedTimer t;
    t.start();
    {
        FolderRun run(dest);
        run.setBreather([] {});
        for (int i = 0; i < Files; ++i)
            if (!run.copy(source + u'/' + nameOf("f", i), nameOf("C", i), true))
                fail("a copy of the run failed");
        if (!run.finish())
            fail("the copy run did not finish");
    }
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTemporaryDir scratch(args.size() > 1 && !args.at(1).isEmpty()
                              ? args.at(1) + QStringLiteral("/qv-steps-XXXXXX")
                              : QString());
    if (!scratch.isValid())
        fail("no scratch folder");
    const int repetitions = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 11;
    const QString folder = scratch.path() + QStringLiteral("/f");
    if (args.size() > 3 && args.at(3) == QLatin1String("copy")) {
        QDir().mkpath(folder);
        for (int i = 0; i < Files; ++i) {
            QFile f(folder + u'/' + nameOf("f", i));
            if (!f.open(QIODevice::WriteOnly) ||
                f.write(QByteArray(1 << 20, char('a' + i % 26))) != (1 << 20))
                fail("cannot write a file");
        }
        ::sync();
        std::vector<double> copies;
        for (int r = 0; r < repetitions; ++r)
            copies.push_back(copyRun(folder, scratch.path() + QStringLiteral("/dest")));
        std::printf("bench_steps: copy run of %d x 1 MiB, %d repetitions, in %s: median %.1f ms\n", Files,
                    repetitions, qPrintable(scratch.path()), median(copies));
        return 0;
    }
    std::vector<double> threaded, inPlace, bare, ratioThreaded, ratioInPlace;
    for (int r = 0; r < repetitions; ++r) {
        makeFiles(folder);
        threaded.push_back(runRenames(folder, true));
        makeFiles(folder);
        inPlace.push_back(runRenames(folder, false));
        makeFiles(folder);
        bare.push_back(bareRenames(folder));
        ratioThreaded.push_back(threaded.back() / bare.back());
        ratioInPlace.push_back(inPlace.back() / bare.back());
    }
    std::printf("bench_steps: %d renames, %d repetitions, in %s\n", Files, repetitions,
                qPrintable(scratch.path()));
    std::printf("  run with a breather (steps on its thread)  median %8.2f ms\n", median(threaded));
    std::printf("  run without one (steps where called)       median %8.2f ms\n", median(inPlace));
    std::printf("  bare renameat2 loop + folder fsync         median %8.2f ms\n", median(bare));
    std::printf("  ratio with a breather / bare    %5.2fx (median of the pairs)\n", median(ratioThreaded));
    std::printf("  ratio without one / bare        %5.2fx (median of the pairs)\n", median(ratioInPlace));
    return 0;
}
