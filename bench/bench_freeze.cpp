// SPDX-License-Identifier: MIT
// How long the user waits, and how long the window stays frozen meanwhile, on the real window
// under X: the destination dialog (Alt+D) and the program's start-up in a folder of many
// sub-folders, a rename run of 1000 files in a folder of many files, and copy runs (1000 x 1 MiB,
// 1000 of 100,000 x 4 KiB, 10 x 1 GiB where there is room) against cp + sync -f of the destination
// and against the least a copy does that keeps the run's promises, the open dialog (Alt+S)
// filling in a folder of 100,000 and 1,000,000 files against ls -l, and Select File there
// (Return in the dialog until the main list is filled) with the readings and memory of keys typed
// before the dialog's list is read. The freeze is measured
// from another X client, a probe that pings the window (_NET_WM_PING) every few milliseconds and
// notes the longest wait for an answer, as a user feels it. Each row is printed with its reference
// measured in the same run and the machine's load beside it. Prints figures; it is no test.
//
// Needs an X display with a window manager (bench/run_freeze.sh sets one up):
//   bench_freeze FOLDER QUORVANTEL [largest file count] [rows]
//                                   (default 1000000; rows: a comma list of startup, dialog, rename,
//                                   copy, bigcopy (10 x 1 GiB), select, open; default all of them)
//   bench_freeze --probe                                 (internal) the pinging X client
//   bench_freeze --bare                                  (internal) a bare Qt window
//   bench_freeze --memory FOLDER COUNT                   (internal) memory of one rename run, over
//                                                        the empty window: listed, peak, after
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/Unit3.h"
#include "platform/application.h"
#include "benchfiles.h"
#include "platform/dialogs.h"
#include "platform/opendialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll().split(' ').value(0));
}

// ---- The probe: another X client ----------------------------------------------------------------
// Commands on stdin, one a line: "ping WINDOW" pings that window until "stop", which prints the
// longest wait for an answer in ms; "pid PID" waits until a window of that process is listed by the
// window manager and answers a ping, then prints "up".

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

struct Probe {
    xcb_connection_t *c;
    xcb_window_t root;
    xcb_atom_t protocols, ping, clientList, wmPid;
    uint32_t stamp = 1;

    Probe()
    {
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c))
            qFatal("probe: no X display");
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // Qt answers a ping on the root window for those who watch its structure.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        protocols = atom(c, "WM_PROTOCOLS");
        ping = atom(c, "_NET_WM_PING");
        clientList = atom(c, "_NET_CLIENT_LIST");
        wmPid = atom(c, "_NET_WM_PID");
        xcb_flush(c);
    }

    void sendPing(xcb_window_t w)
    {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = protocols;
        e.data.data32[0] = ping;
        e.data.data32[1] = ++stamp;
        e.data.data32[2] = w;
        xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&e));
        xcb_flush(c);
    }

    // Whether the answer to the last ping has come, reading what the server has sent.
    bool answered()
    {
        bool got = false;
        while (xcb_generic_event_t *ev = xcb_poll_for_event(c)) {
            if ((ev->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto *m = reinterpret_cast<xcb_client_message_event_t *>(ev);
                if (m->type == protocols && m->data.data32[0] == ping && m->data.data32[1] == stamp)
                    got = true;
            }
            free(ev);
        }
        return got;
    }

    // Waits up to ms for the X connection or stdin; true when stdin has a line.
    bool waitInput(int ms)
    {
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {0, POLLIN, 0}};
        poll(fds, 2, ms);
        return fds[1].revents & (POLLIN | POLLHUP);
    }

    xcb_window_t windowOf(uint32_t pid)
    {
        xcb_get_property_reply_t *list = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        xcb_window_t found = 0;
        if (list) {
            const auto *w = static_cast<const xcb_window_t *>(xcb_get_property_value(list));
            const int n = xcb_get_property_value_length(list) / 4;
            for (int i = 0; i < n && !found; ++i) {
                xcb_get_property_reply_t *p = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, w[i], wmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
                if (p && xcb_get_property_value_length(p) == 4 &&
                    *static_cast<const uint32_t *>(xcb_get_property_value(p)) == pid)
                    found = w[i];
                free(p);
            }
            free(list);
        }
        return found;
    }
};

