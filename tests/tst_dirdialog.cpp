// SPDX-License-Identifier: MIT
// The destination folder dialog: its composition, the modal showing, the drive box and the folder
// list on real folders, and the choice of a destination through the main window.
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "platform/dirctrls.h"
#include "core/folderreader.h"
#include "testsupport.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <limits>
#ifdef Q_OS_WIN
// Without the window functions: the component library has a MessageBeep of its own.
#define NOUSER
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// What ShowModal returns when the steps left the dialog open (a failed check inside them).
constexpr int LeftOpen = -99;

// Runs the steps inside the dialog's next modal loop, once the dialog is active, as a user acting
// in it. Should a check in them fail, the dialog is closed with LeftOpen so the test goes on.
void actInDialog(const std::function<void()> &steps)
{
    QTimer::singleShot(0, DirDialog, [steps] {
        [&] {
            QTRY_VERIFY(DirDialog->isActiveWindow());
            steps();
        }();
        if (DirDialog->isVisible() && DirDialog->ModalResult() == mrNone)
            DirDialog->SetModalResult(LeftOpen);
    });
}

int runDialog(const std::function<void()> &steps)
{
    actInDialog(steps);
    return DirDialog->ShowModal();
}

// A click as the window system delivers it, so that a window blocked by a modal one ignores it.
void systemClick(QWidget *w)
{
    QWidget *window = w->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, w->mapTo(window, w->rect().center()));
}

QListWidgetItem *entryFor(const TDirectoryListBox *list, const QString &path)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(TDirectoryListBox::PathRole).toString() == path)
            return list->item(i);
    return nullptr;
}

bool doubleClick(TDirectoryListBox *list, const QString &path)
{
    QListWidgetItem *item = entryFor(list, path);
    if (!item)
        return false;
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    return true;
}

bool singleClick(TDirectoryListBox *list, const QString &path)
{
    QListWidgetItem *item = entryFor(list, path);
    if (!item)
        return false;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    return true;
}

// The entries as "level kind text", kind P(ath), O(pen folder), S(ub-folder).
QStringList entries(const TDirectoryListBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem *it = list->item(i);
        const char kinds[] = "POS";
        out << u"%1 %2 %3"_s.arg(it->data(TDirectoryListBox::LevelRole).toInt())
                   .arg(QLatin1Char(kinds[it->data(TDirectoryListBox::KindRole).toInt()]))
                   .arg(it->text());
    }
    return out;
}

// The error box's text for a folder's system error: an errno value, on Windows a system error
// code. It names the folder, as the file lists' errors do.
QString errorText(const QString &folder, int error)
{
#ifdef Q_OS_WIN
    const QString system = windowsErrorMessage(DWORD(error));
#else
    const QString system = QString::fromLocal8Bit(strerror(error));
#endif
    return TApplication::errorBoxText(
        u"Cannot read the folder %1: %2"_s.arg(QDir::toNativeSeparators(folder), system));
}

} // namespace

class TestDirDialog : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<AppUnderTest> app;
    std::unique_ptr<ScriptedMessages> messages;
    QString startFolder;
    QList<Volume> volumes; // what the fake volume source answers

    // With the system's separators, as the folder list gives its folders back.
    QString path(const QString &relative) const { return QDir::toNativeSeparators(tmp->filePath(relative)); }
    bool makeFolders(const QStringList &relatives) const
    {
        for (const QString &r : relatives)
            if (!QDir().mkpath(path(r)))
                return false;
        return true;
    }
    // The volumes "/", <tmp>/va (fixed, named "Data") and <tmp>/vb (removable).
    void fakeVolumes()
    {
        volumes = {testVolume(u"/"_s, Volume::Fixed), testVolume(path(u"va"_s), Volume::Fixed, u"Data"_s),
                   testVolume(path(u"vb"_s), Volume::Removable, u"Stick"_s)};
        setVolumeSource([this] { return volumes; });
    }

private slots:
    void initTestCase() { startFolder = QDir::currentPath(); }
    void init()
    {
        QDir::setCurrent(startFolder);
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        app = std::make_unique<AppUnderTest>();
        messages = std::make_unique<ScriptedMessages>();
        // The dialog is always shown over the main window.
        QVERIFY(app->showMain());
    }
    void cleanup()
    {
        messages.reset();
        app.reset();
        setVolumeSource({});
        TForm::setModalPresenter({});
        QDir::setCurrent(startFolder);
        tmp.reset();
    }

    void composition();
    void endings_data();
    void endings();
    void activationModalityAndFocus();
    void folderThatCannotBeOpened();
#ifdef Q_OS_WIN
    void windowsFolderList();
    void windowsDrives();
    void windowsDriveBoxFollowsDestDir();
#else
    void folderListEntries();
    void folderNamesNotUtf8();
    void manySubFoldersListLinearly();
    void directoryProperty_data();
    void directoryProperty();
    void unreadableFolder_data();
    void unreadableFolder();
    void destDirGone();
    void driveBoxFromCode_data();
    void driveBoxFromCode();
    void driveBoxBuiltOnce();
    void otherVolumeThenCancel();
    void volumeOpensItsCurrentFolder();
    void destDirOnOtherVolume();
    void startUpFolderIsItsVolumesCurrentFolder();
    void startUpFolderListedWhenFirstShown_data();
    void startUpFolderListedWhenFirstShown();
    void mountPointOpensAsAFolder();
    void volumeWithoutMedium();
#endif
    void destinationScripted_data();
    void destinationScripted();
    void copyThroughMainWindow();
};

void TestDirDialog::composition()
{
    QCOMPARE(DirDialog->Caption(), u"Save "_s);
    QVERIFY(DirDialog->isHidden());
    QCOMPARE(DirDialog->pos(), QPoint(814, 233));
    QCOMPARE(DirDialog->ClientWidth(), 298);
    QCOMPARE(DirDialog->ClientHeight(), 259);
    QCOMPARE(DirDialog->minimumSize(), DirDialog->maximumSize());
    const Qt::WindowFlags flags = DirDialog->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(DirDialog->font().pixelSize(), 11);

    const QList<QPair<QWidget *, QRect>> design = {{DirDialog->DriveComboBox1, {16, 8, 265, 19}},
                                                   {DirDialog->DirectoryListBox1, {16, 32, 265, 177}},
                                                   {DirDialog->BitBtn1, {16, 224, 75, 25}},
                                                   {DirDialog->BitBtn2, {208, 224, 75, 25}}};
    QList<QWidget *> tabOrder;
    for (const auto &[control, bounds] : design) {
        QCOMPARE(control->parentWidget(), DirDialog->client());
        QCOMPARE(control->geometry(), bounds);
        tabOrder << control;
    }
    QCOMPARE(DirDialog->client()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), 4);
    QList<QWidget *> chain;
    for (QWidget *w = DirDialog->nextInFocusChain(); w != DirDialog; w = w->nextInFocusChain())
        if (tabOrder.contains(w))
            chain << w;
    QCOMPARE(chain, tabOrder);

    struct Button {
        TBitBtn *button;
        TBitBtn::TBitBtnKind kind;
        const char *caption;
        int result;
        bool isDefault, isCancel;
    };
    for (const Button &b : {Button{DirDialog->BitBtn1, TBitBtn::bkOK, "OK", mrOk, true, false},
                            Button{DirDialog->BitBtn2, TBitBtn::bkCancel, "Cancel", mrCancel, false, true}}) {
        QCOMPARE(b.button->Kind(), b.kind);
        QCOMPARE(b.button->Caption(), QString::fromLatin1(b.caption));
        QCOMPARE(b.button->ModalResult(), b.result);
        QCOMPARE(b.button->Default(), b.isDefault);
        QCOMPARE(b.button->Cancel(), b.isCancel);
        QVERIFY(!b.button->icon().isNull());
        QVERIFY(!b.button->OnClick);
        QVERIFY(accelChar(b.button->Caption()).isNull());
    }
    QCOMPARE(DirDialog->DirectoryListBox1->ItemHeight(), 16);
    QVERIFY(DirDialog->DirectoryListBox1->count() > 0);
    QCOMPARE(DirDialog->DirectoryListBox1->visualItemRect(DirDialog->DirectoryListBox1->item(0)).height(),
             16);
    // Before its first showing the folder list is on the start-up folder.
    QCOMPARE(DirDialog->DirectoryListBox1->Directory(), QDir::toNativeSeparators(QDir::currentPath()));
}

