// SPDX-License-Identifier: MIT
// The open-file dialog: one existing file, every file reachable under its single "*.*" entry, and
// each showing starting from the file chosen last; through the test presenter and the real dialog:
// its navigation, places, "Look in", completion, details and order, hidden files, long names, the
// folder's changes while it is open, and names and focus for the keyboard and screen readers.
#include "platform/opendialog.h"
#include "testwidgets.h"
#include "core/volumes.h"
#include "platform/workers.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif
#include <QUrl>
#include <QScopeGuard>
#include <QToolButton>

#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

QAbstractItemView *view(QDialog *d)
{
    return d->findChild<QAbstractItemView *>(u"listView"_s);
}

// The names the list shows, in its order.
QStringList listed(QDialog *d)
{
    QStringList names;
    QAbstractItemModel *m = view(d)->model();
    for (int row = 0; row < m->rowCount(); ++row)
        names << m->index(row, 0).data().toString();
    return names;
}

bool lists(QDialog *d, const QString &name)
{
    return listed(d).contains(name);
}

QString lookIn(QDialog *d)
{
    return d->findChild<QLineEdit *>(u"lookInEdit"_s)->text();
}

QLineEdit *nameField(QDialog *d)
{
    return d->findChild<QLineEdit *>(u"fileNameEdit"_s);
}

// Makes the entry current in the list, as the arrow keys would; false when it is not listed.
bool makeCurrent(QDialog *d, const QString &name)
{
    const int row = int(listed(d).indexOf(name));
    if (row < 0)
        return false;
    view(d)->setCurrentIndex(view(d)->model()->index(row, 0));
    return true;
}

// The texts the completer of a field offers now.
QStringList offered(QLineEdit *edit)
{
    QStringList out;
    for (QCompleter *completer : edit->findChildren<QCompleter *>()) {
        if (!completer->popup()->isVisible())
            continue;
        QAbstractItemModel *m = completer->completionModel();
        for (int row = 0; row < m->rowCount(); ++row)
            out << m->index(row, 0).data().toString();
    }
    return out;
}

// Escape to the open list of completions, as the user's keys go to it, closes it and leaves the
// dialog open. The offscreen platform gives the window no activation back once a popup has closed.
bool closeCompletions(QDialog *d)
{
    QWidget *popup = QApplication::activePopupWidget();
    if (!popup)
        return false;
    QTest::keyClick(popup, Qt::Key_Escape);
    d->activateWindow();
    return !popup->isVisible() && d->isVisible() && QTest::qWaitFor([d] { return d->isActiveWindow(); });
}

// Acts in the next real open dialog; should a check in the steps fail, the dialog is cancelled so
// that the test goes on.
class InDialog : public RealModalDriver<QDialog>
{
public:
    explicit InDialog(const std::function<void(QDialog *)> &steps)
        : RealModalDriver<QDialog>([steps](QDialog *d) {
              steps(d);
              if (d->isVisible())
                  d->reject();
          })
    {}
};

QString native(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

// Holds the dialog's readings as they begin, as a slow disk would, until opened; counts the ones
// waiting. Installed for its lifetime; it lets every reading go before it goes.
class ReadingGate
{
public:
    // Only readings of folders under root are held and counted: a reading of an earlier test's
    // folder may still be on its way (the dialog waits for none when it closes).
    explicit ReadingGate(const QString &root) : m_root(root + u'/')
    {
        m_old = TOpenDialog::setReadingHook([this](const QString &folder) {
            if (folder + u'/' != m_root && !folder.startsWith(m_root))
                return;
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_waiting;
            m_changed.wait(lock, [this] { return m_open; });
            --m_waiting;
        });
    }
    ~ReadingGate()
    {
        open();
        // Every reading let go has left the hook before it goes.
        if (!QTest::qWaitFor([this] { return waiting() == 0; }))
            qFatal("a reading stayed in the hook");
        TOpenDialog::setReadingHook(std::move(m_old));
    }
    int waiting()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting;
    }
    void open() { set(true); }
    void close() { set(false); }

private:
    void set(bool open)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_open = open;
        m_changed.notify_all();
    }
    const QString m_root;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_open = false;
    TOpenDialog::ReadingHook m_old;
};

} // namespace

class TestOpenDialog : public QObject
{
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

private:
    std::unique_ptr<TOpenDialog> dialog;
    std::unique_ptr<QTemporaryDir> tmp;
    QString path(const QString &relative) const { return QDir(tmp->path()).absoluteFilePath(relative); }

private slots:
    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        dialog = std::make_unique<TOpenDialog>();
        dialog->SetOptions({TOpenDialog::ofHideReadOnly, TOpenDialog::ofPathMustExist,
                            TOpenDialog::ofFileMustExist, TOpenDialog::ofEnableSizing});
        dialog->SetFilter(u"*.*"_s);
    }
    void cleanup()
    {
        dialog.reset();
        tmp.reset();
        setVolumeSource({});
    }

    void keepsFileNameBetweenCalls();
    void droppedPathCountsOnce();
    void realDialogRefusesMissingFile();
#ifdef Q_OS_WIN
    void systemDialogSettings();
