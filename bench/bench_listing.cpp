// SPDX-License-Identifier: MIT
// Listing big folders in the main window's source list against `ls -1` on the same folder, in the
// same locale (both take it from the environment), and the peak memory of the program with
// 100,000 entries against the empty window. Prints figures; it is no test.
//
//   bench_listing            the whole run (offscreen unless QT_QPA_PLATFORM says otherwise)
//   bench_listing --memory DIR   (internal) one fresh program: empty window, then DIR listed
#include "app/Unit1.h"
#include "platform/application.h"
#include "benchfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

bool waitPainted(PaintWatch &watch)
{
    QElapsedTimer deadline;
    deadline.start();
    while (!watch.painted) {
        if (deadline.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

struct Window {
    TApplication *app;
    PaintWatch watch;

    Window(int &argc, char **argv) : app(new TApplication(argc, argv))
    {
        Application->Initialize();
        Application->SetTitle(QStringLiteral("Quorvantel"));
        Application->CreateForm(MainForm);
        MainForm->FileListBox1->viewport()->installEventFilter(&watch);
        MainForm->show();
        watch.painted = false;
        waitPainted(watch);
    }
    TFileListBox *list() const { return MainForm->FileListBox1; }

    // Back to a list showing nothing, as before the first Select File, and on screen.
    void resetTo(const QString &emptyFolder)
    {
        list()->SetMask(QStringLiteral("."));
        list()->ApplyFilePath(emptyFolder);
        watch.painted = false;
        list()->viewport()->update();
        waitPainted(watch);
    }

    // Select File's part of it: the folder, then the mask, until the entries are painted.
    qint64 listNs(const QString &folder, int expected)
    {
        watch.painted = false;
        QElapsedTimer t;
        t.start();
        list()->ApplyFilePath(folder);
        list()->SetMask(QStringLiteral("*.*"));
        if (!waitPainted(watch))
            qFatal("the list was never painted");
        const qint64 ns = t.nsecsElapsed();
        if (list()->Items().Count() != expected || list()->indexAt(QPoint(1, 1)).row() != 0)
            qFatal("listed %d entries, expected %d", list()->Items().Count(), expected);
        return ns;
    }
};

int memoryChild(int argc, char **argv, const QString &folder, int expected)
{
    QTemporaryDir empty;
    Window w(argc, argv);
    w.resetTo(empty.path());
    return printMemoryAround([&] { w.listNs(folder, expected); });
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && qstrcmp(argv[1], "--memory") == 0) {
        int one = 1;
        return memoryChild(one, argv, QFile::decodeName(argv[2]), atoi(argv[3]));
    }

    QTemporaryDir root;
    const QString emptyFolder = root.filePath(QStringLiteral("empty"));
    QDir().mkpath(emptyFolder);
    Window w(argc, argv);
    // QCoreApplication has set the C library's locale from the environment, as ls does.
    std::printf("locale: LC_COLLATE %s (ls -1), collator locale \"%s\" (the list)\n",
                setlocale(LC_COLLATE, nullptr), qPrintable(QLocale().name()));
    std::printf("%9s %6s %12s %12s %8s\n", "files", "runs", "list ms", "ls -1 ms", "ratio");

    struct Size {
        int files, runs;
    };
    QString biggest;
    for (const Size s : {Size{1000, 21}, Size{10000, 15}, Size{100000, 9}}) {
        const QString folder = root.filePath(QStringLiteral("f%1").arg(s.files));
        makeFiles(folder, s.files);
        biggest = folder;
        std::vector<qint64> list, ls;
        // One of each untimed first, so that both find the folder in the cache.
        lsNs("-1", folder, s.files);
        w.resetTo(emptyFolder);
        w.listNs(folder, s.files);
        for (int i = 0; i < s.runs; ++i) {
            ls.push_back(lsNs("-1", folder, s.files));
            w.resetTo(emptyFolder);
            list.push_back(w.listNs(folder, s.files));
        }
        const double listMs = median(list) / 1e6, lsMs = median(ls) / 1e6;
        std::printf("%9d %6d %12.2f %12.2f %7.2fx\n", s.files, s.runs, listMs, lsMs, listMs / lsMs);
    }
    w.resetTo(emptyFolder);

    // Peak memory in fresh programs: the empty window, then 100,000 entries listed in it.
    std::vector<qint64> growth;
    qint64 base = 0;
    for (int i = 0; i < 3; ++i) {
        const QList<qint64> kb = memoryOfChild({biggest, QStringLiteral("100000")}, 120000);
        base = kb.value(0);
        growth.push_back(kb.value(1) - base);
    }
    const qint64 g = median(growth);
    std::printf("peak memory (VmHWM): empty window %.1f MiB, with 100000 entries %.1f MiB, growth %.1f MiB "
                "(target <= 30 MiB)\n",
                base / 1024.0, (base + g) / 1024.0, g / 1024.0);
    delete w.app;
    return 0;
}