void TestDirDialog::endings_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("chosen"); // relative to the temporary folder

    QTest::newRow("untouched, OK clicked") << u"none"_s << u"clickOk"_s << int(mrOk) << u"dest"_s;
    QTest::newRow("untouched, Enter in the drive box") << u"none"_s << u"enter"_s << int(mrOk) << u"dest"_s;
    QTest::newRow("single click, OK clicked") << u"click"_s << u"clickOk"_s << int(mrOk) << u"dest"_s;
    QTest::newRow("single click, Enter in the list") << u"click"_s << u"enter"_s << int(mrOk) << u"dest"_s;
    QTest::newRow("double click, OK clicked") << u"dclick"_s << u"clickOk"_s << int(mrOk) << u"dest/Beta"_s;
    QTest::newRow("double click, Enter in the list")
        << u"dclick"_s << u"enter"_s << int(mrOk) << u"dest/Beta"_s;
    // The keyboard alone: Space or Right opens the highlighted entry as a double-click does.
    QTest::newRow("Space on a sub-folder, then Enter")
        << u"space"_s << u"enter"_s << int(mrOk) << u"dest/Beta"_s;
    QTest::newRow("Right on a sub-folder, then Enter")
        << u"right"_s << u"enter"_s << int(mrOk) << u"dest/Beta"_s;
    QTest::newRow("Space on the parent's entry, then Enter")
        << u"spaceParent"_s << u"enter"_s << int(mrOk) << u"."_s;
    QTest::newRow("Space on a sub-folder, then Escape")
        << u"space"_s << u"escape"_s << int(mrCancel) << u""_s;
    QTest::newRow("double click, Escape") << u"dclick"_s << u"escape"_s << int(mrCancel) << u""_s;
    QTest::newRow("untouched, Escape") << u"none"_s << u"escape"_s << int(mrCancel) << u""_s;
    QTest::newRow("Enter on the focused Cancel") << u"none"_s << u"enterOnCancel"_s << int(mrCancel) << u""_s;
    QTest::newRow("Cancel clicked") << u"none"_s << u"clickCancel"_s << int(mrCancel) << u""_s;
    QTest::newRow("close box") << u"none"_s << u"close"_s << int(mrCancel) << u""_s;
}

void TestDirDialog::endings()
{
    QFETCH(QString, action);
    QFETCH(QString, ending);
    QFETCH(int, result);
    QFETCH(QString, chosen);
    QVERIFY(makeFolders({u"dest/alpha"_s, u"dest/Beta"_s}));
    DestDir = path(u"dest"_s);
    QPointer<TDirDialog> dialog = DirDialog;
    TDirectoryListBox *list = DirDialog->DirectoryListBox1;

    const int r = runDialog([&] {
        QCOMPARE(list->Directory(), DestDir);
        QCOMPARE(QApplication::focusWidget(), DirDialog->DriveComboBox1);
        if (action == u"click"_s) {
            QVERIFY(singleClick(list, path(u"dest/Beta"_s)));
            QCOMPARE(list->currentItem()->text(), u"Beta"_s);
            QCOMPARE(list->Directory(), DestDir);
        } else if (action == u"dclick"_s) {
            QVERIFY(doubleClick(list, path(u"dest/Beta"_s)));
            QCOMPARE(list->Directory(), path(u"dest/Beta"_s));
            QCOMPARE(QDir::toNativeSeparators(QDir::currentPath()), path(u"dest/Beta"_s));
        } else if (action == u"space"_s || action == u"right"_s || action == u"spaceParent"_s) {
            QTest::keyClick(DirDialog->DriveComboBox1, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), list);
            const QList<Qt::Key> highlight = action == u"spaceParent"_s
                                                 ? QList<Qt::Key>{Qt::Key_Up}
                                                 : QList<Qt::Key>{Qt::Key_Down, Qt::Key_Down};
            for (Qt::Key k : highlight)
                QTest::keyClick(list, k);
            // Highlighting alone opens nothing.
            QCOMPARE(list->Directory(), DestDir);
            QTest::keyClick(list, action == u"right"_s ? Qt::Key_Right : Qt::Key_Space);
            const QString opened = QDir::toNativeSeparators(
                QDir::cleanPath(tmp->filePath(chosen.isEmpty() ? u"dest/Beta"_s : chosen)));
            QCOMPARE(list->Directory(), opened);
            QCOMPARE(list->currentItem()->data(TDirectoryListBox::PathRole).toString(), opened);
        }
        if (ending == u"clickOk"_s) {
            QTest::mouseClick(DirDialog->BitBtn1, Qt::LeftButton);
        } else if (ending == u"clickCancel"_s) {
            QTest::mouseClick(DirDialog->BitBtn2, Qt::LeftButton);
        } else if (ending == u"enter"_s || ending == u"escape"_s) {
            QWidget *focus = QApplication::focusWidget();
            QCOMPARE(focus, action == u"none"_s ? static_cast<QWidget *>(DirDialog->DriveComboBox1) : list);
            QTest::keyClick(focus, ending == u"enter"_s ? Qt::Key_Return : Qt::Key_Escape);
        } else if (ending == u"enterOnCancel"_s) {
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), DirDialog->BitBtn2);
            QTest::keyClick(DirDialog->BitBtn2, Qt::Key_Return);
        } else if (ending == u"close"_s) {
            DirDialog->close();
        }
    });
    QCOMPARE(r, result);
    QVERIFY(dialog); // hidden, not destroyed
    QVERIFY(DirDialog->isHidden());
    if (result == mrOk)
        QCOMPARE(list->Directory(), QDir::toNativeSeparators(QDir::cleanPath(tmp->filePath(chosen))));
}