#else
    void realDialogChoosesAndStartsFromLastFile();
    void typedNames_data();
    void typedNames();
    void navigation_data();
    void navigation();
    void places();
    void bookmarkedPlaces();
    void completion();
    void detailsAndOrder();
    void hiddenFiles();
    void longNames();
    void followsTheDisk();
    void keyboardAndScreenReader();
    void readsOnceWhileTyping();
    void withoutThreads();
#endif
};

void TestOpenDialog::keepsFileNameBetweenCalls()
{
    ScriptedOpenDialog scripted;
    scripted.answer(u"/data/a.jpg"_s);
    scripted.answer(QString()); // Cancel
    scripted.answer(u"/data/b.png"_s);
    QVERIFY(dialog->Execute());
    QCOMPARE(dialog->FileName(), u"/data/a.jpg"_s);
    QVERIFY(!dialog->Execute());
    QCOMPARE(dialog->FileName(), u"/data/a.jpg"_s);
    QVERIFY(dialog->Execute());
    QCOMPARE(dialog->FileName(), u"/data/b.png"_s);
    QCOMPARE(scripted.startedFrom(), (QStringList{QString(), u"/data/a.jpg"_s, u"/data/a.jpg"_s}));
}

// A dropped file answers the next Execute without a showing; a dropped folder is where that one
// showing starts; anything else changes nothing. Either way the showing after is as before.
void TestOpenDialog::droppedPathCountsOnce()
{
    const QString folder = path(u"pics"_s);
    const QString file = folder + u"/a.jpg"_s;
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(file));
    dialog->SetFileName(u"/data/last.txt"_s);

    QStringList shownIn; // the dropped folder (or "-") at each showing
    const TOpenDialog::Presenter previous = TOpenDialog::setPresenter([&](const TOpenDialog &d) {
        shownIn.append(d.DroppedFolder().isEmpty() ? u"-"_s : d.DroppedFolder());
        return QString(); // Cancel
    });

    dialog->SetDropped(file);
    QVERIFY(dialog->Execute());
    QCOMPARE(dialog->FileName(), file);
    QVERIFY(shownIn.isEmpty());
    QVERIFY(!dialog->Execute());

    dialog->SetDropped(folder);
    QVERIFY(!dialog->Execute());
    QVERIFY(!dialog->Execute());

    dialog->SetDropped(path(u"gone.jpg"_s));
    QVERIFY(!dialog->Execute());
    TOpenDialog::setPresenter(previous);

    QCOMPARE(shownIn, (QStringList{u"-"_s, folder, u"-"_s, u"-"_s}));
    QCOMPARE(dialog->FileName(), file);
}

void TestOpenDialog::realDialogRefusesMissingFile()
{
    QVERIFY(writeFile(path(u"a.txt"_s)));
    bool warned = false, stayedOpen = false;
    InDialog answer([&](QDialog *d) {
        RealModalDriver<QMessageBox> warning([&](QMessageBox *box) {
            warned = true;
            box->accept();
        });
        typeAndEnter(d, path(u"missing.txt"_s));
        stayedOpen = d->isVisible();
        typeAndEnter(d, path(u"a.txt"_s));
    });
    QVERIFY(dialog->Execute());
    QVERIFY(warned);
    QVERIFY(stayedOpen);
    QCOMPARE(dialog->FileName(), native(path(u"a.txt"_s)));
}

