// SPDX-License-Identifier: MIT
// What the user waits for with a big folder, through the real window, the real open dialog and
// the real Select File handler, on folders of 10,000, 100,000 and 1,000,000 files made on tmpfs;
// each row with its reference measured in the same run (`ls -l`, `ls -1`) and the ratio. Prints
// figures; it is no test.
//
//   bench_bigfolder [tmpfs folder] [largest count]     (default /dev/shm, 1000000)
//   bench_bigfolder --memory FOLDER FILE COUNT         (internal) one fresh program: memory
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/application.h"
#include "benchfiles.h"
#include "platform/opendialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Serves the event loop for this long.
void serve(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A key press and release as the window system delivers them to the focused widget.
void keyClick(QWidget *w, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

// The longest time the event loop was away: a timer that wants to run every millisecond notes
// the longest gap between two of its runs.
class FreezeMeter : public QObject
{
public:
    FreezeMeter()
    {
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, msSince(m_last));
            m_last.start();
        });
    }
    void start()
    {
        m_longest = 0;
        m_last.start();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return std::max(m_longest, msSince(m_last));
    }

private:
    QTimer m_timer;
    QElapsedTimer m_last;
    double m_longest = 0;
};

// A file of the folder makeFiles made: number k with k % 7 == 0 and (k / 7) % 6 == 0.
QString aFileOf(int n)
{
    return QStringLiteral("IMG_%1.jpg").arg(n / 2 / 42 * 42);
}

double lsMs(const char *option, const QString &folder, int files)
{
    return lsNs(option, folder, qstrcmp(option, "-l") == 0 ? files + 1 : files) / 1e6;
}

struct Showing {
    double untilReady = 0; // Alt+S until the dialog shows every file and answers
    double freeze = 0;     // longest freeze meanwhile
    double keyFreeze = 0;  // longest freeze per typed key in the name field
    double enterToPainted = 0;
};

// Main window up, the source list pointed at an empty folder; "Select All Files" on, so that
// the list shows every file of the folder, as `ls` does.
struct Window {
    TApplication *app;
    PaintWatch listPaint;
    QString empty;

    Window(int &argc, char **argv, const QString &emptyFolder)
        : app(new TApplication(argc, argv)), empty(emptyFolder)
    {
        Application->Initialize();
        Application->SetTitle(QStringLiteral("Quorvantel"));
        Application->CreateForm(MainForm);
        MainForm->FileListBox1->viewport()->installEventFilter(&listPaint);
        MainForm->show();
        while (!MainForm->windowHandle() || !MainForm->windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        MainForm->Select_all->SetChecked(true);
        MainForm->Edit1->SetText(QStringLiteral("Trip"));
        reset();
    }

    void reset()
    {
        MainForm->FileListBox1->ApplyFilePath(empty);
        MainForm->FileListBox1->Update();
        QCoreApplication::processEvents();
    }

    // One Select File from the last chosen file of the folder: the dialog is timed until it lists
    // all entries and answers; ten keys are typed into its name field; the file's name is typed and
    // Enter pressed, which is timed until the source list has painted its entries.
    Showing selectFile(const QString &folder, const QString &file, int files)
    {
        reset();
        MainForm->OpenDialog1->SetFileName(folder + u'/' + file);
        Showing s;
        FreezeMeter freeze;
        QElapsedTimer sinceClick, sinceEnter;
        bool ready = false;
        std::function<void()> poll = [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            // The view that shows the folder (Qt's own dialog has a list and a detail view).
            QAbstractItemView *view = nullptr;
            for (const char *name : {"listView", "treeView"}) {
                auto *v = dialog ? dialog->findChild<QAbstractItemView *>(QLatin1String(name)) : nullptr;
                if (v && v->isVisible())
                    view = v;
            }
            if (!view || view->model()->rowCount(view->rootIndex()) < files) {
                QTimer::singleShot(0, poll);
                return;
            }
            if (!ready) {
                // Listed: once this posted call runs, the dialog has painted and answers.
                ready = true;
                QTimer::singleShot(0, poll);
                return;
            }
            s.untilReady = msSince(sinceClick);
            s.freeze = freeze.stop();
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            name->clear();
            for (const char c : QByteArray("xyzzyplugh")) {
                freeze.start();
                keyClick(name, Qt::Key_A + (c - 'a'), QString(QLatin1Char(c)));
                QCoreApplication::processEvents();
                s.keyFreeze = std::max(s.keyFreeze, freeze.stop());
            }
            name->setText(file);
            listPaint.painted = false;
            sinceEnter.start();
            keyClick(name, Qt::Key_Return, QStringLiteral("\r"));
        };
        freeze.start();
        sinceClick.start();
        QTimer::singleShot(0, poll);
        MainForm->Button1->click();
        while (!listPaint.painted)
            QCoreApplication::processEvents();
        s.enterToPainted = msSince(sinceEnter);
        if (MainForm->FileListBox1->Items().Count() != files || SelectedFile != folder + u'/' + file)
            qFatal("Select File listed %d entries, expected %d", MainForm->FileListBox1->Items().Count(),
                   files);
        return s;
    }
};

int memoryChild(int argc, char **argv, const QString &folder, const QString &file, int files)
{
    QTemporaryDir empty;
    Window w(argc, argv, empty.path());
    return printMemoryAround([&] { w.selectFile(folder, file, files); });
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 5 && qstrcmp(argv[1], "--memory") == 0) {
        int one = 1;
        return memoryChild(one, argv, QFile::decodeName(argv[2]), QFile::decodeName(argv[3]), atoi(argv[4]));
    }
    const QString base = argc > 1 ? QFile::decodeName(argv[1]) : QStringLiteral("/dev/shm");
    const int largest = argc > 2 ? atoi(argv[2]) : 1000000;
    QTemporaryDir root(base + QStringLiteral("/qv-bigfolder-XXXXXX"));
    if (!root.isValid())
        qFatal("no folder in %s", qPrintable(base));
    const QString emptyFolder = root.filePath(QStringLiteral("empty"));
    QDir().mkpath(emptyFolder);
    int one = 1;
    Window w(one, argv, emptyFolder);
    std::printf("platform %s, folders in %s, medians of 5\n", qPrintable(QGuiApplication::platformName()),
                qPrintable(base));