void TestDirDialog::activationModalityAndFocus()
{
    QVERIFY(makeFolders({u"dest/sub"_s}));
    DestDir = path(u"dest"_s);
    ScriptedOpenDialog openDialog;
    int mainActivations = 0;
    MainForm->OnActivate = [&](QObject *) { ++mainActivations; };
    int activations = 0;
    bool visibleAtActivation = false;
    const TNotifyEvent formActivate = DirDialog->OnActivate;
    DirDialog->OnActivate = [&](QObject *sender) {
        ++activations;
        visibleAtActivation = DirDialog->isVisible();
        formActivate(sender);
    };

    // First showing: the focus starts in the drive box; the main window takes no input. A screen
    // reader reads the drive box by the drive it shows, what the box is for is its description;
    // the folder list is named by what it is.
    int r = runDialog([&] {
        QCOMPARE(activations, 1);
        QVERIFY(DirDialog->DriveComboBox1->count() > 0);
        QAccessibleInterface *drive = QAccessible::queryAccessibleInterface(DirDialog->DriveComboBox1);
        QVERIFY(!DirDialog->DriveComboBox1->currentText().isEmpty());
        QCOMPARE(drive->text(QAccessible::Name), DirDialog->DriveComboBox1->currentText());
        QCOMPARE(drive->text(QAccessible::Description), u"Drive"_s);
        QCOMPARE(drive->text(QAccessible::Value), DirDialog->DriveComboBox1->currentText());
        QCOMPARE(drive->role(), QAccessible::ComboBox);
        QCOMPARE(QAccessible::queryAccessibleInterface(DirDialog->DirectoryListBox1)->text(QAccessible::Name),
                 u"Folders"_s);
        QCOMPARE(QApplication::focusWidget(), DirDialog->DriveComboBox1);
        systemClick(MainForm->Button1);
        QVERIFY(openDialog.startedFrom().isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), DirDialog->DirectoryListBox1);
        QTest::keyClick(DirDialog->DirectoryListBox1, Qt::Key_Escape);
    });
    QCOMPARE(r, int(mrCancel));
    QVERIFY(visibleAtActivation);
    QTRY_VERIFY(MainForm->isActiveWindow());

    // Second showing: the focus is back in the list, where it was at closing.
    r = runDialog([&] {
        QCOMPARE(activations, 2);
        QCOMPARE(QApplication::focusWidget(), DirDialog->DirectoryListBox1);
        QTest::mouseClick(DirDialog->BitBtn1, Qt::LeftButton);
    });
    QCOMPARE(r, int(mrOk));
    QTRY_VERIFY(MainForm->isActiveWindow());

    // Third showing: on OK, which the mouse gave the focus to.
    r = runDialog([&] {
        QCOMPARE(activations, 3);
        QCOMPARE(QApplication::focusWidget(), DirDialog->BitBtn1);
        QTest::keyClick(DirDialog->BitBtn1, Qt::Key_Escape);
    });
    QCOMPARE(r, int(mrCancel));
    QTRY_VERIFY(MainForm->isActiveWindow());
    // Closing the dialog never activates the main window anew, and the window takes input again.
    QCOMPARE(mainActivations, 0);
    systemClick(MainForm->Button1);
    QCOMPARE(openDialog.startedFrom().size(), 1);
}

#ifndef Q_OS_WIN
void TestDirDialog::folderListEntries()
{
    QVERIFY(makeFolders({u"a/b/Zeta"_s, u"a/b/alpha"_s, u"a/b/Beta"_s, u"a/b/.hidden"_s, u"a/b/zürich"_s}));
    QVERIFY(writeFile(path(u"a/b/file.txt"_s)));
    QVERIFY(QFile::link(path(u"a/b/alpha"_s), path(u"a/b/link"_s)));
    QVERIFY(QFile::link(path(u"a/b/nowhere"_s), path(u"a/b/dangling"_s)));
    volumes = {testVolume(u"/"_s, Volume::Fixed), testVolume(path(u"a"_s), Volume::Fixed)};
    setVolumeSource([this] { return volumes; });

    TDirectoryListBox list;
    list.SetDirectory(path(u"a/b"_s));
    QCOMPARE(entries(&list), QStringList({u"0 P "_s + path(u"a"_s), u"1 O b"_s, u"2 S alpha"_s, u"2 S Beta"_s,
                                          u"2 S link"_s, u"2 S Zeta"_s, u"2 S zürich"_s}));
    QCOMPARE(list.currentRow(), 1);
    QCOMPARE(list.Drive(), path(u"a"_s));
    QCOMPARE(QDir::toNativeSeparators(QDir::currentPath()), path(u"a/b"_s));
    for (int i = 0; i < list.count(); ++i)
        QVERIFY(!list.item(i)->icon().isNull());

    // On the system's volumes the tree path starts at the root of the volume that holds the
    // folder: "/" itself, or e.g. "/tmp" where that is a file system of its own.
    setVolumeSource({});
    list.SetDirectory(path(u"a"_s));
    // The deepest volume of the drive box's table that holds the folder.
    QString root;
    for (const Volume &v : mountedVolumes()) {
        const QString prefix = v.root.endsWith(u'/') ? v.root : v.root + u'/';
        if ((path(u"a"_s) + u'/').startsWith(prefix) && v.root.size() > root.size())
            root = v.root;
    }
    QCOMPARE(list.Drive(), root);
    const QStringList levels = QDir(root).relativeFilePath(path(u"a"_s)).split(u'/', Qt::SkipEmptyParts);
    QCOMPARE(list.item(0)->text(), root);
    QCOMPARE(list.item(levels.size())->text(), u"a"_s);
    QCOMPARE(list.item(levels.size())->data(TDirectoryListBox::KindRole).toInt(),
             int(TDirectoryListBox::OpenEntry));
    QCOMPARE(list.item(levels.size() + 1)->text(), u"b"_s);
    QCOMPARE(list.count(), levels.size() + 2);
}

// Folders whose names are no UTF-8: shown with replacement characters, opened and given back by
// their own bytes.
void TestDirDialog::folderNamesNotUtf8()
{
#ifdef Q_OS_WIN
    QSKIP("names are UTF-16 on Windows: there are no bytes to decode");
#else
    const QByteArray outer = QFile::encodeName(path(u"a"_s)) + "/caf\xe9", inner = outer + "/d\xe9st";
    QVERIFY(QDir().mkpath(path(u"a"_s)));
    QCOMPARE(::mkdir(outer.constData(), 0755), 0);
    QCOMPARE(::mkdir(inner.constData(), 0755), 0);
    // QTemporaryDir would look for them under other names.
    const auto remove = qScopeGuard([&] {
        QDir::setCurrent(startFolder);
        ::rmdir(inner.constData());
        ::rmdir(outer.constData());
    });
    volumes = {testVolume(u"/"_s, Volume::Fixed), testVolume(path(u"a"_s), Volume::Fixed)};
    setVolumeSource([this] { return volumes; });

    TDirectoryListBox list;
    list.SetDirectory(fromSystemName(outer));
    QCOMPARE(entries(&list), QStringList({u"0 P "_s + path(u"a"_s), u"1 O caf\uFFFD"_s, u"2 S d\uFFFDst"_s}));
    QCOMPARE(toSystemName(list.Directory()), outer);
    const QString sub = list.item(2)->data(TDirectoryListBox::PathRole).toString();
    QCOMPARE(toSystemName(sub), inner);
    list.SetDirectory(sub);
    QCOMPARE(toSystemName(list.Directory()), inner);
    QCOMPARE(toSystemName(currentFolder()), inner);
    QCOMPARE(list.item(1)->data(TDirectoryListBox::PathRole).toString(), fromSystemName(outer));
#endif
}