#ifdef Q_OS_WIN
// The system's dialog, here its widget twin: one existing file under the single "*.*" entry,
// starting in the last chosen file's folder with its name.
void TestOpenDialog::systemDialogSettings()
{
    QVERIFY(writeFile(path(u"a.txt"_s)));
    dialog->SetFileName(path(u"a.txt"_s));
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QStringList filters;
    QString folder;
    QStringList selected;
    InDialog act([&](QDialog *d) {
        auto *files = qobject_cast<QFileDialog *>(d);
        QVERIFY(files);
        mode = files->fileMode();
        filters = files->nameFilters();
        folder = files->directory().absolutePath();
        selected = files->selectedFiles();
    });
    QVERIFY(!dialog->Execute());
    QCOMPARE(mode, QFileDialog::ExistingFile);
    QCOMPARE(filters, QStringList{u"*.*"_s});
    QCOMPARE(QDir(folder), QDir(tmp->path()));
    QCOMPARE(selected.size(), 1);
    QCOMPARE(QFileInfo(selected.constFirst()).fileName(), u"a.txt"_s);
}
#else
void TestOpenDialog::realDialogChoosesAndStartsFromLastFile()
{
    QVERIFY(writeFile(path(u"README"_s)));
    QVERIFY(writeFile(path(u"a.txt"_s)));

    // First showing: type the path of a file without a dot in its name.
    QStringList entries;
    InDialog first([&](QDialog *d) {
        auto *types = d->findChild<QComboBox *>(u"fileTypeCombo"_s);
        for (int i = 0; types && i < types->count(); ++i)
            entries.append(types->itemText(i));
        typeAndEnter(d, path(u"README"_s));
    });
    QVERIFY(dialog->Execute());
    QCOMPARE(dialog->FileName(), native(path(u"README"_s)));
    QCOMPARE(entries, QStringList{u"*.*"_s});

    // Second showing: it opens in that file's folder with its name ready and current in the list,
    // and lists every file under "*.*", also the one without a dot. Cancel keeps the file name.
    QString startFolder, startName, current;
    QStringList shown;
    QVERIFY(QDir(tmp->path()).mkdir(u"sub"_s));
    InDialog second([&](QDialog *d) {
        startFolder = lookIn(d);
        startName = nameField(d)->text();
        QTRY_COMPARE(listed(d).size(), 3);
        shown = listed(d);
        current = view(d)->currentIndex().data().toString();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QVERIFY(!dialog->Execute());
    QCOMPARE(startFolder, native(tmp->path()));
    QCOMPARE(startName, u"README"_s);
    QCOMPARE(shown, (QStringList{u"sub"_s, u"a.txt"_s, u"README"_s}));
    QCOMPARE(current, u"README"_s);
    QCOMPARE(dialog->FileName(), native(path(u"README"_s)));

    // A typed folder name opens that folder; a name typed then is taken in it.
    QVERIFY(writeFile(path(u"sub/b.txt"_s)));
    QString afterFolder;
    InDialog third([&](QDialog *d) {
        typeAndEnter(d, u"sub"_s);
        afterFolder = lookIn(d);
        typeAndEnter(d, u"b.txt"_s);
    });
    QVERIFY(dialog->Execute());
    QCOMPARE(afterFolder, native(path(u"sub"_s)));
    QCOMPARE(dialog->FileName(), native(path(u"sub/b.txt"_s)));
}

// What is typed in the name field: patterns list what they match and keep the sub-folders, folders
// open, and a chosen path comes back cleaned.
void TestOpenDialog::typedNames_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("shown"); // the list after all but the last text
    QTest::addColumn<QString>("chosen");    // relative; empty: the dialog stays open
    QTest::newRow("a pattern, then a sub-folder, then a file in it")
        << QStringList{u"*.jpg"_s, u"sub"_s, u"c.txt"_s} << QStringList{u"d.jpg"_s} << u"sub/c.txt"_s;
    QTest::newRow("a pattern keeps the sub-folders")
        << QStringList{u"*.jpg"_s, u"x"_s} << QStringList{u"sub"_s, u"a.jpg"_s, u"IMG_1.jpg"_s} << u""_s;
    QTest::newRow("a pattern that does not start with a star")
        << QStringList{u"IMG*.jpg"_s, u"IMG_1.jpg"_s} << QStringList{u"sub"_s, u"IMG_1.jpg"_s}
        << u"IMG_1.jpg"_s;
    QTest::newRow("a path through a folder and back")
        << QStringList{u"sub/../a.jpg"_s} << QStringList{} << u"a.jpg"_s;
    QTest::newRow("a path into a sub-folder")
        << QStringList{u"sub/c.txt"_s} << QStringList{} << u"sub/c.txt"_s;
}

void TestOpenDialog::typedNames()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, shown);
    QFETCH(QString, chosen);
    QVERIFY(QDir().mkpath(path(u"sub"_s)));
    for (const char *f : {"a.jpg", "IMG_1.jpg", "b.txt", "sub/c.txt", "sub/d.jpg"})
        QVERIFY(writeFile(path(QLatin1String(f))));
    dialog->SetFileName(path(u"b.txt"_s));
    QStringList seen;
    bool warned = false;
    RealModalDriver<QMessageBox> warning([&](QMessageBox *box) {
        warned = true;
        box->accept();
    });
    InDialog act([&](QDialog *d) {
        QTRY_VERIFY(lists(d, u"b.txt"_s));
        for (qsizetype i = 0; i + 1 < typed.size(); ++i)
            typeAndEnter(d, typed[i]);
        // The folder is read again after each text; the last reading shows.
        if (!shown.isEmpty())
            QTRY_COMPARE(listed(d), shown);
        if (!chosen.isEmpty())
            typeAndEnter(d, typed.last());
    });
    QCOMPARE(dialog->Execute(), !chosen.isEmpty());
    QVERIFY(!warned);
    if (!chosen.isEmpty())
        QCOMPARE(dialog->FileName(), native(path(chosen)));
}

// Back, Forward, Up, Backspace, Enter on a folder and "Look in", from the folder a/b.
void TestOpenDialog::navigation_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("folder"); // relative
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("forward");
    QTest::newRow("Backspace in the list") << QStringList{u"backspace"_s} << u"a"_s << true << false;
    QTest::newRow("Alt+Up") << QStringList{u"alt+up"_s} << u"a"_s << true << false;
    QTest::newRow("Up button") << QStringList{u"up"_s} << u"a"_s << true << false;
    QTest::newRow("Back after opening a folder")
        << QStringList{u"open c"_s, u"alt+left"_s} << u"a/b"_s << false << true;
    QTest::newRow("Forward after Back")
        << QStringList{u"open c"_s, u"alt+left"_s, u"alt+right"_s} << u"a/b/c"_s << true << false;
    QTest::newRow("Back after Up") << QStringList{u"alt+up"_s, u"alt+left"_s} << u"a/b"_s << false << true;
    QTest::newRow("a new folder clears Forward")
        << QStringList{u"open c"_s, u"alt+left"_s, u"backspace"_s, u"alt+right"_s} << u"a"_s << true << false;
    QTest::newRow("Enter on a folder in the list")
        << QStringList{u"enter c"_s} << u"a/b/c"_s << true << false;
    QTest::newRow("Look in: a relative path") << QStringList{u"lookin ../x"_s} << u"a/x"_s << true << false;
    QTest::newRow("Look in: a path, then Back")
        << QStringList{u"lookin @/a/x"_s, u"alt+left"_s} << u"a/b"_s << false << true;
    QTest::newRow("Look in: a file is no folder")
        << QStringList{u"lookin f.txt"_s} << u"a/b"_s << false << false;
    QTest::newRow("Look in: the history")
        << QStringList{u"open c"_s, u"history a/b/c"_s, u"history a/b"_s} << u"a/b"_s << true << false;
    QTest::newRow("Backspace in the name field edits the name")
        << QStringList{u"backspace in name"_s} << u"a/b"_s << false << false;
}