int probeMain()
{
    Probe p;
    char line[128];
    while (fgets(line, sizeof line, stdin)) {
        unsigned long id = 0;
        if (sscanf(line, "ping %lu", &id) == 1) {
            double longest = 0;
            for (;;) {
                const double sent = nowMs();
                p.sendPing(xcb_window_t(id));
                bool stop = false;
                while (!p.answered()) {
                    if (p.waitInput(2)) {
                        stop = true; // "stop": the wait so far counts
                        break;
                    }
                }
                longest = std::max(longest, nowMs() - sent);
                if (stop)
                    break;
                const double next = sent + 4;
                while (nowMs() < next && !p.waitInput(int(next - nowMs()) + 1)) {
                }
                if (p.waitInput(0))
                    break;
            }
            if (!fgets(line, sizeof line, stdin))
                return 0;
            printf("%.1f\n", longest);
            fflush(stdout);
        } else if (sscanf(line, "pid %lu", &id) == 1) {
            xcb_window_t w = 0;
            while (!w) {
                w = p.windowOf(uint32_t(id));
                if (!w)
                    p.waitInput(2);
            }
            p.sendPing(w);
            while (!p.answered())
                p.waitInput(2);
            printf("up\n");
            fflush(stdout);
        }
    }
    return 0;
}

// The probe child, driven over two pipes.
class ProbeClient
{
public:
    ProbeClient()
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            qFatal("pipe");
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
            execl(self.constData(), self.constData(), "--probe", nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_to = fdopen(in[1], "w");
        m_from = fdopen(out[0], "r");
    }
    ~ProbeClient()
    {
        fclose(m_to);
        fclose(m_from);
        waitpid(m_pid, nullptr, 0);
    }
    void startPinging(const QWidget *w)
    {
        fprintf(m_to, "ping %lu\n", static_cast<unsigned long>(w->window()->winId()));
        fflush(m_to);
    }
    double stopPinging()
    {
        fprintf(m_to, "stop\n");
        fflush(m_to);
        return QByteArray(readLine()).trimmed().toDouble();
    }
    // Until a window of the process answers a ping.
    void waitForWindowOf(pid_t pid)
    {
        fprintf(m_to, "pid %d\n", int(pid));
        fflush(m_to);
        readLine();
    }

private:
    const char *readLine()
    {
        if (!fgets(m_line, sizeof m_line, m_from))
            qFatal("the probe ended");
        return m_line;
    }
    pid_t m_pid;
    FILE *m_to, *m_from;
    char m_line[128];
};

// ---- Folders ----------------------------------------------------------------------------------

void makeFolders(const QString &folder, int n)
{
    QDir().mkpath(folder);
    const QByteArray base = QFile::encodeName(folder) + '/';
    static const char *const words[] = {"Holiday ", "scan_", "Work-", "\xc3\x84rger ", "2024-"};
    for (int i = 0; i < n; ++i) {
        const QByteArray name = base + words[i % 5] + QByteArray::number((i * 7919) % n);
        if (::mkdir(name.constData(), 0755) != 0 && errno != EEXIST)
            qFatal("cannot make %s", name.constData());
    }
}

void serveUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Serves the event loop for this long, so that nothing left of one step falls into the next.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    serveUntil([&] { return t.elapsed() >= ms; });
}

struct Figures {
    std::vector<double> ms, freeze, reference;
    QString load;
};

void print(const char *what, const Figures &f, const char *reference, double target, const char *freezeTarget)
{
    std::printf("  %-44s %9.1f ms  %-8s %9.1f ms  ratio %5.2fx (target <= %.1fx)  longest freeze %7.1f ms "
                "(target %s)  load %s\n",
                what, median(f.ms), reference, median(f.reference), median(f.ms) / median(f.reference),
                target, median(f.freeze), freezeTarget, qPrintable(f.load));
    std::fflush(stdout);
}

struct Window {
    TApplication *app;
    PaintWatch dialogPaint;

    Window(int &argc, char **argv) : app(new TApplication(argc, argv))
    {
        Application->Initialize();
        Application->SetTitle(QStringLiteral("Quorvantel"));
        Application->CreateForm(MainForm);
        Application->CreateForm(DirDialog);
        setBeepHook([](unsigned) {});
        // No run here may ask anything; should one, it ends and the figure is refused.
        setMessageBoxPresenter([](const MessageBoxRequest &) {
            qFatal("a run asked a question");
            return int(mrNo);
        });
        MainForm->show();
        serveUntil([] { return MainForm->windowHandle() && MainForm->windowHandle()->isExposed(); });
        DirDialog->DirectoryListBox1->viewport()->installEventFilter(&dialogPaint);
        MainForm->Edit1->SetText(QStringLiteral("Trip"));
    }