// A folder of 50,000 sub-folders is listed in time that grows with its size, not with its square:
// each way of opening a folder (from code, at start-up, by a change of drive) fills the list the
// same way, against a plain reading of the same folder in the same test, the best of five each.
// Here a linear fill costs two to five readings, the square (every entry laying out the list
// again) sixty and more; the bound leaves room for a loaded machine.
void TestDirDialog::manySubFoldersListLinearly()
{
    constexpr int Count = 50000;
    // In memory where there is a file system there for it: the disk's speed is not what is measured.
    QTemporaryDir shm(QDir(u"/dev/shm"_s).exists() ? u"/dev/shm/qv-XXXXXX"_s : QString());
    QVERIFY(shm.isValid());
    const QString manyPath = QDir::toNativeSeparators(shm.filePath(u"many"_s));
    const QString fewPath = QDir::toNativeSeparators(shm.filePath(u"few"_s));
    const QByteArray many = QFile::encodeName(manyPath);
    QVERIFY(QDir().mkpath(manyPath) && QDir().mkpath(fewPath));
    for (int i = 0; i < Count; ++i)
        QVERIFY(::mkdir((many + "/Folder " + QByteArray::number(i)).constData(), 0755) == 0);

    TDirectoryListBox list;
    qint64 fill = std::numeric_limits<qint64>::max(), plain = fill;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        FolderReading folders;
        folders.folders = true;
        const FolderEntries raw = readFolder(manyPath, folders);
        plain = std::min(plain, t.nsecsElapsed());
        QCOMPARE(raw.folders.rows.size(), size_t(Count));

        list.SetDirectory(fewPath);
        t.start();
        list.SetDirectory(manyPath);
        fill = std::min(fill, t.nsecsElapsed());
    }
    const int levels = int(QDir(manyPath).absolutePath().count(u'/')) + 1;
    QCOMPARE(list.count(), levels + Count);
    QCOMPARE(list.item(levels)->text(), u"Folder 0"_s);
    QVERIFY2(fill < 30 * plain,
             qPrintable(u"filled in %1 ms, read in %2 ms"_s.arg(fill / 1e6).arg(plain / 1e6)));
}

void TestDirDialog::directoryProperty_data()
{
    QTest::addColumn<QString>("text"); // "@" stands for the temporary folder
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty text") << u""_s << u"@/a"_s;
    QTest::newRow("the folder shown") << u"@/a"_s << u"@/a"_s;
    QTest::newRow("the folder shown, final separator") << u"@/a/"_s << u"@/a"_s;
    QTest::newRow("relative to the current folder") << u"b"_s << u"@/a/b"_s;
    QTest::newRow("dot-dot resolved") << u"b/../../a/b"_s << u"@/a/b"_s;
    QTest::newRow("final separator dropped") << u"@/a/b/"_s << u"@/a/b"_s;
    QTest::newRow("the root keeps its separator") << u"/"_s << u"/"_s;
}

void TestDirDialog::directoryProperty()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QVERIFY(makeFolders({u"a/b"_s}));
    const QString root = QDir::cleanPath(tmp->path());
    TDirectoryListBox list;
    list.SetDirectory(path(u"a"_s));
    // A folder made after the list was read would show if the list read its folder again.
    QVERIFY(makeFolders({u"a/later"_s}));
    list.SetDirectory(QString(text).replace(u'@', root));
    QCOMPARE(list.Directory(), QString(expected).replace(u'@', root));
    QCOMPARE(QDir::toNativeSeparators(QDir::currentPath()), list.Directory());
    if (list.Directory() == path(u"a"_s))
        QVERIFY(!entryFor(&list, path(u"a/later"_s)));
}

#endif

void TestDirDialog::folderThatCannotBeOpened()
{
    QVERIFY(makeFolders({u"dest/gone"_s, u"dest/stay"_s}));
    QVERIFY(writeFile(path(u"dest/file.txt"_s)));
    DestDir = path(u"dest"_s);
    TDirectoryListBox *list = DirDialog->DirectoryListBox1;

    // From code: the error rises to the caller, nothing changes.
    list->SetDirectory(path(u"dest"_s));
    const QStringList before = entries(list);
#ifdef Q_OS_WIN
    const int missing = ERROR_PATH_NOT_FOUND;
    const std::initializer_list<std::pair<QString, int>> failures = {
        {path(u"missing"_s), ERROR_PATH_NOT_FOUND}, {path(u"dest/file.txt"_s), ERROR_DIRECTORY}};
#else
    const int missing = ENOENT;
    const std::initializer_list<std::pair<QString, int>> failures = {{path(u"missing"_s), ENOENT},
                                                                     {path(u"dest/file.txt"_s), ENOTDIR}};
#endif
    for (const auto &[target, error] : failures) {
        try {
            list->SetDirectory(target);
            QFAIL("no error raised");
        } catch (const EInOutError &e) {
            const QString shown = TApplication::errorBoxText(e.Message());
            QString expected = errorText(target, error);
#ifdef Q_OS_WIN
            // A file where a folder should be: Windows says "directory name invalid", Wine "invalid name".
            if (error == ERROR_DIRECTORY && shown == errorText(target, ERROR_INVALID_NAME))
                expected = shown;
#endif
            QCOMPARE(shown, expected);
        }
        QCOMPARE(list->Directory(), path(u"dest"_s));
        QCOMPARE(entries(list), before);
        QCOMPARE(QDir::toNativeSeparators(QDir::currentPath()), path(u"dest"_s));
    }

    // By the user: the error box, and the dialog stays open and usable.
    const int r = runDialog([&] {
        QVERIFY(QDir(path(u"dest/gone"_s)).removeRecursively());
        QVERIFY(doubleClick(list, path(u"dest/gone"_s)));
        QCOMPARE(messages->asked().size(), 1);
        QCOMPARE(messages->asked()[0].text, errorText(path(u"dest/gone"_s), missing));
        QCOMPARE(messages->asked()[0].icon, QMessageBox::Critical);
        QVERIFY(DirDialog->isVisible());
        QCOMPARE(list->Directory(), path(u"dest"_s));
        QCOMPARE(entries(list), before);
        QCOMPARE(QDir::toNativeSeparators(QDir::currentPath()), path(u"dest"_s));
        QVERIFY(doubleClick(list, path(u"dest/stay"_s)));
        QTest::mouseClick(DirDialog->BitBtn1, Qt::LeftButton);
    });
    QCOMPARE(r, int(mrOk));
    QCOMPARE(list->Directory(), path(u"dest/stay"_s));
}

#ifdef Q_OS_WIN

// The tree path from the drive's root, in small letters, down to the folder; its sub-folders
// sorted, hidden and system folders left out; the folder given back with backslashes.
void TestDirDialog::windowsFolderList()
{
    QVERIFY(makeFolders(
        {u"a/b/Zeta"_s, u"a/b/alpha"_s, u"a/b/Beta"_s, u"a/b/hid"_s, u"a/b/sys"_s, u"a/b/zürich"_s}));
    QVERIFY(writeFile(path(u"a/b/file.txt"_s)));
    QVERIFY(SetFileAttributesW(path(u"a/b/hid"_s).toStdWString().c_str(), FILE_ATTRIBUTE_HIDDEN));
    QVERIFY(SetFileAttributesW(path(u"a/b/sys"_s).toStdWString().c_str(), FILE_ATTRIBUTE_SYSTEM));

    TDirectoryListBox list;
    list.SetDirectory(path(u"a/b"_s));
    QCOMPARE(list.Directory(), path(u"a/b"_s));
    QCOMPARE(QDir::toNativeSeparators(QDir::currentPath()), path(u"a/b"_s));
    const QString folder = path(u"a/b"_s);
    QCOMPARE(folder.mid(1, 2), u":\\"_s);
    QCOMPARE(list.Drive(), folder.left(1).toLower());
    QStringList expected{u"0 P "_s + folder.left(3).toLower()};
    const QStringList levels = folder.mid(3).split(u'\\', Qt::SkipEmptyParts);
    for (int i = 0; i < levels.size(); ++i)
        expected << u"%1 %2 %3"_s.arg(i + 1).arg(i + 1 == levels.size() ? 'O' : 'P').arg(levels[i]);
    for (const char *sub : {"alpha", "Beta", "Zeta", "zürich"})
        expected << u"%1 S %2"_s.arg(levels.size() + 1).arg(QString::fromUtf8(sub));
    QCOMPARE(entries(&list), expected);
    QCOMPARE(list.currentRow(), levels.size());

    // The drive's root: one entry, itself, then its folders.
    list.SetDirectory(folder.left(3));
    QCOMPARE(list.Directory(), folder.left(3));
    QCOMPARE(entries(&list).first(), u"0 O "_s + folder.left(3).toLower());
}