void TestOpenDialog::navigation()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, folder);
    QFETCH(bool, back);
    QFETCH(bool, forward);
    QVERIFY(QDir().mkpath(path(u"a/b/c"_s)));
    QVERIFY(QDir().mkpath(path(u"a/x"_s)));
    QVERIFY(writeFile(path(u"a/b/f.txt"_s)));
    dialog->SetFileName(path(u"a/b/f.txt"_s));
    QString shown, name;
    bool backOn = false, forwardOn = false, lookInHasFocus = false;
    InDialog act([&](QDialog *d) {
        QTRY_VERIFY(lists(d, u"f.txt"_s));
        for (const QString &step : steps) {
            const QString arg = step.section(u' ', 1);
            if (step == u"backspace"_s) {
                view(d)->setFocus();
                QTest::keyClick(view(d), Qt::Key_Backspace);
            } else if (step == u"backspace in name"_s) {
                QTest::keyClick(nameField(d), Qt::Key_End);
                QTest::keyClick(nameField(d), Qt::Key_Backspace);
            } else if (step.startsWith(u"alt+"_s)) {
                const Qt::Key key = step == u"alt+up"_s ? Qt::Key_Up
                                    : step == u"alt+left"_s ? Qt::Key_Left
                                                            : Qt::Key_Right;
                QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
            } else if (step == u"up"_s) {
                QTest::mouseClick(d->findChild<QToolButton *>(u"toParentButton"_s), Qt::LeftButton);
            } else if (step.startsWith(u"open "_s)) {
                typeAndEnter(d, arg);
            } else if (step.startsWith(u"enter "_s)) {
                QTRY_VERIFY(makeCurrent(d, arg));
                QTest::keyClick(view(d), Qt::Key_Return);
            } else if (step.startsWith(u"lookin "_s)) {
                QTest::keyClick(d, Qt::Key_L, Qt::ControlModifier);
                lookInHasFocus = QApplication::focusWidget() == d->findChild<QComboBox *>(u"lookInCombo"_s);
                QTest::keyClicks(QApplication::focusWidget(), QString(arg).replace(u"@"_s, tmp->path()));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            } else if (step.startsWith(u"history "_s)) {
                auto *combo = d->findChild<QComboBox *>(u"lookInCombo"_s);
                const int entry = combo->findText(native(path(arg)));
                QVERIFY(entry >= 0);
                combo->setFocus();
                QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
                QTRY_VERIFY(combo->view()->isVisible());
                combo->view()->setCurrentIndex(combo->model()->index(entry, 0));
                QTest::keyClick(combo->view(), Qt::Key_Return);
            }
        }
        shown = lookIn(d);
        name = nameField(d)->text();
        backOn = d->findChild<QToolButton *>(u"backButton"_s)->isEnabled();
        forwardOn = d->findChild<QToolButton *>(u"forwardButton"_s)->isEnabled();
    });
    QVERIFY(!dialog->Execute());
    QCOMPARE(shown, native(path(folder)));
    QCOMPARE(backOn, back);
    QCOMPARE(forwardOn, forward);
    if (steps.contains(u"backspace in name"_s))
        QCOMPARE(name, u"f.tx"_s);
    if (steps.constFirst().startsWith(u"lookin "_s))
        QVERIFY(lookInHasFocus);
}

// The places: home, the user's folders that exist, the volumes; a click opens one.
void TestOpenDialog::places()
{
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    QVERIFY(QDir().mkpath(path(u"home/Bilder"_s)));
    QVERIFY(QDir().mkpath(path(u"config"_s)));
    QVERIFY(QDir().mkpath(path(u"vol"_s)));
    QFile dirs(path(u"config/user-dirs.dirs"_s));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    dirs.close();
    qputenv("HOME", QFile::encodeName(path(u"home"_s)));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(u"config"_s)));
    const QList<Volume> volumes = {testVolume(u"/"_s, Volume::Fixed),
                                   testVolume(path(u"vol"_s), Volume::RamDisk, u"Scratch"_s)};
    setVolumeSource([volumes] { return volumes; });
    QStringList entries;
    QString afterClick;
    InDialog act([&](QDialog *d) {
        auto *places = d->findChild<QListWidget *>(u"placesList"_s);
        for (int i = 0; i < places->count(); ++i)
            entries << places->item(i)->text();
        const QList<QListWidgetItem *> pictures = places->findItems(u"Bilder"_s, Qt::MatchExactly);
        QCOMPARE(pictures.size(), 1);
        QTest::mouseClick(places->viewport(), Qt::LeftButton, {},
                          places->visualItemRect(pictures[0]).center());
        afterClick = lookIn(d);
    });
    QVERIFY(!dialog->Execute());
    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    QCOMPARE(entries, (QStringList{u"Home"_s, u"Bilder"_s, u"/"_s, volumeText(volumes[1])}));
    QCOMPARE(afterClick, native(path(u"home/Bilder"_s)));
}

