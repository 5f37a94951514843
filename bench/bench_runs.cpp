// SPDX-License-Identifier: MIT
// Figures for the two runs on real files: Apply as the user starts it (the run and the re-reads of
// the lists after it) with a 1000-file rename and with a 1000 x 1 MiB copy, each against a bare
// loop of the same system calls in this process and against the command-line tools (cp, and mv
// for the renames). Both runs end with their files on disk, so the fair references are durable
// too: the bare rename loop plus one folder fsync, and cp followed by sync -f of the destination. The copy
// also has a bare loop that keeps the run's promises, which shows what those cost on the file system at hand,
// apart from what the program adds. Prints medians and ratios; it checks nothing. Give it a
// folder on a real disk (an ext4 image on a loop device will do): on tmpfs syncs cost nothing.
//
//   bench_runs [folder] [repetitions]     (default: a temporary folder, 11 repetitions)
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/Unit3.h"
#include "platform/application.h"
#include "platform/dialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

constexpr int Files = 1000;
constexpr qsizetype CopySize = 1024 * 1024;
int s_unexpectedBoxes = 0;

QString fileName(int i)
{
    return QStringLiteral("f%1.dat").arg(i, 4, 10, QChar(u'0'));
}

void fail(const char *what)
{
    std::fprintf(stderr, "bench_runs: %s\n", what);
    std::exit(1);
}

void freshFolder(const QString &folder)
{
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        fail("cannot make a folder");
}

void makeFiles(const QString &folder, qsizetype size)
{
    freshFolder(folder);
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 7919) >> 3);
    for (int i = 0; i < Files; ++i) {
        QFile f(folder + u'/' + fileName(i));
        data[0] = char(i); // no two files alike
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != size)
            fail("cannot write a file");
    }
}

// Dirty pages of the set-up must not be written back inside a measurement.
void settle()
{
    ::sync();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <class F> double timed(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

void listSource(const QString &folder)
{
    MainForm->FileListBox1->SetMask(QStringLiteral("*.*"));
    MainForm->FileListBox1->ApplyFilePath(folder);
    MainForm->FileListBox1->Update();
    if (MainForm->FileListBox1->Items().Count() != Files)
        fail("the source list does not hold the files");
}

// The selection state as Select File leaves it for the first file of the folder, rename mode.
void selectSource(const QString &folder)
{
    SelectedFile = folder + QStringLiteral("/f0000.dat");
    SourceDir = folder;
    DestDir = folder;
    SelectedExt = QStringLiteral(".dat");
    MainForm->Save_ren->SetChecked(true);
}

void runTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail("a command-line tool failed");
}

QStringList pathsOf(const QString &folder)
{
    QStringList paths;
    for (int i = 0; i < Files; ++i)
        paths.append(folder + u'/' + fileName(i));
    return paths;
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        fail("cannot sync the folder");
    ::close(fd);
}

void bareRenameLoop(const QString &folder)
{
    const QByteArray dir = QFile::encodeName(folder);
    char from[4096], to[4096];
    for (int i = 0; i < Files; ++i) {
        std::snprintf(from, sizeof from, "%s/f%04d.dat", dir.constData(), i);
        std::snprintf(to, sizeof to, "%s/R%03d.dat", dir.constData(), i + 1);
        if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0)
            fail("renameat2 failed");
    }
}

// All of a into b, the kernel copying (or cloning) the bytes.
void copyWhole(int a, int b)
{
    ssize_t n;
    while ((n = ::copy_file_range(a, nullptr, b, nullptr, 1u << 30, 0)) > 0) {
    }
    if (n < 0)
        fail("copy_file_range failed");
}

void bareCopyLoop(const QString &source, const QString &target)
{
    const QByteArray in = QFile::encodeName(source), out = QFile::encodeName(target);
    char from[4096], to[4096];
    for (int i = 0; i < Files; ++i) {
        std::snprintf(from, sizeof from, "%s/f%04d.dat", in.constData(), i);
        std::snprintf(to, sizeof to, "%s/C%03d.dat", out.constData(), i + 1);
        const int a = ::open(from, O_RDONLY | O_CLOEXEC);
        const int b = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (a < 0 || b < 0)
            fail("open failed");
        copyWhole(a, b);
        ::close(a);
        ::close(b);
    }
}

// The bare loop, then one sync of the destination's file system: cp's way, on disk at the end.
void bareCopyLoopSynced(const QString &source, const QString &target)
{
    bareCopyLoop(source, target);
    const int dir = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::syncfs(dir) != 0)
        fail("cannot sync the copies");
    ::close(dir);
}