// The drive box lists the drives the system has, in small letters, each with its kind's text.
// Under Wine the drives are the links in the prefix's dosdevices folder, read here from the Unix
// side as an independent account of them.
void TestDirDialog::windowsDrives()
{
    const QList<Volume> system = mountedVolumes();
    QStringList letters;
    for (const Volume &v : system) {
        QCOMPARE(v.drive.size(), 1);
        QCOMPARE(v.drive, v.drive.toLower());
        QCOMPARE(v.root, v.drive + u":/"_s);
        letters << v.drive;
    }
    QStringList sorted = letters;
    sorted.sort();
    QCOMPARE(letters, sorted);
    QVERIFY(letters.contains(QDir::currentPath().left(1).toLower()));

    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (prefix.isEmpty())
        QSKIP("not under Wine: no independent list of the drives");
    QStringList defined =
        QDir(u"Z:"_s + prefix + u"/dosdevices"_s).entryList({u"?:"_s}, QDir::AllEntries | QDir::System);
    for (QString &d : defined)
        d = d.left(1);
    defined.sort();
    QCOMPARE(letters, defined);
    // The kinds Wine was told (none: a fixed disk), from its registry.
    const QSettings types(u"HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives"_s, QSettings::NativeFormat);
    const QHash<QString, int> kinds = {{u"cdrom"_s, Volume::CDRom},
                                       {u"floppy"_s, Volume::Removable},
                                       {u"network"_s, Volume::Network},
                                       {u"ramdisk"_s, Volume::RamDisk},
                                       {u"hd"_s, Volume::Fixed}};
    QStringList shown;
    for (const Volume &v : system) {
        const QString type = types.value(v.drive + u':', u"hd"_s).toString();
        QCOMPARE(int(v.kind), kinds.value(type, Volume::Fixed));
        // The label Wine keeps for a drive (or none).
        QFile labelFile(v.drive + u":/.windows-label"_s);
        const QString label = labelFile.open(QIODevice::ReadOnly)
                                  ? QString::fromUtf8(labelFile.readAll()).trimmed()
                                  : QString();
        if (v.kind == Volume::Fixed || v.kind == Volume::CDRom || v.kind == Volume::RamDisk)
            QCOMPARE(v.name, label);
        shown << volumeText(v);
    }
    // scripts/wine-run.sh gives its prefix a labelled fixed disk D: and a labelled CD-ROM E:.
    if (letters.contains(u"d"_s) && letters.contains(u"e"_s)) {
        QVERIFY2(shown.contains(u"d: [qv data]"_s), qPrintable(shown.join(u',')));
        QVERIFY2(shown.contains(u"e: [photos_2021]"_s), qPrintable(shown.join(u',')));
    }

    TDriveComboBox box;
    box.show();
    QCOMPARE(box.count(), system.size());
    for (int i = 0; i < system.size(); ++i) {
        QCOMPARE(box.itemText(i), volumeText(system[i]));
        QVERIFY(!box.itemIcon(i).isNull());
    }
    QCOMPARE(box.Drive(), QDir::currentPath().left(1).toLower());
    QCOMPARE(box.itemText(box.currentIndex()).left(2), QDir::currentPath().left(1).toLower() + u':');
}

// A destination on another drive moves the drive box at the next showing; choosing a drive opens
// the folder the program was last in on it.
void TestDirDialog::windowsDriveBoxFollowsDestDir()
{
    const QString home = path(u"c-folder"_s);
    QVERIFY(makeFolders({u"c-folder"_s}));
    QTemporaryDir other(u"Z:/tmp/qv-dirdialog-XXXXXX"_s);
    if (!other.isValid() || other.path().left(1).toLower() == home.left(1).toLower())
        QSKIP("no folder on a second drive (Wine's Z: is the Unix root)");
    const QString away = QDir::toNativeSeparators(other.path());
    DestDir = home;
    QCOMPARE(runDialog([] { DirDialog->close(); }), int(mrCancel));
    TDriveComboBox *box = DirDialog->DriveComboBox1;
    QCOMPARE(box->Drive(), home.left(1).toLower());

    int changes = 0;
    const TNotifyEvent handler = box->OnChange;
    box->OnChange = [&](QObject *sender) {
        ++changes;
        handler(sender);
    };
    DestDir = away;
    int steps = 0; // each entry the keys pass is a choice of that drive
    const int r = runDialog([&] {
        QCOMPARE(changes, 1);
        QCOMPARE(box->Drive(), away.left(1).toLower());
        QCOMPARE(DirDialog->DirectoryListBox1->Directory(), away);
        // The user picks the first drive's entry, then the one of the destination's first drive.
        const int entry = box->findText(home.left(1).toLower() + u':', Qt::MatchStartsWith);
        QVERIFY(entry >= 0);
        box->setFocus();
        for (; box->currentIndex() > entry; ++steps)
            QTest::keyClick(box, Qt::Key_Up);
        for (; box->currentIndex() < entry; ++steps)
            QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(changes, 1 + steps);
        QCOMPARE(box->Drive(), home.left(1).toLower());
        QCOMPARE(DirDialog->DirectoryListBox1->Directory(), home);
        QTest::keyClick(box, Qt::Key_Return);
    });
    QCOMPARE(r, int(mrOk));
    QVERIFY(steps > 0);
    QCOMPARE(changes, 1 + steps);
    QCOMPARE(DirDialog->DirectoryListBox1->Directory(), home);
}

#else

void TestDirDialog::unreadableFolder_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("no permission at all") << 0000;
    QTest::newRow("can be entered, not read") << 0100;
    QTest::newRow("can be read, not entered") << 0400;
}