// The bookmarks of the user's file managers (GTK's, then KDE's) among the places, between the
// user's folders and the volumes: each with its label, else its folder's name; percent-encoding
// decoded (a stray byte kept); a folder that is gone, hidden by KDE, already listed, or no local
// folder (sftp:, smb:, trash:, another host) is left out.
void TestOpenDialog::bookmarkedPlaces()
{
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME"),
                     oldData = qgetenv("XDG_DATA_HOME");
    auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        for (auto [name, old] :
             {std::pair{"XDG_CONFIG_HOME", oldConfig}, std::pair{"XDG_DATA_HOME", oldData}}) {
            if (old.isNull())
                qunsetenv(name);
            else
                qputenv(name, old);
        }
    });
    const QString home = path(u"home"_s);
    for (const QString &folder : {u"Bilder"_s, u"Projects Q\u00e9"_s, u"Plain"_s, u"Via Localhost"_s,
                                  u"Kde Place"_s, u"Hidden"_s, u"Untitled"_s})
        QVERIFY(QDir().mkpath(home + u'/' + folder));
    QVERIFY(QDir().mkpath(path(u"config/gtk-3.0"_s)));
    QVERIFY(QDir().mkpath(path(u"data"_s)));
    const QByteArray stray = QFile::encodeName(home) + "/\xff-byte";
    QVERIFY(::mkdir(stray.constData(), 0700) == 0); // by its bytes: no look-alike in UTF-8 exists
    QFile dirs(path(u"config/user-dirs.dirs"_s));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    dirs.close();
    const QByteArray h = QUrl::fromLocalFile(home).toEncoded();
    QFile gtk(path(u"config/gtk-3.0/bookmarks"_s));
    QVERIFY(gtk.open(QIODevice::WriteOnly));
    gtk.write(h + "/Projects%20Q%C3%A9 Work\n" + h + "/Plain\n" + h + "/Gone Gone one\n" +
              "sftp://host/home/me Remote\nsmb://server/share\n" + "file://localhost" +
              QUrl::fromLocalFile(home).path(QUrl::FullyEncoded).toUtf8() + "/Via%20Localhost\n" +
              "file://otherhost" + QUrl::fromLocalFile(home).path(QUrl::FullyEncoded).toUtf8() +
              "/Plain Other host\n" + h + "/Bilder Pictures again\n" + h + "/%FF-byte\n\n");
    gtk.close();
    QFile kde(path(u"data/user-places.xbel"_s));
    QVERIFY(kde.open(QIODevice::WriteOnly));
    kde.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<xbel xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">\n"
        " <bookmark href=\"" +
        h +
        "\"><title>Home</title></bookmark>\n"
        " <bookmark href=\"" +
        h +
        "/Kde%20Place\"><title>KDE Place</title><info>"
        "<metadata owner=\"http://freedesktop.org\"><bookmark:icon name=\"folder\"/></metadata>"
        "</info></bookmark>\n"
        " <bookmark href=\"" +
        h +
        "/Hidden\"><title>Hidden</title><info>"
        "<metadata owner=\"http://www.kde.org\"><IsHidden>true</IsHidden></metadata></info></bookmark>\n"
        " <bookmark href=\"trash:/\"><title>Trash</title></bookmark>\n"
        " <bookmark href=\"" +
        h +
        "/Plain\"><title>Plain again</title></bookmark>\n"
        " <bookmark href=\"" +
        h +
        "/Untitled\"/>\n"
        "</xbel>\n");
    kde.close();
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(u"config"_s)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(path(u"data"_s)));
    const QList<Volume> volumes = {testVolume(u"/"_s, Volume::Fixed)};
    setVolumeSource([volumes] { return volumes; });

    const QStringList expected = {u"Home"_s,      u"Bilder"_s,        u"Work"_s,
                                  u"Plain"_s,     u"Via Localhost"_s, u"\ufffd-byte"_s,
                                  u"KDE Place"_s, u"Untitled"_s,      u"/"_s};
    QStringList entries;
    QString afterClick;
    InDialog act([&](QDialog *d) {
        auto *places = d->findChild<QListWidget *>(u"placesList"_s);
        auto texts = [places] {
            QStringList t;
            for (int i = 0; i < places->count(); ++i)
                t << places->item(i)->text();
            return t;
        };
        QTRY_COMPARE(texts().size(), expected.size());
        entries = texts();
        const QList<QListWidgetItem *> work = places->findItems(u"Work"_s, Qt::MatchExactly);
        QCOMPARE(work.size(), 1);
        QTest::mouseClick(places->viewport(), Qt::LeftButton, {}, places->visualItemRect(work[0]).center());
        afterClick = lookIn(d);
    });
    QVERIFY(!dialog->Execute());
    QCOMPARE(entries, expected);
    QCOMPARE(afterClick, native(home + u"/Projects Q\u00e9"_s));
}