    for (int files = 10000; files <= largest; files *= 10) {
        const QString folder = root.filePath(QStringLiteral("f%1").arg(files));
        makeFiles(folder, files);
        const QString file = aFileOf(files);
        // Untimed once each, so that all find the folder in the cache; then the folder is older
        // than the list's check for changes made within the clock's tick.
        lsMs("-l", folder, files);
        w.selectFile(folder, file, files);
        serve(300);
        std::vector<double> ready, freeze, key, enter, lsl, ls1;
        for (int r = 0; r < 5; ++r) {
            lsl.push_back(lsMs("-l", folder, files));
            ls1.push_back(lsMs("-1", folder, files));
            const Showing s = w.selectFile(folder, file, files);
            ready.push_back(s.untilReady);
            freeze.push_back(s.freeze);
            key.push_back(s.keyFreeze);
            enter.push_back(s.enterToPainted);
        }
        w.reset();

        std::vector<double> growth, after;
        double emptyMiB = 0;
        for (int r = 0; r < 3; ++r) {
            const QList<qint64> kb = memoryOfChild({folder, file, QString::number(files)}, 600000);
            emptyMiB = kb.value(0) / 1024.0;
            growth.push_back(kb.value(1) / 1024.0 - emptyMiB);
            after.push_back(kb.value(2) / 1024.0 - emptyMiB);
        }

        const double target100k = files == 100000 ? 2.0 : files >= 1000000 ? 3.0 : 0;
        std::printf("\n%d files\n", files);
        std::printf("  Alt+S until the dialog shows every file and answers  %9.1f ms   ls -l %8.1f ms   "
                    "ratio %.2fx%s\n",
                    median(ready), median(lsl), median(ready) / median(lsl),
                    target100k > 0 ? qPrintable(QStringLiteral("   (target <= %1x)").arg(target100k)) : "");
        std::printf("  longest freeze while the dialog fills                %9.1f ms%s\n", median(freeze),
                    files == 100000 ? "   (target <= 200 ms)" : "");
        std::printf("  longest freeze per typed key in the name field       %9.1f ms%s\n", median(key),
                    files == 100000 ? "   (target <= 100 ms)" : "");
        std::printf("  Enter until the source list is painted                %9.1f ms   ls -1 %8.1f ms   "
                    "ratio %.2fx%s\n",
                    median(enter), median(ls1), median(enter) / median(ls1),
                    files >= 100000 ? "   (target <= 1.0x)" : "");
        std::printf("  peak memory after Select File (VmHWM), growth     %9.1f MiB   over the empty window "
                    "(%.1f MiB)%s\n",
                    median(growth), emptyMiB,
                    files == 100000    ? "   (target <= +40 MiB)"
                    : files >= 1000000 ? "   (target <= +300 MiB)"
                                       : "");
        std::printf("  memory in use after Select File (VmRSS), growth   %9.1f MiB\n", median(after));
        std::fflush(stdout);
        QDir(folder).removeRecursively();
    }
    delete w.app;
    return 0;
}