// The least a copy does that keeps the run's promises (no name on a copy before its data are on
// disk, the names on disk before the end), in one thread: each copy made unnamed, then one sync,
// then the names, then the folder's sync.
void durableBareCopyLoop(const QString &source, const QString &target)
{
    const QByteArray in = QFile::encodeName(source), out = QFile::encodeName(target);
    const int dir = ::open(out.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        fail("cannot open the destination");
    std::vector<int> copies;
    char from[4096], to[4096];
    for (int i = 0; i < Files; ++i) {
        std::snprintf(from, sizeof from, "%s/f%04d.dat", in.constData(), i);
        const int a = ::open(from, O_RDONLY | O_CLOEXEC);
        const int b = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
        if (a < 0 || b < 0)
            fail("open failed (an unnamed file needs a file system that has them)");
        copyWhole(a, b);
        ::close(a);
        copies.push_back(b);
    }
    if (::syncfs(dir) != 0)
        fail("cannot sync the copies");
    for (int i = 0; i < Files; ++i) {
        std::snprintf(from, sizeof from, "/proc/self/fd/%d", copies[size_t(i)]);
        std::snprintf(to, sizeof to, "C%03d.dat", i + 1);
        if (::linkat(AT_FDCWD, from, dir, to, AT_SYMLINK_FOLLOW) != 0)
            fail("linkat failed");
        ::close(copies[size_t(i)]);
    }
    if (::fsync(dir) != 0)
        fail("cannot sync the folder");
    ::close(dir);
}

void report(const char *what, const std::vector<double> &ms)
{
    std::printf("  %-34s median %9.2f ms   (", what, median(ms));
    for (size_t i = 0; i < ms.size(); ++i)
        std::printf(i ? " %.2f" : "%.2f", ms[i]);
    std::printf(")\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    Application->Initialize();
    Application->SetTitle(QStringLiteral("Quorvantel"));
    Application->CreateForm(MainForm);
    Application->CreateForm(DirDialog);
    // A run that asked anything would block; none is expected, and any that comes is answered.
    setMessageBoxPresenter([](const MessageBoxRequest &) {
        ++s_unexpectedBoxes;
        return int(mrCancel);
    });
    setBeepHook([](unsigned) {});

    const QStringList args = QCoreApplication::arguments();
    QTemporaryDir scratch(args.size() > 1 && !args.at(1).isEmpty()
                              ? args.at(1) + QStringLiteral("/qv-bench-XXXXXX")
                              : QString());
    if (!scratch.isValid())
        fail("no scratch folder");
    const int repetitions = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 11;
    const QString src = scratch.path() + QStringLiteral("/src");
    const QString dest = scratch.path() + QStringLiteral("/dest");
    std::printf("bench_runs: %d files, %d repetitions, in %s\n", Files, repetitions,
                qPrintable(scratch.path()));

    // Rename: each repetition renames a fresh set of 1000 small files, one way after the other.
    std::vector<double> runMs, bareMs, bareSyncMs, mvMs, cpSmallMs;
    for (int r = 0; r < repetitions; ++r) {
        makeFiles(src, 100);
        listSource(src);
        MainForm->Edit1->SetText(QStringLiteral("R"));
        MainForm->InitIndex->SetText(QStringLiteral("001"));
        settle();
        selectSource(src);
        runMs.push_back(timed([&] { MainForm->Button2Click(MainForm->Button2); }));
        if (MainForm->Label2->Caption() != QLatin1String("Action completed") ||
            !QFile::exists(src + QStringLiteral("/R1000.dat")))
            fail("the rename run did not rename every file");

        makeFiles(src, 100);
        settle();
        bareMs.push_back(timed([&] { bareRenameLoop(src); }));

        makeFiles(src, 100);
        settle();
        bareSyncMs.push_back(timed([&] {
            bareRenameLoop(src);
            syncFolder(src);
        }));

        makeFiles(src, 100);
        freshFolder(dest);
        QStringList mvArgs{QStringLiteral("-t"), dest};
        mvArgs += pathsOf(src);
        settle();
        mvMs.push_back(timed([&] { runTool(QStringLiteral("mv"), mvArgs); }));

        makeFiles(src, 100);
        freshFolder(dest);
        QStringList cpArgs{QStringLiteral("-t"), dest};
        cpArgs += pathsOf(src);
        settle();
        cpSmallMs.push_back(timed([&] { runTool(QStringLiteral("cp"), cpArgs); }));
    }
    std::printf("\nrename, 1000 files of 100 bytes\n");
    report("Apply, rename (run + re-read)", runMs);
    report("bare renameat2 loop", bareMs);
    report("bare loop + one folder fsync", bareSyncMs);
    report("mv -t of the same files", mvMs);
    report("cp -t of the same files", cpSmallMs);
    std::printf("  ratio run / (bare loop + fsync)   %.2f   (target <= 1.5)\n",
                median(runMs) / median(bareSyncMs));
    std::printf("  ratio run / bare loop   %.2f\n", median(runMs) / median(bareMs));
    std::printf("  ratio run / mv          %.2f\n", median(runMs) / median(mvMs));
    std::printf("  ratio run / cp          %.2f\n", median(runMs) / median(cpSmallMs));

    // Copy: the same 1000 x 1 MiB sources (in the page cache) into a fresh destination each time.
    makeFiles(src, CopySize);
    listSource(src);
    std::vector<double> copyRunMs, copyBareMs, copyBareSyncMs, copyDurableMs, cpMs, cpSyncMs;
    const QStringList cpArgsBase = pathsOf(src);
    for (int r = 0; r < repetitions; ++r) {
        freshFolder(dest);
        MainForm->Edit1->SetText(QStringLiteral("C"));
        MainForm->InitIndex->SetText(QStringLiteral("001"));
        settle();
        selectSource(src);
        MainForm->Save_new_F->SetChecked(true);
        DestDir = dest;
        copyRunMs.push_back(timed([&] { MainForm->Button2Click(MainForm->Button2); }));
        if (MainForm->Label2->Caption() != QLatin1String("Action completed") ||
            QFileInfo(dest + QStringLiteral("/C1000.dat")).size() != CopySize)
            fail("the copy run did not copy every file");

        freshFolder(dest);
        settle();
        copyBareMs.push_back(timed([&] { bareCopyLoop(src, dest); }));

        freshFolder(dest);
        settle();
        copyBareSyncMs.push_back(timed([&] { bareCopyLoopSynced(src, dest); }));

        freshFolder(dest);
        settle();
        copyDurableMs.push_back(timed([&] { durableBareCopyLoop(src, dest); }));

        freshFolder(dest);
        settle();
        cpMs.push_back(timed([&] {
            runTool(QStringLiteral("cp"), QStringList{QStringLiteral("-t"), dest} + cpArgsBase);
        }));

        freshFolder(dest);
        settle();
        cpSyncMs.push_back(timed([&] {
            runTool(QStringLiteral("cp"), QStringList{QStringLiteral("-t"), dest} + cpArgsBase);
            // The destination's file system only, as the run syncs only its own: a plain sync
            // waits for every file system of the machine.
            runTool(QStringLiteral("sync"), {QStringLiteral("-f"), dest});
        }));
    }
    freshFolder(dest);
    std::printf("\ncopy, 1000 files of 1 MiB\n");
    report("Apply, copy (run + re-reads)", copyRunMs);
    report("bare copy_file_range loop", copyBareMs);
    report("bare loop, then syncfs", copyBareSyncMs);
    report("bare loop keeping the promises", copyDurableMs);
    report("cp -t of the same files", cpMs);
    report("cp -t, then sync -f", cpSyncMs);
    std::printf("  ratio run / (cp + sync -f)   %.2f   (target <= 1.3)\n",
                median(copyRunMs) / median(cpSyncMs));
    std::printf("  ratio run / cp          %.2f\n", median(copyRunMs) / median(cpMs));
    std::printf("  ratio run / bare loop   %.2f\n", median(copyRunMs) / median(copyBareMs));
    std::printf("  ratio run / bare loop keeping the promises   %.2f\n",
                median(copyRunMs) / median(copyDurableMs));
    // What the promises cost here, whatever the program does: unnamed files, a sync before the
    // names, the names, the folder's sync.
    std::printf("  ratio (bare loop keeping the promises) / (bare loop, then syncfs)   %.2f\n",
                median(copyDurableMs) / median(copyBareSyncMs));
    std::printf("  ratio (bare loop keeping the promises) / (cp + sync -f)   %.2f\n",
                median(copyDurableMs) / median(cpSyncMs));
    if (s_unexpectedBoxes)
        std::printf("\nwarning: the runs asked %d questions\n", s_unexpectedBoxes);
    return 0;
}