// Completion of typed names in the name field (files and folders, in sub-folders too) and of
// folders in "Look in".
void TestOpenDialog::completion()
{
    QVERIFY(QDir().mkpath(path(u"sub"_s)));
    QVERIFY(QDir().mkpath(path(u"Albums"_s)));
    for (const char *f : {"alpha.txt", "Album.jpg", "beta.txt", "sub/inner.txt", "Albums/x.txt"})
        QVERIFY(writeFile(path(QLatin1String(f))));
    dialog->SetFileName(path(u"beta.txt"_s));
    QStringList byPrefix, inSub, folders;
    InDialog act([&](QDialog *d) {
        QTRY_VERIFY(lists(d, u"beta.txt"_s));
        QLineEdit *name = nameField(d);
        name->clear();
        QTest::keyClicks(name, u"al"_s);
        QTRY_VERIFY(!offered(name).isEmpty());
        byPrefix = offered(name);
        QVERIFY(closeCompletions(d));
        name->clear();
        QTest::keyClicks(name, u"sub/i"_s);
        QTRY_VERIFY(!offered(name).isEmpty());
        inSub = offered(name);
        QVERIFY(closeCompletions(d));
        QTest::keyClick(d, Qt::Key_L, Qt::ControlModifier);
        QLineEdit *lookInField = d->findChild<QLineEdit *>(u"lookInEdit"_s);
        QTest::keyClicks(lookInField, tmp->path() + u"/al"_s);
        QTRY_VERIFY(!offered(lookInField).isEmpty());
        folders = offered(lookInField);
        QVERIFY(closeCompletions(d));
    });
    QVERIFY(!dialog->Execute());
    QCOMPARE(byPrefix, (QStringList{u"Albums"_s, u"Album.jpg"_s, u"alpha.txt"_s}));
    // The whole name typed while its completion shows: one Enter opens it.
    InDialog typed([&](QDialog *d) {
        QTRY_VERIFY(lists(d, u"beta.txt"_s));
        nameField(d)->clear();
        QTest::keyClicks(nameField(d), u"alpha.txt"_s);
        QTRY_COMPARE(offered(nameField(d)), QStringList{u"alpha.txt"_s});
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
        QTRY_VERIFY(!d->isVisible());
    });
    QVERIFY(dialog->Execute());
    QCOMPARE(dialog->FileName(), native(path(u"alpha.txt"_s)));
    QCOMPARE(inSub, QStringList{u"sub/inner.txt"_s});
    QCOMPARE(folders, QStringList{tmp->path() + u"/Albums"_s});
}

// Name, Size, Type, Modified; name order at first, another order by a click on a column's header.
void TestOpenDialog::detailsAndOrder()
{
    const QDateTime stamp(QDate(2021, 3, 14), QTime(15, 9, 26));
    const struct {
        const char *name;
        int size;
        int daysBefore;
    } files[] = {{"b.txt", 300, 1}, {"a.bin", 2048, 3}, {"c.AAA", 10, 2}};
    for (const auto &f : files) {
        QFile file(path(QLatin1String(f.name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(f.size, 'x'));
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(stamp.addDays(-f.daysBefore), QFileDevice::FileModificationTime));
    }
    QVERIFY(QDir().mkpath(path(u"zdir"_s)));
    QVERIFY(QDir().mkpath(path(u"adir"_s)));
    dialog->SetFileName(path(u"b.txt"_s));
    QStringList headers, row;
    QList<QStringList> orders;
    InDialog act([&](QDialog *d) {
        QTRY_COMPARE(listed(d).size(), 5);
        QAbstractItemModel *m = view(d)->model();
        for (int c = 0; c < m->columnCount(); ++c)
            headers << m->headerData(c, Qt::Horizontal).toString();
        const int a = int(listed(d).indexOf(u"a.bin"_s));
        for (int c = 0; c < m->columnCount(); ++c)
            row << m->index(a, c).data().toString();
        row << m->index(0, 2).data().toString(); // a folder's type
        orders << listed(d);
        QHeaderView *header = static_cast<QTableView *>(view(d))->horizontalHeader();
        auto click = [&](int column) {
            const QStringList before = listed(d);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
            QTRY_VERIFY(listed(d) != before);
            orders << listed(d);
        };
        click(1); // size, up
        click(1); // size, down
        click(2); // type
        click(3); // date
        click(0); // name
        click(0); // name, down
    });
    QVERIFY(!dialog->Execute());
    QCOMPARE(headers, (QStringList{u"Name"_s, u"Size"_s, u"Type"_s, u"Modified"_s}));
    QCOMPARE(row, (QStringList{u"a.bin"_s, QLocale().formattedDataSize(2048), u"BIN File"_s,
                               QLocale().toString(stamp.addDays(-3), QLocale::ShortFormat), u"Folder"_s}));
    const QStringList folders{u"adir"_s, u"zdir"_s};
    QCOMPARE(orders.value(0), (folders + QStringList{u"a.bin"_s, u"b.txt"_s, u"c.AAA"_s}));
    QCOMPARE(orders.value(1), (folders + QStringList{u"c.AAA"_s, u"b.txt"_s, u"a.bin"_s}));
    QCOMPARE(orders.value(2), (folders + QStringList{u"a.bin"_s, u"b.txt"_s, u"c.AAA"_s}));
    QCOMPARE(orders.value(3), (folders + QStringList{u"c.AAA"_s, u"a.bin"_s, u"b.txt"_s}));
    QCOMPARE(orders.value(4).mid(2), (QStringList{u"a.bin"_s, u"c.AAA"_s, u"b.txt"_s}));
    QCOMPARE(orders.value(5), (folders + QStringList{u"a.bin"_s, u"b.txt"_s, u"c.AAA"_s}));
    QCOMPARE(orders.value(6), (QStringList{u"zdir"_s, u"adir"_s, u"c.AAA"_s, u"b.txt"_s, u"a.bin"_s}));
}

// Ctrl+H and the list's context menu show and hide hidden files; the choice lasts to the next
// showing.
void TestOpenDialog::hiddenFiles()
{
    QVERIFY(writeFile(path(u"a.txt"_s)));
    QVERIFY(writeFile(path(u".secret"_s)));
    QVERIFY(QDir().mkpath(path(u".config"_s)));
    dialog->SetFileName(path(u"a.txt"_s));
    QStringList before, shown, hiddenAgain, menuTexts;
    InDialog first([&](QDialog *d) {
        QTRY_VERIFY(lists(d, u"a.txt"_s));
        before = listed(d);
        QTest::keyClick(nameField(d), Qt::Key_H, Qt::ControlModifier);
        QTRY_VERIFY(lists(d, u".secret"_s));
        shown = listed(d);
        // The context menu offers the same switch, now on.
        QTimer::singleShot(0, d, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *a : menu->actions())
                menuTexts << a->text() + (a->isChecked() ? u" on"_s : u" off"_s);
            menu->actions().value(0)->trigger();
            menu->close();
        });
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                view(d)->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(view(d)->viewport(), &click);
        QTRY_VERIFY(!lists(d, u".secret"_s));
        hiddenAgain = listed(d);
        // The offscreen platform gives the window no activation back once the menu has closed.
        d->activateWindow();
        QTRY_VERIFY(d->isActiveWindow());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier);
        QTRY_VERIFY(lists(d, u".secret"_s));
    });
    QVERIFY(!dialog->Execute());
    QCOMPARE(before, QStringList{u"a.txt"_s});
    QCOMPARE(shown, (QStringList{u".config"_s, u".secret"_s, u"a.txt"_s}));
    QCOMPARE(menuTexts, QStringList{u"Show &hidden files on"_s});
    QCOMPARE(hiddenAgain, QStringList{u"a.txt"_s});
    QStringList next;
    InDialog second([&](QDialog *d) {
        QTRY_VERIFY(lists(d, u"a.txt"_s));
        next = listed(d);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier); // back to the start
        QTRY_VERIFY(!lists(d, u".secret"_s));
    });
    QVERIFY(!dialog->Execute());
    QCOMPARE(next, shown);
}