void TestDirDialog::unreadableFolder()
{
    QFETCH(int, mode);
    if (geteuid() == 0) {
        // Root passes every permission check, so the case runs again in a child as nobody.
        if (qEnvironmentVariableIsSet("QV_TEST_AS_NOBODY"))
            QSKIP("still root after switching to nobody");
        const passwd *nobody = getpwnam("nobody");
        if (!nobody)
            QSKIP("runs as root and there is no user nobody to run the permission case as");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QV_TEST_AS_NOBODY"_s, u"1"_s);
        env.insert(u"HOME"_s, QDir::tempPath());
        env.remove(u"XDG_RUNTIME_DIR"_s);
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(QDir::tempPath());
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        child.setChildProcessModifier([uid, gid] {
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                _exit(125);
        });
        child.setProcessChannelMode(QProcess::MergedChannels);
        const QString function = u"unreadableFolder:"_s + QString::fromLatin1(QTest::currentDataTag());
        child.start(QCoreApplication::applicationFilePath(), {function});
        if (!child.waitForStarted())
            QSKIP(qPrintable(u"runs as root and cannot start the permission case as nobody: "_s +
                             child.errorString()));
        QVERIFY(child.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        if (child.exitCode() == 125)
            QSKIP("runs as root and cannot switch to the user nobody for the permission case");
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            QFAIL(qPrintable(output));
        QVERIFY2(output.contains(u"PASS   : TestDirDialog::unreadableFolder("_s), qPrintable(output));
        return;
    }

    QVERIFY(makeFolders({u"list/locked"_s, u"list/open"_s}));
    QCOMPARE(::chmod(QFile::encodeName(path(u"list/locked"_s)).constData(), mode_t(mode)), 0);
    DestDir = path(u"list"_s);
    TDirectoryListBox *list = DirDialog->DirectoryListBox1;
    QStringList before;
    const int r = runDialog([&] {
        before = entries(list);
        QVERIFY(doubleClick(list, path(u"list/locked"_s)));
        QCOMPARE(messages->asked().size(), 1);
        QCOMPARE(messages->asked()[0].text, errorText(path(u"list/locked"_s), EACCES));
        QCOMPARE(list->Directory(), path(u"list"_s));
        QCOMPARE(entries(list), before);
        QCOMPARE(QDir::toNativeSeparators(QDir::currentPath()), path(u"list"_s));
        QVERIFY(doubleClick(list, path(u"list/open"_s)));
        QTest::keyClick(list, Qt::Key_Return);
    });
    ::chmod(QFile::encodeName(path(u"list/locked"_s)).constData(), 0700);
    QCOMPARE(r, int(mrOk));
    QCOMPARE(list->Directory(), path(u"list/open"_s));
}

void TestDirDialog::destDirGone()
{
    QVERIFY(makeFolders({u"va/keep/sub"_s, u"vb/gone"_s}));
    fakeVolumes();
    DestDir = path(u"va/keep"_s);
    QCOMPARE(runDialog([] { QTest::keyClick(DirDialog->DriveComboBox1, Qt::Key_Return); }), int(mrOk));
    QCOMPARE(DirDialog->DriveComboBox1->Drive(), path(u"va"_s));

    DestDir = path(u"vb/gone"_s);
    QVERIFY(QDir(DestDir).removeRecursively());
    TDirectoryListBox *list = DirDialog->DirectoryListBox1;
    const int r = runDialog([&] {
        // The error box came at once, before the user could act.
        QCOMPARE(messages->asked().size(), 1);
        QCOMPARE(messages->asked()[0].text, errorText(DestDir, ENOENT));
        QCOMPARE(list->Directory(), path(u"va/keep"_s));
        QCOMPARE(DirDialog->DriveComboBox1->Drive(), path(u"va"_s));
        QCOMPARE(DirDialog->DriveComboBox1->currentText(), path(u"va"_s) + u" [data]"_s);
        QVERIFY(doubleClick(list, path(u"va/keep/sub"_s)));
        QTest::mouseClick(DirDialog->BitBtn1, Qt::LeftButton);
    });
    QCOMPARE(r, int(mrOk));
    QCOMPARE(list->Directory(), path(u"va/keep/sub"_s));
    QCOMPARE(messages->asked().size(), 1);
}

void TestDirDialog::driveBoxFromCode_data()
{
    QTest::addColumn<QString>("drive"); // relative to the temporary folder, or "/"
    QTest::addColumn<int>("changes");
    QTest::addColumn<QString>("shown");

    QTest::newRow("the drive it shows") << u"va"_s << 0 << u"va"_s;
    QTest::newRow("another drive") << u"vb"_s << 1 << u"vb"_s;
    QTest::newRow("the root") << u"/"_s << 1 << u"/"_s;
    QTest::newRow("no such volume") << u"elsewhere"_s << 0 << u"va"_s;
}

void TestDirDialog::driveBoxFromCode()
{
    QFETCH(QString, drive);
    QFETCH(int, changes);
    QFETCH(QString, shown);
    QVERIFY(makeFolders({u"va"_s, u"vb"_s}));
    fakeVolumes();
    auto full = [this](const QString &d) { return d == u"/"_s ? d : path(d); };
    QDir::setCurrent(path(u"va"_s));
    TDriveComboBox box;
    QCOMPARE(box.Drive(), path(u"va"_s));
    int fired = 0;
    box.OnChange = [&](QObject *sender) {
        QCOMPARE(sender, &box);
        ++fired;
    };
    box.SetDrive(full(drive));
    QCOMPARE(fired, changes);
    QCOMPARE(box.Drive(), full(shown));
    QCOMPARE(box.itemText(box.currentIndex()).section(u' ', 0, 0), full(shown));
}

void TestDirDialog::driveBoxBuiltOnce()
{
    QVERIFY(makeFolders({u"va/x"_s, u"vb"_s, u"vc"_s}));
    fakeVolumes();
    DestDir = path(u"va/x"_s);
    TDriveComboBox *box = DirDialog->DriveComboBox1;
    QCOMPARE(runDialog([] { DirDialog->close(); }), int(mrCancel));
    const QStringList texts = {u"/"_s, path(u"va"_s) + u" [data]"_s, path(u"vb"_s)};
    QCOMPARE(box->count(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(box->itemText(i), texts[i]);
        QVERIFY(!box->itemIcon(i).isNull());
    }
    QCOMPARE(box->currentIndex(), 1);
    // A volume mounted after the first showing does not appear.
    volumes.append(testVolume(path(u"vc"_s), Volume::Fixed));
    QCOMPARE(runDialog([] { DirDialog->close(); }), int(mrCancel));
    QCOMPARE(box->count(), texts.size());
}

void TestDirDialog::otherVolumeThenCancel()
{
    auto driveName = [] {
        return QAccessible::queryAccessibleInterface(DirDialog->DriveComboBox1)->text(QAccessible::Name);
    };
    QVERIFY(makeFolders({u"va/x"_s, u"vb/y"_s}));
    QVERIFY(writeFile(path(u"va/x/old.txt"_s)));
    fakeVolumes();
    DestDir = path(u"va/x"_s);
    MainForm->Edit2->SetText(u"Destination  "_s + DestDir);
    MainForm->FileListBox2->ApplyFilePath(DestDir);
    bool ran = false;
    actInDialog([&] {
        QCOMPARE(QApplication::focusWidget(), DirDialog->DriveComboBox1);
        QTest::keyClick(DirDialog->DriveComboBox1, Qt::Key_Down); // the next volume, vb
        QCOMPARE(DirDialog->DriveComboBox1->Drive(), path(u"vb"_s));
        // A screen reader reads the new drive as the box's name.
        QVERIFY(DirDialog->DriveComboBox1->currentText().startsWith(path(u"vb"_s)));
        QCOMPARE(driveName(), DirDialog->DriveComboBox1->currentText());
        QCOMPARE(DirDialog->DirectoryListBox1->Directory(), path(u"vb"_s));
        QTest::keyClick(DirDialog->DriveComboBox1, Qt::Key_Escape);
        ran = true;
    });
    dispatchEvent([] { MainForm->Button3Click(MainForm->Button3); });
    QVERIFY(ran);
    QVERIFY(DirDialog->isHidden());
    QCOMPARE(DestDir, path(u"va/x"_s));
    QCOMPARE(MainForm->Edit2->Text(), u"Destination  "_s + path(u"va/x"_s));
    QCOMPARE(MainForm->FileListBox2->Directory(), path(u"va/x"_s));
    QCOMPARE(MainForm->FileListBox2->Items().toList(), QStringList{u"old.txt"_s});

    // The next showing starts again from DestDir and its drive.
    const int r = runDialog([&] {
        QCOMPARE(DirDialog->DirectoryListBox1->Directory(), path(u"va/x"_s));
        QCOMPARE(DirDialog->DriveComboBox1->Drive(), path(u"va"_s));
        // Set back by the program: read so as well.
        QVERIFY(DirDialog->DriveComboBox1->currentText().startsWith(path(u"va"_s)));
        QCOMPARE(driveName(), DirDialog->DriveComboBox1->currentText());
        QTest::keyClick(DirDialog->DriveComboBox1, Qt::Key_Escape);
    });
    QCOMPARE(r, int(mrCancel));
}

void TestDirDialog::volumeOpensItsCurrentFolder()
{
    QVERIFY(makeFolders({u"va/x"_s, u"vb/y/z"_s}));
    fakeVolumes();
    DestDir = path(u"va/x"_s);
    TDirectoryListBox *list = DirDialog->DirectoryListBox1;
    TDriveComboBox *box = DirDialog->DriveComboBox1;
    const int r = runDialog([&] {
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(list->Directory(), path(u"vb"_s)); // never there before: the root
        QVERIFY(doubleClick(list, path(u"vb/y"_s)));
        QVERIFY(doubleClick(list, path(u"vb/y/z"_s)));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(list->Directory(), path(u"va/x"_s));
        QCOMPARE(QDir::toNativeSeparators(QDir::currentPath()), path(u"va/x"_s));
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(list->Directory(), path(u"vb/y/z"_s));
        QTest::keyClick(box, Qt::Key_Return);
    });
    QCOMPARE(r, int(mrOk));
    QCOMPARE(list->Directory(), path(u"vb/y/z"_s));
}

void TestDirDialog::destDirOnOtherVolume()
{
    QVERIFY(makeFolders({u"va/x"_s, u"vb/y"_s}));
    fakeVolumes();
    DestDir = path(u"va/x"_s);
    QCOMPARE(runDialog([] { DirDialog->close(); }), int(mrCancel));
    QCOMPARE(DirDialog->DriveComboBox1->Drive(), path(u"va"_s));

    int changes = 0;
    const TNotifyEvent handler = DirDialog->DriveComboBox1->OnChange;
    DirDialog->DriveComboBox1->OnChange = [&](QObject *sender) {
        ++changes;
        handler(sender);
    };
    DestDir = path(u"vb/y"_s);
    const int r = runDialog([&] {
        QCOMPARE(changes, 1);
        QCOMPARE(DirDialog->DriveComboBox1->Drive(), path(u"vb"_s));
        QCOMPARE(DirDialog->DirectoryListBox1->Directory(), path(u"vb/y"_s));
        DirDialog->close();
    });
    QCOMPARE(r, int(mrCancel));
    QCOMPARE(changes, 1);
}

void TestDirDialog::startUpFolderIsItsVolumesCurrentFolder()
{
    QVERIFY(makeFolders({u"va/start"_s, u"vb/y"_s}));
    fakeVolumes();
    // The folder list as start-up builds it, in the start-up folder on va.
    QDir::setCurrent(path(u"va/start"_s));
    TDirectoryListBox list;
    QCOMPARE(list.Drive(), path(u"va"_s));
    list.SetDirectory(path(u"vb/y"_s)); // the destination, on another volume
    list.SetDrive(path(u"va"_s));
    QCOMPARE(list.Directory(), path(u"va/start"_s));
    list.SetDrive(path(u"vb"_s));
    QCOMPARE(list.Directory(), path(u"vb/y"_s));
    // Once the program has been elsewhere on va, that folder is va's current folder.
    list.SetDirectory(path(u"va"_s));
    list.SetDrive(path(u"vb"_s));
    list.SetDrive(path(u"va"_s));
    QCOMPARE(list.Directory(), path(u"va"_s));
}

void TestDirDialog::startUpFolderListedWhenFirstShown_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("the dialog on it") << u"dialog"_s;
    QTest::newRow("the dialog on a folder gone") << u"gone"_s;
    QTest::newRow("the list shown alone") << u"shown"_s;
    QTest::newRow("set to it from code") << u"code"_s;
}

// The start-up folder's sub-folders are read only when first needed, but whichever way the list
// is first seen, they are in it: the folder as it is then, a sub-folder made after the start
// included.
void TestDirDialog::startUpFolderListedWhenFirstShown()
{
    QFETCH(QString, way);
    QVERIFY(makeFolders({u"start/beta"_s, u"start/Alpha"_s, u"start/.hidden"_s, u"gone"_s}));
    const QString start = path(u"start"_s);
    app.reset();
    QDir::setCurrent(start);
    app = std::make_unique<AppUnderTest>();
    QVERIFY(app->showMain());
    QVERIFY(makeFolders({u"start/later"_s}));
    const QStringList subFolders{u"Alpha"_s, u"beta"_s, u"later"_s};
    auto listed = [](const TDirectoryListBox *list) {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(TDirectoryListBox::KindRole).toInt() == TDirectoryListBox::SubFolderEntry)
                names << list->item(i)->text();
        return names;
    };

    TDirectoryListBox *list = DirDialog->DirectoryListBox1;
    QCOMPARE(list->Directory(), start);
    if (way == u"dialog" || way == u"gone") {
        DestDir = way == u"dialog" ? start : path(u"gone"_s);
        if (way == u"gone")
            QVERIFY(QDir(DestDir).removeRecursively());
        QStringList seen;
        const int r = runDialog([&] {
            // The reading comes with the showing, queued behind it; whichever of that and the
            // dialog's activation the window system delivers first.
            (void)QTest::qWaitFor([&] { return listed(list).size() == subFolders.size(); }); // compared below
            seen = listed(list);
            QTest::keyClick(list, Qt::Key_Escape);
        });
        QCOMPARE(r, int(mrCancel));
        QCOMPARE(seen, subFolders);
        QCOMPARE(messages->asked().size(), way == u"gone" ? 1 : 0);
    } else if (way == u"shown") {
        TDirectoryListBox alone;
        QCOMPARE(alone.Directory(), start);
        alone.show();
        QTRY_COMPARE(listed(&alone), subFolders);
        QCOMPARE(alone.currentItem()->data(TDirectoryListBox::PathRole).toString(), start);
    } else {
        list->SetDirectory(start);
        QCOMPARE(listed(list), subFolders);
        QCOMPARE(list->currentItem()->data(TDirectoryListBox::PathRole).toString(), start);
        // Once read, the list is not read again for the same folder.
        QVERIFY(makeFolders({u"start/last"_s}));
        list->SetDirectory(start);
        QCOMPARE(listed(list), subFolders);
    }
}