    // Alt+D as the user presses it, until the dialog has painted its folder list and its modal
    // loop answers; then Escape.
    double openDestination(const QString &folder)
    {
        DestDir = folder;
        MainForm->Save_new_F->SetEnabled(true);
        MainForm->Save_new_F->SetChecked(true);
        MainForm->Button3->SetEnabled(true);
        dialogPaint.painted = false;
        double shown = 0;
        const double start = nowMs();
        std::function<void()> poll = [&] {
            if (!DirDialog->isVisible() || !dialogPaint.painted) {
                QTimer::singleShot(1, poll);
                return;
            }
            shown = nowMs() - start;
            DirDialog->SetModalResult(mrCancel);
        };
        QTimer::singleShot(0, poll);
        MainForm->Button3->click();
        return shown;
    }

    // Alt+S from the folder's last chosen file, until the open dialog lists every file of the
    // folder and has painted them; then Escape.
    double openFile(const QString &folder, int files)
    {
        MainForm->OpenDialog1->SetFileName(folder + QStringLiteral("/any.dat"));
        double shown = 0;
        bool listed = false;
        const double start = nowMs();
        std::function<void()> poll = [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            auto *view =
                dialog ? dialog->findChild<QAbstractItemView *>(QStringLiteral("listView")) : nullptr;
            if (!view || !view->isVisible() || view->model()->rowCount(view->rootIndex()) < files) {
                QTimer::singleShot(1, poll);
                return;
            }
            if (!listed) {
                // Listed: once this posted call runs, the dialog has painted and answers.
                listed = true;
                QTimer::singleShot(0, poll);
                return;
            }
            shown = nowMs() - start;
            static_cast<QDialog *>(dialog)->reject();
        };
        QTimer::singleShot(0, poll);
        MainForm->Button1->click();
        return shown;
    }

    // The open dialog's list and name field, once it lists every file of the folder; null before.
    static QLineEdit *listedDialogName(int files)
    {
        QWidget *dialog = QApplication::activeModalWidget();
        auto *view = dialog ? dialog->findChild<QAbstractItemView *>(QStringLiteral("listView")) : nullptr;
        if (!view || !view->isVisible() || view->model()->rowCount(view->rootIndex()) < files)
            return nullptr;
        return dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    }

    // Alt+S; once the open dialog lists the folder, the file's name and Return, as the user types
    // them. The time from Return until Select File is done (the main list holds the folder), and
    // the longest freeze meanwhile.
    double selectFile(ProbeClient &probe, const QString &folder, const QString &name, int files,
                      double &freeze)
    {
        MainForm->OpenDialog1->SetFileName(folder + QStringLiteral("/any.dat"));
        double start = 0;
        std::function<void()> poll = [&] {
            QLineEdit *edit = listedDialogName(files);
            if (!edit) {
                QTimer::singleShot(1, poll);
                return;
            }
            edit->setText(name);
            probe.startPinging(MainForm);
            start = nowMs();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(edit, &press);
        };
        QTimer::singleShot(0, poll);
        MainForm->Button1->click();
        const double ms = nowMs() - start;
        freeze = probe.stopPinging();
        if (MainForm->FileListBox1->Items().Count() != files)
            qFatal("Select File listed %d, expected %d", MainForm->FileListBox1->Items().Count(), files);
        return ms;
    }