// A long name is cut in the middle, so that its extension shows; the full name is its tooltip.
void TestOpenDialog::longNames()
{
    const QString name =
        u"a very long name of a holiday picture taken on the beach at sunset, number 0042.jpeg"_s;
    QVERIFY(writeFile(path(name)));
    dialog->SetFileName(path(name));
    QString tip, painted;
    InDialog act([&](QDialog *d) {
        QTRY_VERIFY(lists(d, name));
        auto *table = static_cast<QTableView *>(view(d));
        const QModelIndex index = table->model()->index(0, 0);
        tip = index.data(Qt::ToolTipRole).toString();
        QCOMPARE(table->textElideMode(), Qt::ElideMiddle);
        QVERIFY(table->columnWidth(0) < table->fontMetrics().horizontalAdvance(name));
        painted = table->fontMetrics().elidedText(name, table->textElideMode(), table->columnWidth(0));
    });
    QVERIFY(!dialog->Execute());
    QCOMPARE(tip, name);
    QVERIFY(painted.endsWith(u"0042.jpeg"_s));
}

// Files made or removed while the dialog is open show up; the current entry and a name being
// typed stay.
void TestOpenDialog::followsTheDisk()
{
    QVERIFY(writeFile(path(u"a.txt"_s)));
    QVERIFY(writeFile(path(u"gone.txt"_s)));
    dialog->SetFileName(path(u"a.txt"_s));
    QString current, typed;
    QStringList after;
    InDialog act([&](QDialog *d) {
        QTRY_VERIFY(lists(d, u"a.txt"_s));
        QTest::keyClicks(nameField(d), u"zz"_s);
        QVERIFY(writeFile(path(u"new.txt"_s)));
        QVERIFY(QFile::remove(path(u"gone.txt"_s)));
        QTRY_VERIFY(lists(d, u"new.txt"_s) && !lists(d, u"gone.txt"_s));
        after = listed(d);
        current = view(d)->currentIndex().data().toString();
        typed = nameField(d)->text();
    });
    QVERIFY(!dialog->Execute());
    QCOMPARE(after, (QStringList{u"a.txt"_s, u"new.txt"_s}));
    QCOMPARE(current, u"a.txt"_s);
    QCOMPARE(typed, u"zz"_s);
}

// Every Tab stop has a name for screen readers, and Tab visits them all in order.
void TestOpenDialog::keyboardAndScreenReader()
{
    QVERIFY(writeFile(path(u"a.txt"_s)));
    QVERIFY(QDir().mkpath(path(u"sub"_s)));
    dialog->SetFileName(path(u"a.txt"_s));
    QStringList names;
    InDialog act([&](QDialog *d) {
        QTRY_VERIFY(lists(d, u"a.txt"_s));
        typeAndEnter(d, u"sub"_s); // Back on
        nameField(d)->setFocus();
        QWidget *start = QApplication::focusWidget();
        QWidget *w = start;
        do {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
            names << (a ? a->text(QAccessible::Name) : QString());
            QTest::keyClick(w, Qt::Key_Tab);
            w = QApplication::focusWidget();
        } while (w && w != start && names.size() < 20);
    });
    QVERIFY(!dialog->Execute());
    QCOMPARE(names, (QStringList{u"File name"_s, u"Files of type"_s, u"Open"_s, u"Cancel"_s, u"Places"_s,
                                 u"Look in"_s, u"Back"_s, u"Parent Directory"_s, u"Files"_s}));
}
#endif