void TestDirDialog::mountPointOpensAsAFolder()
{
    // vm is a volume mounted on a folder of va.
    QVERIFY(makeFolders({u"va/vm/inner"_s, u"vb"_s}));
    volumes = {testVolume(u"/"_s, Volume::Fixed), testVolume(path(u"va"_s), Volume::Fixed, u"Data"_s),
               testVolume(path(u"va/vm"_s), Volume::RamDisk), testVolume(path(u"vb"_s), Volume::Removable)};
    setVolumeSource([this] { return volumes; });
    DestDir = path(u"va"_s);
    TDirectoryListBox *list = DirDialog->DirectoryListBox1;
    TDriveComboBox *box = DirDialog->DriveComboBox1;
    int r = runDialog([&] {
        QCOMPARE(box->Drive(), path(u"va"_s));
        QVERIFY(doubleClick(list, path(u"va/vm"_s)));
        // An ordinary folder of va's tree; the drive stays va.
        QCOMPARE(list->Directory(), path(u"va/vm"_s));
        QCOMPARE(entries(list), QStringList({u"0 P "_s + path(u"va"_s), u"1 O vm"_s, u"2 S inner"_s}));
        QCOMPARE(list->Drive(), path(u"va"_s));
        QCOMPARE(box->Drive(), path(u"va"_s));
        // Another volume and back: va's current folder is the mount point, still in va's tree.
        QTest::keyClick(box, Qt::Key_End);
        QCOMPARE(list->Directory(), path(u"vb"_s));
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(box->Drive(), path(u"va"_s));
        QCOMPARE(list->Directory(), path(u"va/vm"_s));
        QCOMPARE(entries(list).first(), u"0 P "_s + path(u"va"_s));
        QTest::keyClick(box, Qt::Key_Return);
    });
    QCOMPARE(r, int(mrOk));
    DestDir = list->Directory();
    QCOMPARE(DestDir, path(u"va/vm"_s));
    // The next showing keeps naming va.
    r = runDialog([&] {
        QCOMPARE(box->Drive(), path(u"va"_s));
        QCOMPARE(entries(list).first(), u"0 P "_s + path(u"va"_s));
        // The mounted volume chosen as a drive of its own starts its tree at its root.
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(box->Drive(), path(u"va/vm"_s));
        QCOMPARE(entries(list), QStringList({u"0 O "_s + path(u"va/vm"_s), u"1 S inner"_s}));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QCOMPARE(r, int(mrCancel));
}

void TestDirDialog::volumeWithoutMedium()
{
    QVERIFY(makeFolders({u"va/x"_s}));
    fakeVolumes(); // vb is not there: a drive without a medium
    DestDir = path(u"va/x"_s);
    TDirectoryListBox *list = DirDialog->DirectoryListBox1;
    const int r = runDialog([&] {
        QTest::keyClick(DirDialog->DriveComboBox1, Qt::Key_Down);
        QCOMPARE(messages->asked().size(), 1);
        QCOMPARE(messages->asked()[0].text, errorText(path(u"vb"_s), ENOENT));
        QCOMPARE(DirDialog->DriveComboBox1->Drive(), path(u"vb"_s));
        QCOMPARE(list->Directory(), path(u"va/x"_s));
        QTest::keyClick(DirDialog->DriveComboBox1, Qt::Key_Return);
    });
    QCOMPARE(r, int(mrOk));
    QCOMPARE(list->Directory(), path(u"va/x"_s));
}

#endif

void TestDirDialog::destinationScripted_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("OK") << int(mrOk);
    QTest::newRow("Cancel") << int(mrCancel);
}

void TestDirDialog::destinationScripted()
{
    QFETCH(int, answer);
    QVERIFY(makeFolders({u"src"_s, u"other"_s}));
    QVERIFY(writeFile(path(u"src/a.txt"_s)));
    QVERIFY(writeFile(path(u"other/b.txt"_s)));
    DestDir = path(u"src"_s);
    MainForm->Edit2->SetText(u"Destination  "_s + DestDir);
    MainForm->FileListBox2->ApplyFilePath(DestDir);
    int shown = 0;
    TForm::setModalPresenter([&](TForm &form) {
        ++shown;
        if (&form != DirDialog)
            return int(mrNone);
        DirDialog->DirectoryListBox1->SetDirectory(path(u"other"_s));
        return answer;
    });
    dispatchEvent([] { MainForm->Button3Click(MainForm->Button3); });
    QCOMPARE(shown, 1);
    const QString expected = answer == mrOk ? path(u"other"_s) : path(u"src"_s);
    QCOMPARE(DestDir, expected);
    QCOMPARE(MainForm->Edit2->Text(), u"Destination  "_s + expected);
    QCOMPARE(MainForm->FileListBox2->Directory(), expected);
    QCOMPARE(MainForm->FileListBox2->Items().toList(), QStringList{answer == mrOk ? u"b.txt"_s : u"a.txt"_s});
    QVERIFY(messages->asked().isEmpty());
}

void TestDirDialog::copyThroughMainWindow()
{
    QVERIFY(makeFolders({u"src"_s, u"dest"_s}));
    QVERIFY(writeFile(path(u"src/a.txt"_s), "alpha"));
    QVERIFY(writeFile(path(u"src/b.txt"_s), "beta"));
    QVERIFY(writeFile(path(u"src/c.dat"_s), "gamma"));
    ScriptedOpenDialog openDialog;
    openDialog.answer(path(u"src/a.txt"_s));

    QTest::mouseClick(MainForm->Button1, Qt::LeftButton); // Select File
    QCOMPARE(MainForm->FileListBox1->Items().toList(), QStringList({u"a.txt"_s, u"b.txt"_s}));
    QTest::mouseClick(MainForm->Edit1, Qt::LeftButton);
    MainForm->Edit1->selectAll();
    QTest::keyClicks(MainForm->Edit1, u"Trip"_s);
    QCOMPARE(MainForm->Edit1->Text(), u"Trip"_s);
    QTest::mouseClick(MainForm->Save_new_F, Qt::LeftButton);
    QVERIFY(MainForm->Save_new_F->Checked());
    QVERIFY(MainForm->Button3->isEnabled());
    QCOMPARE(MainForm->Edit2->Text(), u"Destination  "_s + path(u"src"_s));

    bool ran = false;
    actInDialog([&] {
        TDirectoryListBox *list = DirDialog->DirectoryListBox1;
        QCOMPARE(list->Directory(), path(u"src"_s));
        QVERIFY(doubleClick(list, QDir::toNativeSeparators(QDir::cleanPath(tmp->path()))));
        QVERIFY(doubleClick(list, path(u"dest"_s)));
        QTest::mouseClick(DirDialog->BitBtn1, Qt::LeftButton);
        ran = true;
    });
    QTest::mouseClick(MainForm->Button3, Qt::LeftButton); // "&Destination"
    QVERIFY(ran);
    QVERIFY(DirDialog->isHidden());
    QCOMPARE(DestDir, path(u"dest"_s));
    QCOMPARE(MainForm->Edit2->Text(), u"Destination  "_s + path(u"dest"_s));
    QCOMPARE(MainForm->FileListBox2->Directory(), path(u"dest"_s));
    // Still in copy mode: closing the dialog did not reset the window.
    QVERIFY(MainForm->Save_new_F->Checked());
    QVERIFY(MainForm->FileListBox2->isVisible());

    QTest::mouseClick(MainForm->Button2, Qt::LeftButton); // "&Apply Changes"
    QCOMPARE(namesIn(path(u"dest"_s)), QStringList({u"Trip001.txt"_s, u"Trip002.txt"_s}));
    QCOMPARE(readFile(path(u"dest/Trip001.txt"_s)), QByteArray("alpha"));
    QCOMPARE(readFile(path(u"dest/Trip002.txt"_s)), QByteArray("beta"));
    QCOMPARE(MainForm->FileListBox2->Items().toList(), QStringList({u"Trip001.txt"_s, u"Trip002.txt"_s}));
    QCOMPARE(namesIn(path(u"src"_s)), QStringList({u"a.txt"_s, u"b.txt"_s, u"c.dat"_s}));
    QCOMPARE(readFile(path(u"src/a.txt"_s)), QByteArray("alpha"));
    QCOMPARE(readFile(path(u"src/b.txt"_s)), QByteArray("beta"));
}

QTEST_MAIN(TestDirDialog)
#include "tst_dirdialog.moc"