    // Alt+S, and keys typed into the name field as soon as the dialog shows, before its list is
    // read; then Escape once it lists the folder and the completions have come. Reports how many
    // readings the dialog started and the peak memory over that before Alt+S.
    void typeWhileListing(const QString &folder, int files, const QString &keys, int &readings,
                          qint64 &peakKb)
    {
        MainForm->OpenDialog1->SetFileName(folder + QStringLiteral("/any.dat"));
        settle(300);
        const qint64 before = statusKb("VmRSS:");
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            qFatal("cannot reset the peak memory");
        clear.close();
        const int readingsBefore = TOpenDialog::folderReadings();
        bool typed = false;
        std::function<void()> poll = [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            auto *edit = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
            if (edit && !typed && dialog->isVisible()) {
                typed = true;
                edit->clear();
                for (const QChar c : keys) {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                    QCoreApplication::sendEvent(edit, &press);
                }
            }
            if (!typed || !listedDialogName(files)) {
                QTimer::singleShot(1, poll);
                return;
            }
            // The completions come from the listing shown; a moment for them and any late reading.
            QTimer::singleShot(500, dialog, [dialog] { static_cast<QDialog *>(dialog)->reject(); });
        };
        QTimer::singleShot(0, poll);
        MainForm->Button1->click();
        readings = TOpenDialog::folderReadings() - readingsBefore;
        peakKb = statusKb("VmHWM:") - before;
    }
};

// The names of the first n entries of the folder, as the bare loop renames them.
QList<QByteArray> someNames(const QString &folder, int n)
{
    QList<QByteArray> names;
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Unsorted)) {
        names.append(QFile::encodeName(name));
        if (names.size() == n)
            break;
    }
    return names;
}

// An fsync of the folder, as the run makes its renames durable.
double syncFolderMs(const QString &folder)
{
    const double start = nowMs();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        qFatal("cannot sync the folder");
    ::close(fd);
    return nowMs() - start;
}

double bareRenameLoop(const QString &folder, const QList<QByteArray> &names, int round)
{
    const QByteArray dir = QFile::encodeName(folder);
    char from[4096], to[4096];
    const double start = nowMs();
    for (int i = 0; i < names.size(); ++i) {
        std::snprintf(from, sizeof from, "%s/%s", dir.constData(), names[i].constData());
        std::snprintf(to, sizeof to, "%s/B%d_%04d.dat", dir.constData(), round, i);
        if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0)
            qFatal("renameat2 failed");
    }
    return nowMs() - start;
}

// The source list on the folder, every file listed, as after Select File with "Select All Files".
void listAll(const QString &folder, int files)
{
    MainForm->Select_all->SetChecked(true);
    SelectedFile = folder + QStringLiteral("/any.dat");
    SourceDir = folder;
    DestDir = folder;
    SelectedExt = QStringLiteral(".dat");
    MainForm->Save_ren->SetChecked(true);
    MainForm->FileListBox1->ApplyFilePath(folder);
    MainForm->FileListBox1->SetMask(QStringLiteral("*.*"));
    MainForm->FileListBox1->Update();
    if (MainForm->FileListBox1->Items().Count() != files)
        qFatal("listed %d, expected %d", MainForm->FileListBox1->Items().Count(), files);
}

// The run as Apply starts it (a rename or, in copy mode, a copy into a fresh destination), until
// the window answers again.
double applyRun()
{
    const double start = nowMs();
    MainForm->Button2Click(MainForm->Button2);
    const double ms = nowMs() - start;
    if (MainForm->Label2->Caption() != QLatin1String("Action completed"))
        qFatal("the run did not complete");
    return ms;
}

double renameRun(int round)
{
    MainForm->Edit1->SetText(QStringLiteral("R%1_").arg(round));
    MainForm->InitIndex->SetText(QStringLiteral("001"));
    return applyRun();
}

// A fresh program's start-up in the folder until its window answers.
double startUp(ProbeClient &probe, const QByteArray &program, const QString &folder,
               const char *arg = nullptr)
{
    const double start = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        if (::chdir(QFile::encodeName(folder).constData()) != 0)
            _exit(126);
        execl(program.constData(), program.constData(), arg, nullptr);
        _exit(127);
    }
    probe.waitForWindowOf(pid);
    const double ms = nowMs() - start;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return ms;
}

int bareWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.resize(611, 390);
    w.show();
    return app.exec();
}

int memoryChild(int argc, char **argv, const QString &folder, int files)
{
    Window w(argc, argv);
    settle(200);
    const qint64 emptyRss = statusKb("VmRSS:");
    listAll(folder, files);
    settle(200);
    const qint64 listedRss = statusKb("VmRSS:");
    // The peak of the run alone: the kernel starts the high-water mark afresh from here.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        qFatal("cannot reset the peak memory");
    clear.close();
    renameRun(1000 + int(getpid() % 100000)); // an alias no earlier run in the folder used
    settle(200);
    std::printf("%lld %lld %lld %lld\n", emptyRss, listedRss - emptyRss, statusKb("VmHWM:") - emptyRss,
                statusKb("VmRSS:") - emptyRss);
    std::fflush(stdout);
    _exit(0); // nothing to tear down for a figure
}