#ifndef Q_OS_WIN
// Keys typed while a folder is still being read start no reading of their own: the window's
// reading serves the completions too, and a sub-folder typed is read once however many keys
// follow before its names come; the completions then are those of the text typed last. A new
// reading the window asks for meanwhile (hidden files shown) waits for the one under way.
void TestOpenDialog::readsOnceWhileTyping()
{
    QVERIFY(QDir().mkpath(path(u"sub"_s)));
    for (const char *f : {"alpha.txt", "Album.jpg", "beta.txt", ".hidden", "sub/index.txt", "sub/inner.txt"})
        QVERIFY(writeFile(path(QLatin1String(f))));
    dialog->SetFileName(path(u"beta.txt"_s));
    ReadingGate gate(tmp->path());
    const int before = TOpenDialog::folderReadings();
    int whileListing = 0, afterListing = 0, whileSub = 0, afterSub = 0;
    QStringList fromListing, fromSub;
    bool hiddenListed = false;
    InDialog act([&](QDialog *d) {
        QTRY_COMPARE(gate.waiting(), 1); // the window's own reading, held
        QLineEdit *name = nameField(d);
        QTest::keyClick(name, Qt::Key_H, Qt::ControlModifier);
        name->clear();
        QTest::keyClicks(name, u"al"_s);
        QLineEdit *lookInField = d->findChild<QLineEdit *>(u"lookInEdit"_s);
        QTest::keyClicks(lookInField, u"/s"_s);
        name->setFocus();
        whileListing = TOpenDialog::folderReadings() - before;
        gate.open();
        QTRY_VERIFY(lists(d, u".hidden"_s));
        hiddenListed = lists(d, u"beta.txt"_s);
        QTRY_VERIFY(!offered(name).isEmpty());
        fromListing = offered(name);
        afterListing = TOpenDialog::folderReadings() - before;
        QVERIFY(closeCompletions(d));

        gate.close();
        name->clear();
        QTest::keyClicks(name, u"sub/i"_s);
        QTRY_COMPARE(gate.waiting(), 1);
        QTest::keyClicks(name, u"nx"_s);
        QTest::keyClick(name, Qt::Key_Backspace);
        QTest::keyClicks(name, u"d"_s);
        whileSub = TOpenDialog::folderReadings() - before;
        gate.open();
        QTRY_VERIFY(!offered(name).isEmpty());
        fromSub = offered(name);
        afterSub = TOpenDialog::folderReadings() - before;
        QVERIFY(closeCompletions(d));
        QTest::keyClick(name, Qt::Key_H, Qt::ControlModifier); // back to the start
        QTRY_VERIFY(!lists(d, u".hidden"_s));
    });
    QVERIFY(!dialog->Execute());
    QVERIFY(act.found);
    QVERIFY(hiddenListed);
    QCOMPARE(whileListing, 1);
    QCOMPARE(afterListing, 2); // the one asked for meanwhile, after the first
    QCOMPARE(fromListing, (QStringList{u"Album.jpg"_s, u"alpha.txt"_s}));
    QCOMPARE(whileSub, 3);
    QCOMPARE(afterSub, 3);
    QCOMPARE(fromSub, QStringList{u"sub/index.txt"_s});
}

// Where no thread can be started, the dialog reads, completes and answers all the same, on the
// window's thread.
void TestOpenDialog::withoutThreads()
{
    QVERIFY(QDir().mkpath(path(u"sub"_s)));
    for (const char *f : {"alpha.txt", "beta.txt", "sub/inner.txt"})
        QVERIFY(writeFile(path(QLatin1String(f))));
    dialog->SetFileName(path(u"beta.txt"_s));
    Workers::setRefused(true);
    const auto allow = qScopeGuard([] { Workers::setRefused(false); });
    const int refused = Workers::refusedStarts();
    QStringList shown, inSub;
    InDialog act([&](QDialog *d) {
        QTRY_COMPARE(listed(d).size(), 3);
        shown = listed(d);
        nameField(d)->clear();
        QTest::keyClicks(nameField(d), u"sub/i"_s);
        QTRY_VERIFY(!offered(nameField(d)).isEmpty());
        inSub = offered(nameField(d));
        QVERIFY(closeCompletions(d));
        typeAndEnter(d, u"alpha.txt"_s);
    });
    QVERIFY(dialog->Execute());
    QCOMPARE(shown, (QStringList{u"sub"_s, u"alpha.txt"_s, u"beta.txt"_s}));
    QCOMPARE(inSub, QStringList{u"sub/inner.txt"_s});
    QCOMPARE(dialog->FileName(), native(path(u"alpha.txt"_s)));
    QVERIFY(Workers::refusedStarts() > refused);
}
#endif

QTEST_MAIN(TestOpenDialog)
#include "tst_opendialog.moc"