// ---- Copy runs ----------------------------------------------------------------------------------

// n files of the given size, each of its own content, named f00000.dat on.
void makeDataFiles(const QString &folder, int n, qint64 size)
{
    QDir().mkpath(folder);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 7919) >> 3);
    for (int k = 0; k < n; ++k) {
        const QByteArray name =
            QFile::encodeName(folder) + "/f" + QByteArray::number(k).rightJustified(5, '0') + ".dat";
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_EXCL, 0644);
        if (fd < 0)
            qFatal("cannot create %s", name.constData());
        for (qint64 done = 0, piece = 0; done < size; ++piece) {
            const qint64 want = std::min<qint64>(block.size(), size - done);
            std::memcpy(block.data(), &k, sizeof k); // no two pieces alike
            std::memcpy(block.data() + sizeof k, &piece, sizeof piece);
            if (::write(fd, block.constData(), size_t(want)) != want)
                qFatal("cannot write %s", name.constData());
            done += want;
        }
        ::close(fd);
    }
}

qint64 freeBytes(const QString &folder)
{
    struct statvfs st;
    return ::statvfs(QFile::encodeName(folder).constData(), &st) == 0
               ? qint64(st.f_bavail) * qint64(st.f_frsize)
               : 0;
}

// The source list on the folder in copy mode, every file listed.
void listForCopy(const QString &source, int files, const QString &dest)
{
    listAll(source, files);
    MainForm->Save_new_F->SetChecked(true);
    DestDir = dest;
    MainForm->Edit1->SetText(QStringLiteral("C"));
    MainForm->InitIndex->SetText(QStringLiteral("001"));
}

// The file system that holds the folder, by name, for the targets that hold on some only.
const char *fileSystemOf(const QString &folder)
{
    struct statfs st;
    if (::statfs(QFile::encodeName(folder).constData(), &st) != 0)
        return "?";
    switch (static_cast<unsigned long>(st.f_type)) {
    case 0xEF53:
        return "ext4";
    case 0x01021994:
        return "tmpfs";
    case 0x58465342:
        return "xfs";
    case 0x9123683E:
        return "btrfs";
    default:
        return "other";
    }
}

// The first `count` names of the source list, as cp takes them, the floor's sources and its names.
struct CopyNames {
    QStringList listed;
    QList<QByteArray> sources, targets;
};

CopyNames copyNames(const QString &source, int count)
{
    CopyNames n;
    const QByteArray folder = QFile::encodeName(source) + '/';
    for (int i = 0; i < count; ++i) {
        const QString name = MainForm->FileListBox1->Items()[i];
        n.listed.append(name);
        n.sources.append(folder + QFile::encodeName(name));
        n.targets.append("F" + QByteArray::number(i + 1).rightJustified(3, '0') + ".dat");
    }
    return n;
}

void copyRows(ProbeClient &probe, const QString &root, bool big)
{
    struct Row {
        const char *what;
        int files;   // in the source folder
        int copied;  // by the run (at most 1000)
        qint64 size; // of each
        int repetitions;
    };
    const Row small[] = {
        {"copy run of 1000 x 1 MiB", 1000, 1000, qint64(1) << 20, 5},
        {"copy run of 1000 of 100,000 x 4 KiB", 100000, 1000, 4096, 5},
    };
    const Row large[] = {{"copy run of 10 x 1 GiB", 10, 10, qint64(1) << 30, 3}};
    const QString dest = root + QStringLiteral("/copies");
    const char *const fs = fileSystemOf(root);
    const bool cpTarget = qstrcmp(fs, "ext4") == 0 || qstrcmp(fs, "tmpfs") == 0;
    for (const Row &row : big ? QList<Row>(std::begin(large), std::end(large))
                              : QList<Row>(std::begin(small), std::end(small))) {
        const qint64 needed = qint64(row.files + row.copied) * row.size + (qint64(1) << 30);
        std::printf("\n%s (%s, medians of %d)\n", row.what, fs, row.repetitions);
        if (freeBytes(root) < needed) {
            std::printf("  skipped: needs %.1f GiB free here\n", double(needed) / double(qint64(1) << 30));
            continue;
        }
        const QString source = root + QStringLiteral("/sources");
        makeDataFiles(source, row.files, row.size);
        ::sync();
        Figures run;
        std::vector<double> floor, loads;
        listForCopy(source, row.files, dest); // cp and the floor take the list's first names
        const CopyNames names = copyNames(source, row.copied);
        // The run, the floor and cp take turns at going first, so that none always meets what
        // another left to the disk.
        for (int r = 0; r < row.repetitions; ++r) {
            for (int turn = 0; turn < 3; ++turn) {
                QDir(dest).removeRecursively();
                QDir().mkpath(dest);
                // The set-up's writes reach the disk before anything is timed; sync, not sync -f,
                // as nothing is timed here.
                ::sync();
                switch ((turn + r) % 3) {
                case 0:
                    listForCopy(source, row.files, dest);
                    ::sync();
                    settle(200);
                    probe.startPinging(MainForm);
                    run.ms.push_back(applyRun());
                    run.freeze.push_back(probe.stopPinging());
                    break;
                case 1: {
                    const double start = nowMs();
                    durableCopyLoop(names.sources, dest, names.targets);
                    floor.push_back(nowMs() - start);
                    break;
                }
                default: {
                    const double start = nowMs();
                    cpAndSyncDest(source, names.listed, dest);
                    run.reference.push_back(nowMs() - start);
                    break;
                }
                }
            }
            loads.push_back(loadAverage().toDouble());
        }
        run.load = QStringLiteral("%1 (%2 to %3)")
                       .arg(loadAverage())
                       .arg(*std::min_element(loads.begin(), loads.end()))
                       .arg(*std::max_element(loads.begin(), loads.end()));
        const double ms = median(run.ms), fl = median(floor), cp = median(run.reference);
        std::printf("  %-44s %9.1f ms  longest freeze %7.1f ms (target <= 100 ms)\n",
                    "Apply until the window answers", ms, median(run.freeze));
        std::printf("  %-44s %9.1f ms\n", "floor: unnamed copies, syncfs, links, fsync", fl);
        std::printf("  %-44s %9.1f ms\n", "cp + sync -f DEST", cp);
        std::printf("  ratio program / floor %5.2fx (target <= 1.05x)   floor / cp+sync-f %5.2fx   "
                    "program / cp+sync-f %5.2fx (target <= 1.0x %s)\n",
                    ms / fl, fl / cp, ms / cp, cpTarget ? "here" : "on ext4 and tmpfs only");
        std::printf("  load %s\n", qPrintable(run.load));
        std::fflush(stdout);
        MainForm->FileListBox1->ApplyFilePath(root);
        MainForm->FileListBox2->ApplyFilePath(root);
        QDir(dest).removeRecursively();
        QDir(source).removeRecursively();
        ::sync();
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--probe") == 0)
        return probeMain();
    if (argc == 2 && qstrcmp(argv[1], "--bare") == 0)
        return bareWindow(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--memory") == 0) {
        int one = 1;
        return memoryChild(one, argv, QFile::decodeName(argv[2]), atoi(argv[3]));
    }
    if (argc < 3)
        qFatal("usage: bench_freeze FOLDER QUORVANTEL [largest file count]");
    const QString base = QFile::decodeName(argv[1]);
    const QByteArray program = argv[2];
    const int largest = argc > 3 ? atoi(argv[3]) : 1000000;
    const QStringList rows =
        QString::fromLatin1(argc > 4 ? argv[4] : "startup,dialog,rename,copy,bigcopy,select,open")
            .split(u',');
    QTemporaryDir root(base + QStringLiteral("/qv-freeze-XXXXXX"));
    if (!root.isValid())
        qFatal("no folder in %s", qPrintable(base));
    int one = 1;
    Window w(one, argv);
    ProbeClient probe;
    const QString empty = root.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    std::printf("platform %s, folders in %s, medians of 5; ratios against the reference of the same run\n",
                qPrintable(QGuiApplication::platformName()), qPrintable(base));

    // Start-up: a bare Qt window, and the program in an empty folder.
    Figures bare, emptyStart;
    if (rows.contains(QLatin1String("startup")) || rows.contains(QLatin1String("dialog"))) {
        for (int r = 0; r < 5; ++r) {
            bare.ms.push_back(
                startUp(probe, QFile::encodeName(QCoreApplication::applicationFilePath()), empty, "--bare"));
            emptyStart.ms.push_back(startUp(probe, program, empty));
        }
        std::printf(
            "\nstart-up until the window answers: bare Qt window %.1f ms, the program in an empty folder "
            "%.1f ms (%.2fx)  load %s\n",
            median(bare.ms), median(emptyStart.ms), median(emptyStart.ms) / median(bare.ms),
            qPrintable(loadAverage()));
    }

    // Many sub-folders: the destination dialog and the start-up.
    std::vector<double> dialogAt;
    for (const int n : {10000, 30000, 100000}) {
        if (!rows.contains(QLatin1String("dialog")))
            break;
        const QString folder = root.filePath(QStringLiteral("d%1").arg(n));
        makeFolders(folder, n);
        lsNs("-1", folder, n);
        w.openDestination(folder); // untimed once: the folder in the cache
        Figures dialog, start;
        for (int r = 0; r < 5; ++r) {
            dialog.reference.push_back(lsNs("-1", folder, n) / 1e6);
            DirDialog->DirectoryListBox1->SetDirectory(empty);
            settle(100);
            probe.startPinging(MainForm);
            dialog.ms.push_back(w.openDestination(folder));
            dialog.freeze.push_back(probe.stopPinging());
            settle(100);
            start.ms.push_back(startUp(probe, program, folder));
            start.reference.push_back(median(bare.ms) + dialog.reference.back());
        }
        dialog.load = start.load = loadAverage();
        dialogAt.push_back(median(dialog.ms));
        std::printf("\n%d sub-folders\n", n);
        print("Alt+D until the dialog shows and answers", dialog, "ls -1", 1.0, "<= 200 ms");
        std::printf("  %-44s %9.1f ms  %-8s %9.1f ms  ratio %5.2fx (target <= 1.1x)  load %s\n",
                    "start-up until the window answers", median(start.ms), "bare+ls", median(start.reference),
                    median(start.ms) / median(start.reference), qPrintable(start.load));
        std::fflush(stdout);
        DirDialog->DirectoryListBox1->SetDirectory(empty);
        QDir(folder).removeRecursively();
    }
    if (dialogAt.size() == 3)
        std::printf("\nAlt+D from 10k to 100k sub-folders costs %.1fx (target <= 12x)\n",
                    dialogAt[2] / dialogAt[0]);

    // A rename run of 1000 files in a big folder, Apply until the window answers.
    for (int files = 10000; files <= largest && rows.contains(QLatin1String("rename")); files *= 10) {
        const QString folder = root.filePath(QStringLiteral("f%1").arg(files));
        makeFiles(folder, files);
        ::sync();
        listAll(folder, files);
        settle(300);
        Figures run;
        std::vector<double> synced; // the reference with the folder's fsync the run makes too
        for (int r = 0; r < 5; ++r) {
            const QList<QByteArray> names = someNames(folder, 1000);
            const double bare = bareRenameLoop(folder, names, r);
            const double sync = syncFolderMs(folder);
            const double ls = lsNs("-1", folder, files) / 1e6;
            run.reference.push_back(bare + ls);
            synced.push_back(bare + sync + ls);
            MainForm->FileListBox1->Update(); // the bare loop's names
            settle(200);
            probe.startPinging(MainForm);
            run.ms.push_back(renameRun(r));
            run.freeze.push_back(probe.stopPinging());
            settle(200);
        }
        run.load = loadAverage();
        std::printf("\nrename run of 1000 files in a folder of %d files\n", files);
        // The run ends by syncing the folder (its renames are on the disk before the end caption),
        // so the reference does too.
        std::swap(run.reference, synced);
        print("Apply until the window answers", run, "bare+fsync+ls", 1.0, "<= 200 ms");
        std::printf("  %-44s %9s     %-8s %9.1f ms  ratio %5.2fx\n", "the same against the loop unsynced", "",
                    "bare+ls", median(synced), median(run.ms) / median(synced));
        if (files >= 1000000) {
            std::vector<double> listed, peak, after;
            double emptyMiB = 0;
            for (int r = 0; r < 3; ++r) {
                // A fresh program, started and reaped here (the probe and the start-ups are this
                // process's children too).
                const QByteArray command =
                    "exec '" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "' --memory '" +
                    QFile::encodeName(folder) + "' " + QByteArray::number(files);
                FILE *child = popen(command.constData(), "r");
                long long kb[4] = {};
                if (!child || fscanf(child, "%lld %lld %lld %lld", &kb[0], &kb[1], &kb[2], &kb[3]) != 4)
                    qFatal("memory run failed");
                pclose(child);
                emptyMiB = kb[0] / 1024.0;
                listed.push_back(kb[1] / 1024.0);
                peak.push_back(kb[2] / 1024.0);
                after.push_back(kb[3] / 1024.0);
            }
            std::printf(
                "  memory over the empty window (%.1f MiB): listed %+.1f MiB, after the run %+.1f MiB "
                "(target <= +150), peak %+.1f MiB (target <= +170)  load %s\n",
                emptyMiB, median(listed), median(after), median(peak), qPrintable(loadAverage()));
        }
        MainForm->FileListBox1->ApplyFilePath(empty);
        QDir(folder).removeRecursively();
    }
    if (rows.contains(QLatin1String("copy")))
        copyRows(probe, root.path(), false);
    if (rows.contains(QLatin1String("bigcopy")))
        copyRows(probe, root.path(), true);

    // Select File in a big folder, every file listed: Return in the open dialog until the window
    // answers with the main list filled; and keys typed in the dialog before its list is read.
    for (int files = 100000; files <= largest && rows.contains(QLatin1String("select")); files *= 10) {
        const QString folder = root.filePath(QStringLiteral("s%1").arg(files));
        makeFiles(folder, files);
        lsNs("-1", folder, files);
        MainForm->Select_all->SetChecked(true);
        const QString name = QStringLiteral("IMG_0.jpg"); // makeFiles' first name
        double freeze = 0;
        w.selectFile(probe, folder, name, files, freeze); // untimed once: the folder in the cache
        Figures select;
        for (int r = 0; r < 5; ++r) {
            select.reference.push_back(lsNs("-1", folder, files) / 1e6);
            MainForm->FileListBox1->ApplyFilePath(empty);
            settle(200);
            select.ms.push_back(w.selectFile(probe, folder, name, files, freeze));
            select.freeze.push_back(freeze);
        }
        select.load = loadAverage();
        std::printf("\nSelect File in a folder of %d files, all listed\n", files);
        // The time has no target of its own, the freeze has.
        std::printf(
            "  %-44s %9.1f ms  %-8s %9.1f ms  ratio %5.2fx  longest freeze %7.1f ms (target <= 100 ms)  "
            "load %s\n",
            "Return until the main list is filled", median(select.ms), "ls -1", median(select.reference),
            median(select.ms) / median(select.reference), median(select.freeze), qPrintable(select.load));
        std::vector<double> readings, peak;
        for (int r = 0; r < 3; ++r) {
            int n = 0;
            qint64 kb = 0;
            w.typeWhileListing(folder, files, QStringLiteral("IMG_12345"), n, kb);
            readings.push_back(n);
            peak.push_back(kb / 1024.0);
        }
        std::printf("  %-44s %9.0f readings  peak memory %+.1f MiB (target <= +170)  load %s\n",
                    "9 keys typed before the dialog lists", median(readings), median(peak),
                    qPrintable(loadAverage()));
        std::fflush(stdout);
        MainForm->FileListBox1->ApplyFilePath(empty);
        QDir(folder).removeRecursively();
    }

    // The open dialog filling in a big folder.
    for (int files = 100000; files <= largest && rows.contains(QLatin1String("open")); files *= 10) {
        const QString folder = root.filePath(QStringLiteral("o%1").arg(files));
        makeFiles(folder, files);
        lsNs("-l", folder, files + 1);
        w.openFile(folder, files); // untimed once: the folder in the cache
        Figures open;
        for (int r = 0; r < 5; ++r) {
            open.reference.push_back(lsNs("-l", folder, files + 1) / 1e6);
            settle(200);
            probe.startPinging(MainForm);
            open.ms.push_back(w.openFile(folder, files));
            open.freeze.push_back(probe.stopPinging());
        }
        open.load = loadAverage();
        std::printf("\nopen dialog in a folder of %d files\n", files);
        print("Alt+S until the dialog lists all and answers", open, "ls -l", 0.2,
              files >= 1000000 ? "<= 300 ms" : "<= 100 ms");
        QDir(folder).removeRecursively();
    }
    delete w.app;
    return 0;
}
