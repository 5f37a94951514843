// SPDX-License-Identifier: MIT
// The file list control: what a folder listing holds, when the list reads its folder again, the
// user's selection and OnClick, expelling entries, and unreadable folders. (Which names a mask
// chooses and their order: tst_filenames.)
#include "app/Unit1.h"
#include "platform/filectrl.h"
#include "platform/longrun.h"
#include "platform/workers.h"
#include "core/sysutils.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QHelpEvent>
#include <QLineEdit>
#include <QSemaphore>
#include <QTimer>
#include <QTest>
#include <QToolTip>

#ifdef Q_OS_WIN
// Without the window functions: the component library has a MessageBeep of its own.
#define NOUSER
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

using Rows = QList<int>;

class TestFileList : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<QWidget> host;
    TFileListBox *list = nullptr;
    // Raised by the OnClick handler that init installs. A case that selects by mouse as
    // preparation sets it back to 0 before the step it measures.
    int clicks = 0;

    QString path(const QString &name) const { return tmp->filePath(name); }
    // Entries of the given names (a name ending in "/" is a folder) in the temporary folder.
    void make(const QStringList &names) { QVERIFY(makeEntries(tmp->path(), names)); }
    // Shows the host and waits until it is exposed, so that rows have a place on screen before
    // clickRow asks for it.
    void showList(bool multiSelect)
    {
        list->SetMultiSelect(multiSelect);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }
    // Rows come out in ascending order whatever order they were clicked in, so the expected Rows
    // must be written ascending too.
    Rows selectedRows() const
    {
        Rows rows;
        for (int i = 0; i < list->Items().Count(); ++i)
            if (list->Selected(i))
                rows.append(i);
        return rows;
    }
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the list
    // itself. Nothing is scrolled here: the row must already be in view.
    void clickRow(int row, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, r.center());
    }

private slots:
    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        host = std::make_unique<QWidget>();
        host->resize(240, 320);
        list = new TFileListBox(host.get());
        list->setGeometry(0, 0, 240, 320);
        clicks = 0;
        // A wrong sender fails the comparison, which leaves the lambda before the count goes up.
        list->OnClick = [this](QObject *sender) {
            QCOMPARE(sender, list);
            ++clicks;
        };
    }
    void cleanup()
    {
        // The widgets go before the folder they list. Resetting an empty host does nothing, so the
        // cases that drop it early can still end here.
        host.reset();
        tmp.reset();
    }

    void onlyFilesAreListed();
    void unreadableFolder_data();
    void unreadableFolder();
    void readsOnlyOnChange();
    void folderChangedElsewhere();
    void readsSelectNothingAndFireNoClick();
    void userSelection_data();
    void userSelection();
    void deleteSelected_data();
    void deleteSelected();
    void mainWindowLists();
    void cutNamesShownWhole();
    void namesNotUtf8();
    void readsOffTheWindowsThread_data();
    void readsOffTheWindowsThread();
};

void TestFileList::onlyFilesAreListed()
{
#ifdef Q_OS_WIN
    // Hidden and system are attributes here; a leading dot is an ordinary name.
    make({u"plain.txt"_s, u"ro.txt"_s, u"hidden.txt"_s, u"system.txt"_s, u"both.txt"_s, u".dot.txt"_s,
          u"archive.txt"_s, u"folder.txt/"_s, u"Ärger.txt"_s});
    const auto set = [this](const QString &name, DWORD attributes) {
        return SetFileAttributesW(QDir::toNativeSeparators(path(name)).toStdWString().c_str(), attributes) !=
               0;
    };
    QVERIFY(set(u"ro.txt"_s, FILE_ATTRIBUTE_READONLY));
    QVERIFY(set(u"hidden.txt"_s, FILE_ATTRIBUTE_HIDDEN));
    QVERIFY(set(u"system.txt"_s, FILE_ATTRIBUTE_SYSTEM));
    QVERIFY(set(u"both.txt"_s, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
    QVERIFY(set(u"archive.txt"_s, FILE_ATTRIBUTE_ARCHIVE));
    const auto plainAgain = qScopeGuard([&] {
        for (const QString &name : {u"ro.txt"_s, u"hidden.txt"_s, u"system.txt"_s, u"both.txt"_s})
            set(name, FILE_ATTRIBUTE_NORMAL);
    });

    list->ApplyFilePath(tmp->path());
    list->SetMask(u"*.txt"_s);
    QStringList listed = list->Items().toList();
    listed.sort();
    QCOMPARE(listed,
             (QStringList{u".dot.txt"_s, u"archive.txt"_s, u"plain.txt"_s, u"ro.txt"_s, u"Ärger.txt"_s}));

    // Hidden and system files stay out whatever the mask names.
    for (const char *mask : {"hidden.txt", "system.txt", "both.txt", "*hidden*"}) {
        list->SetMask(QLatin1String(mask));
        QCOMPARE(list->Items().Count(), 0);
    }
#else
    make({u"plain.txt"_s, u"ro.txt"_s, u".hidden.txt"_s, u"folder.txt/"_s, u".hiddenfolder/"_s,
          u"Ärger.txt"_s});
    QVERIFY(QFile::setPermissions(path(u"ro.txt"_s), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    QVERIFY(QFile::link(path(u"plain.txt"_s), path(u"link.txt"_s)));
    QVERIFY(QFile::link(path(u"missing.txt"_s), path(u"dangling.txt"_s)));
    QVERIFY(QFile::link(path(u"folder.txt"_s), path(u"dirlink.txt"_s)));
    QCOMPARE(mkfifo(QFile::encodeName(path(u"pipe.txt"_s)).constData(), 0600), 0);
    // A name that is no UTF-8 is a file like any other (see namesNotUtf8).
    const QByteArray bad = QFile::encodeName(tmp->path()) + "/bad\xff.txt";
    const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    // QTemporaryDir could not remove it by a decoded name either.
    const auto removeBad = qScopeGuard([&bad] { ::unlink(bad.constData()); });

    list->ApplyFilePath(tmp->path());
    list->SetMask(u"*.txt"_s);
    QStringList listed = list->Items().toList();
    listed.sort();
    QCOMPARE(listed, (QStringList{fromSystemName("bad\xff.txt"), u"link.txt"_s, u"plain.txt"_s, u"ro.txt"_s,
                                  u"Ärger.txt"_s}));

    // Hidden files stay out whatever the mask names.
    list->SetMask(u".hidden.txt"_s);
    QCOMPARE(list->Items().Count(), 0);
    list->SetMask(u".*"_s);
    QCOMPARE(list->Items().Count(), 0);
    list->SetMask(u"*hidden*"_s);
    QCOMPARE(list->Items().Count(), 0);
#endif
}

// The first two rows remove the folder that the list already shows; the last two send the list to
// a path that cannot be read as a folder.
void TestFileList::unreadableFolder_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addRow("Update after the folder vanished") << u"update"_s;
    QTest::addRow("Mask after the folder vanished") << u"mask"_s;
    QTest::addRow("ApplyFilePath to a missing folder") << u"missing"_s;
    QTest::addRow("ApplyFilePath to a file") << u"file"_s;
}

void TestFileList::unreadableFolder()
{
    QFETCH(QString, operation);
    const QString folder = path(u"photos"_s);
    make({u"photos/"_s, u"photos/a.jpg"_s, u"photos/b.jpg"_s, u"note.txt"_s});
    list->ApplyFilePath(folder);
    list->SetMask(u"*.jpg"_s);
    QCOMPARE(list->Items().Count(), 2);

    // The path that the error message must name. The cases that apply a new path replace it; the
    // others fail on the folder already shown.
    QString failing = folder;
    try {
        if (operation == u"update"_s) {
            QVERIFY(QDir(folder).removeRecursively());
            list->Update();
        } else if (operation == u"mask"_s) {
            QVERIFY(QDir(folder).removeRecursively());
            // The mask has to differ from the current *.jpg, since setting the same mask again
            // would not read the folder and so would raise nothing.
            list->SetMask(u"*.*"_s);
        } else if (operation == u"missing"_s) {
            failing = path(u"gone"_s);
            list->ApplyFilePath(failing);
        } else {
            // This path exists but is a file, unlike the missing folder above.
            failing = path(u"note.txt"_s);
            list->ApplyFilePath(failing);
        }
        // Reached only if the operation threw nothing; QFAIL records the failure and returns.
        QFAIL("no error raised");
    } catch (const EInOutError &e) {
        // The message shows the path with the platform's separators, so the expected path is
        // converted before the search.
        QVERIFY2(e.Message().contains(QDir::toNativeSeparators(failing)), qPrintable(e.Message()));
    }
    // The list is as it was: entries, folder and mask.
    QCOMPARE(list->Items().toList(), (QStringList{u"a.jpg"_s, u"b.jpg"_s}));
    // For the last two rows this shows that a path which fails is not taken over: the list still
    // names the photos folder.
    QCOMPARE(list->Directory(), folder);
    QCOMPARE(list->Mask(), u"*.jpg"_s);
}

// Files are added behind the list's back. A new name that is still absent shows that a call did
// not read the folder, and one that appears shows that it did.
void TestFileList::readsOnlyOnChange()
{
#ifdef Q_OS_WIN
    make({u"a.txt"_s, u"sub/"_s, u"sub/x.txt"_s, u"other/"_s, u"other/y.txt"_s, u"other/z.txt"_s});
#else
    make({u"a.txt"_s, u"sub/"_s, u"sub/x.txt"_s, u"Sub/"_s, u"Sub/y.txt"_s, u"Sub/z.txt"_s});
#endif
    list->ApplyFilePath(tmp->path());
    list->Update();
    QCOMPARE(list->Items().toList(), QStringList{u"a.txt"_s});
    make({u"b.txt"_s});

    list->ApplyFilePath(QString()); // empty: nothing at all
    QCOMPARE(list->Directory(), tmp->path());
    list->ApplyFilePath(tmp->path()); // same folder: not read
    list->SetMask(u"*.*"_s);          // same mask: not read
    QCOMPARE(list->Items().toList(), QStringList{u"a.txt"_s});
    list->Update(); // always read
    QCOMPARE(list->Items().toList(), (QStringList{u"a.txt"_s, u"b.txt"_s}));

    make({u"c.txt"_s});
    // c.txt turning up proves the read, and the lower-case names matching *.TXT shows that file
    // names are matched without regard to case.
    list->SetMask(u"*.TXT"_s); // the mask compares with case
    QCOMPARE(list->Items().toList(), (QStringList{u"a.txt"_s, u"b.txt"_s, u"c.txt"_s}));
    QCOMPARE(list->Items().Count(), 3);
    QCOMPARE(list->Mask(), u"*.TXT"_s);

#ifdef Q_OS_WIN
    // Folder names compare without regard to case: the same folder is not read again.
    list->ApplyFilePath(path(u"sub"_s));
    QCOMPARE(list->Items().toList(), QStringList{u"x.txt"_s});
    // w.txt is added after sub was read, so its absence below shows that SUB was taken for the
    // same folder.
    make({u"sub/w.txt"_s});
    list->ApplyFilePath(path(u"SUB"_s));
    QCOMPARE(list->Items().toList(), QStringList{u"x.txt"_s});
    list->ApplyFilePath(path(u"other"_s));
    QCOMPARE(list->Items().toList(), (QStringList{u"y.txt"_s, u"z.txt"_s}));
    QCOMPARE(list->Directory(), path(u"other"_s));
#else
    // Folders whose names differ in case only are two folders here.
    list->ApplyFilePath(path(u"sub"_s));
    QCOMPARE(list->Items().toList(), QStringList{u"x.txt"_s});
    // The two folders hold different files, so the entries tell which one was read: x.txt from
    // sub, y.txt and z.txt from Sub.
    list->ApplyFilePath(path(u"Sub"_s));
    QCOMPARE(list->Items().toList(), (QStringList{u"y.txt"_s, u"z.txt"_s}));
    QCOMPARE(list->Directory(), path(u"Sub"_s));
#endif
}

// Update lists what a folder holds now, also where its times do not tell of a change: network and
// FUSE file systems may show times a client cached while the folder changed elsewhere. The suite
// runs this case once more under the shim that makes every file system FUSE, and once NFS, with
// folder times that stand still.
void TestFileList::folderChangedElsewhere()
{
    make({u"a.txt"_s});
    list->ApplyFilePath(tmp->path());
    list->Update();
    QCOMPARE(list->Items().toList(), QStringList{u"a.txt"_s});
    // The counter is static and not tied to this list, so only the difference across the next
    // Update means anything.
    const int reads = TFileListBox::folderReads();
    make({u"b.txt"_s});
    list->Update();
    QCOMPARE(list->Items().toList(), (QStringList{u"a.txt"_s, u"b.txt"_s}));
    // Exactly one read: Update neither skips the folder nor goes through it twice.
    QCOMPARE(TFileListBox::folderReads(), reads + 1);
}

void TestFileList::readsSelectNothingAndFireNoClick()
{
    make({u"a.txt"_s, u"b.txt"_s, u"c.txt"_s});
    list->ApplyFilePath(tmp->path());
    list->Update();
    showList(true);
    // Makes a real two-row selection by mouse before each kind of read, so that a SelCount of 0
    // afterwards can only come from the read. These clicks raise the count as well.
    const auto selectTwo = [this] {
        clickRow(0);
        clickRow(2, Qt::ControlModifier);
        QCOMPARE(selectedRows(), (Rows{0, 2}));
    };

    selectTwo();
    clicks = 0;
    list->Update();
    QCOMPARE(list->SelCount(), 0);

    selectTwo();
    // The new mask chooses the same three files, so the selection is lost through the read itself
    // and not because its entries went away.
    list->SetMask(u"*.txt"_s);
    QCOMPARE(list->SelCount(), 0);

    selectTwo();
    make({u"sub/"_s, u"sub/d.txt"_s});
    list->ApplyFilePath(path(u"sub"_s));
    QCOMPARE(list->SelCount(), 0);
    QCOMPARE(list->Items().toList(), QStringList{u"d.txt"_s});

    // Selecting from code is no user's choice either.
    clicks = 0;
    // This goes straight to the selection model without a mouse or key event. DeleteSelected then
    // removes the selected row, which changes the selection once more, and neither may call
    // OnClick.
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
    list->DeleteSelected();
    QCOMPARE(clicks, 0);
}

// Each step is an action and an argument with one space between: click, ctrl or shift with a row,
// key with a key name, or type with text. expectedClicks is the number of OnClick calls over all
// steps of the row.
void TestFileList::userSelection_data()
{
    QTest::addColumn<bool>("multiSelect");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<Rows>("selected");
    QTest::addColumn<int>("expectedClicks");

    // Entries: 0 a.txt, 1 b.txt, 2 c.txt, 3 d.txt, 4 e.txt.
    QTest::newRow("click") << true << QStringList{u"click 2"_s} << Rows{2} << 1;
    QTest::newRow("click another") << true << QStringList{u"click 2"_s, u"click 0"_s} << Rows{0} << 2;
    // The second click leaves the selection as it was but still counts, so OnClick follows the
    // user's click and not only a change.
    QTest::newRow("click the selected entry again")
        << false << QStringList{u"click 2"_s, u"click 2"_s} << Rows{2} << 2;
    QTest::newRow("ctrl+click adds") << true << QStringList{u"click 0"_s, u"ctrl 2"_s} << Rows{0, 2} << 2;
    // The selection goes from {0} to {0, 2} to {2}, with one OnClick for each step.
    QTest::newRow("ctrl+click removes")
        << true << QStringList{u"click 0"_s, u"ctrl 2"_s, u"ctrl 0"_s} << Rows{2} << 3;
    QTest::newRow("shift+click range")
        << true << QStringList{u"click 1"_s, u"shift 3"_s} << Rows{1, 2, 3} << 2;
    QTest::newRow("click one of several")
        << true << QStringList{u"click 1"_s, u"shift 3"_s, u"click 2"_s} << Rows{2} << 3;
    QTest::newRow("single: ctrl+click replaces")
        << false << QStringList{u"click 0"_s, u"ctrl 2"_s} << Rows{2} << 2;
    QTest::newRow("single: shift+click replaces")
        << false << QStringList{u"click 0"_s, u"shift 3"_s} << Rows{3} << 2;
    QTest::newRow("arrow down") << false << QStringList{u"click 0"_s, u"key down"_s} << Rows{1} << 2;
    // Row 4 is the last, so the key has nowhere to go. Only the first click counts, unlike a
    // repeated mouse click.
    QTest::newRow("arrow at the end changes nothing")
        << false << QStringList{u"click 4"_s, u"key down"_s} << Rows{4} << 1;
    QTest::newRow("shift+arrow extends")
        << true << QStringList{u"click 1"_s, u"key shift+down"_s} << Rows{1, 2} << 2;
    // Five rows become selected by one key press, which must give one OnClick and not five.
    QTest::newRow("select all") << true << QStringList{u"key ctrl+a"_s} << Rows{0, 1, 2, 3, 4} << 1;
    QTest::newRow("type-ahead") << false << QStringList{u"type d"_s} << Rows{3} << 1;
    // Typing d moves to d.txt and replaces both selected rows: two clicks and one key make three
    // calls.
    QTest::newRow("type-ahead in multi-select")
        << true << QStringList{u"click 0"_s, u"ctrl 1"_s, u"type d"_s} << Rows{3} << 3;
}

void TestFileList::userSelection()
{
    QFETCH(bool, multiSelect);
    QFETCH(QStringList, steps);
    QFETCH(Rows, selected);
    QFETCH(int, expectedClicks);
    make({u"a.txt"_s, u"b.txt"_s, u"c.txt"_s, u"d.txt"_s, u"e.txt"_s});
    list->ApplyFilePath(tmp->path());
    list->Update();
    showList(multiSelect);
    list->setFocus();

    for (const QString &step : steps) {
        // "key shift+down" splits into "key" and "shift+down". Keys are recognised by the argument
        // alone, and whatever matches no branch is typed as text, so a new kind of step needs its
        // own branch before the last one.
        const QStringList w = step.split(u' ');
        if (w[0] == u"click"_s)
            clickRow(w[1].toInt());
        else if (w[0] == u"ctrl"_s)
            clickRow(w[1].toInt(), Qt::ControlModifier);
        else if (w[0] == u"shift"_s)
            clickRow(w[1].toInt(), Qt::ShiftModifier);
        else if (w[1] == u"down"_s)
            QTest::keyClick(list, Qt::Key_Down);
        else if (w[1] == u"shift+down"_s)
            QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
        else if (w[1] == u"ctrl+a"_s)
            QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        else
            QTest::keyClicks(list, w[1]);
    }
    QCOMPARE(selectedRows(), selected);
    QCOMPARE(clicks, expectedClicks);
}

void TestFileList::deleteSelected_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<Rows>("select");

    QTest::newRow("none selected") << 5 << Rows{};
    QTest::newRow("two") << 5 << Rows{1, 3};
    QTest::newRow("all") << 5 << Rows{0, 1, 2, 3, 4};
    // Rows 0, 2, 4 up to 298, which is 150 of 300. With gaps throughout, a removal that loses
    // track of how later rows move up would take out wrong entries.
    Rows everyOther;
    for (int i = 0; i < 300; i += 2)
        everyOther.append(i);
    QTest::newRow("every other of many") << 300 << everyOther;
}

void TestFileList::deleteSelected()
{
    QFETCH(int, files);
    QFETCH(Rows, select);
    QStringList names;
    // Padding to three digits (f007.txt) makes name order equal number order, so row i shows
    // names[i]. That holds up to 1000 files.
    for (int i = 0; i < files; ++i)
        names.append(u"f%1.txt"_s.arg(i, 3, 10, QLatin1Char('0')));
    make(names);
    list->ApplyFilePath(tmp->path());
    list->Update();
    showList(true);
    // Selected through the model and not by clicking, so the click count must still be 0 at the
    // end.
    for (int row : select)
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
    QCOMPARE(list->SelCount(), select.size());

    list->DeleteSelected();
    // Built from the row numbers before the removal: with five files and {1, 3} selected,
    // f000.txt, f002.txt and f004.txt remain.
    QStringList expected;
    for (int i = 0; i < files; ++i)
        if (!select.contains(i))
            expected.append(names[i]);
    QCOMPARE(list->Items().toList(), expected);
    QCOMPARE(list->SelCount(), 0);
    QCOMPARE(clicks, 0);
    // The files themselves stay; the next read brings them back.
    QCOMPARE(namesIn(tmp->path()), names);
    list->Update();
    QCOMPARE(list->Items().toList(), names);
}

// The two lists of the main window as its description sets them up, and a handler's error raised
// from a user's click reaching the error box instead of Qt.
void TestFileList::mainWindowLists()
{
    // The case works on the main window's own lists, so the list from init goes first. The list
    // member must not be used after this.
    host.reset();
    AppUnderTest app;
    ScriptedMessages messages;
    QVERIFY(app.showMain());
    TFileListBox *source = MainForm->FileListBox1;
    TFileListBox *dest = MainForm->FileListBox2;
    QCOMPARE(source->Mask(), u"."_s);
    QCOMPARE(source->Items().Count(), 0);
    QVERIFY(source->MultiSelect());
    QCOMPARE(source->Directory(), QDir::currentPath());
    QCOMPARE(dest->Mask(), u"*.*"_s);
    QVERIFY(!dest->MultiSelect());
    QCOMPARE(source->ItemHeight(), 13);
    QVERIFY(source->model()->data(source->model()->index(0, 0), Qt::DecorationRole).isNull());

    make({u"a.txt"_s, u"b.txt"_s});
    source->ApplyFilePath(tmp->path());
    source->SetMask(u"*.txt"_s);
    // Item views may lay out their rows later, so the check retries until row 1 has its height.
    // Its top is then 13, directly below the one row of 13 pixels above it.
    QTRY_COMPARE(source->visualRect(source->model()->index(1, 0)).height(), 13);
    QCOMPARE(source->visualRect(source->model()->index(1, 0)).top(), 13);

    // Qt does not support exceptions passing through its event handling, so the error must be
    // caught on the application's side before it gets back to Qt.
    source->OnClick = [](QObject *) { throw EInOutError(u"Cannot read the folder /x: gone"_s); };
    const QRect r = source->visualRect(source->model()->index(1, 0));
    QTest::mouseClick(source->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QCOMPARE(messages.asked().size(), 1);
    // The box shows the error's text with a full stop added: "gone" becomes "gone."
    QCOMPARE(messages.asked().first().text, u"Cannot read the folder /x: gone."_s);
    // The clicked row stays selected although its handler failed.
    QVERIFY(source->Selected(1));
}

// Two long names alike in the list's width are told apart by the tooltip, which gives each one
// whole; the list keeps its width.
void TestFileList::cutNamesShownWhole()
{
    host.reset();
    AppUnderTest app;
    QVERIFY(app.showMain());
    // The names differ only in their last word, which is the part cut off when the end does not
    // fit.
    const QStringList names = {u"Holiday photo from the beach at dawn.jpg"_s,
                               u"Holiday photo from the beach at dusk.jpg"_s};
    make(names);
    // This list hides the member of the same name, whose widget went with the host above.
    for (TFileListBox *list : {MainForm->FileListBox1, MainForm->FileListBox2}) {
        list->show();
        list->ApplyFilePath(tmp->path());
        list->SetMask(u"*.jpg"_s);
        QCOMPARE(list->Items().Count(), 2);
        QCOMPARE(list->width(), 172);
        for (int row = 0; row < 2; ++row) {
            // Makes sure that the name really is too wide for the list; with a name that fits, the
            // tooltip check would show nothing about cut names.
            QVERIFY(list->fontMetrics().horizontalAdvance(names[row]) > list->viewport()->width());
            const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
            // The help event is sent directly to the viewport, which spares the hover delay. It
            // needs the point both in viewport and in screen coordinates.
            QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(list->viewport(), &help);
            QTRY_COMPARE(QToolTip::text(), names[row]);
            // Clears the tip so that the next row or list has to bring up its own.
            QToolTip::hideText();
        }
    }
}

// Names that are no UTF-8: the entries the program reads keep their bytes, the list shows each such
// byte as a replacement character, and the mask of a chosen file's extension lists exactly the
// files with that extension's bytes.
void TestFileList::namesNotUtf8()
{
#ifdef Q_OS_WIN
    QSKIP("names are UTF-16 on Windows: there are no bytes to decode");
#else
    const QByteArray base = QFile::encodeName(tmp->path());
    const QList<QByteArray> names{"caf\xe9.jpg", "caf\xe9.j\xe9g", "b.j\xe8g", "plain.jpg"};
    for (const QByteArray &name : names) {
        const int fd = ::open((base + '/' + name).constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    // QTemporaryDir would look for them under other names.
    const auto remove = qScopeGuard([&] {
        for (const QByteArray &name : names)
            ::unlink((base + '/' + name).constData());
    });
    showList(false);
    list->ApplyFilePath(tmp->path());
    list->SetMask(u"*.*"_s);
    QStringList items = list->Items().toList();
    items.sort();
    QStringList expected;
    for (const QByteArray &name : names)
        expected.append(fromSystemName(name));
    expected.sort();
    QCOMPARE(items, expected);
    QStringList shown, tips;
    for (int row = 0; row < list->Items().Count(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        shown.append(index.data(Qt::DisplayRole).toString());
        tips.append(index.data(Qt::ToolTipRole).toString());
    }
    shown.sort();
    QCOMPARE(shown,
             (QStringList{u"b.j\uFFFDg"_s, u"caf\uFFFD.jpg"_s, u"caf\uFFFD.j\uFFFDg"_s, u"plain.jpg"_s}));
    tips.sort();
    QCOMPARE(tips, shown);

    list->SetMask(u"*"_s + ExtractFileExt(fromSystemName("caf\xe9.j\xe9g")));
    QCOMPARE(list->Items().toList(), QStringList{fromSystemName("caf\xe9.j\xe9g")});
    QCOMPARE(toSystemName(list->Directory() + u'/' + list->Items()[0]), base + "/caf\xe9.j\xe9g");
#endif
}

// A reading not done at once goes on off the window's thread: meanwhile the window is served
// (a timer runs) and takes no input, as during a run; the list keeps its entries until the
// reading is done and holds the new ones when the call returns, and an error of the reading
// reaches the caller. Where no thread can be started, the same reading is done in the call.
void TestFileList::readsOffTheWindowsThread_data()
{
    QTest::addColumn<bool>("threads");
    QTest::addColumn<bool>("missing");
    QTest::addRow("on a thread") << true << false;
    QTest::addRow("on a thread, folder missing") << true << true;
    QTest::addRow("no thread to be had") << false << false;
    QTest::addRow("no thread to be had, folder missing") << false << true;
}

void TestFileList::readsOffTheWindowsThread()
{
    QFETCH(bool, threads);
    QFETCH(bool, missing);
    make({u"first/"_s, u"first/x.txt"_s, u"second/"_s, u"second/a.txt"_s, u"second/b.txt"_s});
    auto *edit = new QLineEdit(host.get());
    edit->setGeometry(0, 0, 100, 20);
    list->setGeometry(0, 20, 240, 300);
    showList(false);
    list->ApplyFilePath(path(u"first"_s));
    QCOMPARE(list->Items().toList(), QStringList{u"x.txt"_s});

    // The reading waits until the window has been served once.
    QSemaphore served;
    const Workers::WorkHook oldHook = Workers::setServedWorkHook([&served] { served.acquire(); });
    Workers::setRefused(!threads);
    const auto restore = qScopeGuard([&oldHook] {
        Workers::setRefused(false);
        Workers::setServedWorkHook(oldHook);
    });
    const int refused = Workers::refusedStarts();
    bool ranDuring = false, busyDuring = false;
    QStringList shownDuring;
    int droppedDuring = 0;
    QTimer duringReading; // fires only where the window is served
    duringReading.setSingleShot(true);
    connect(&duringReading, &QTimer::timeout, this, [&] {
        ranDuring = true;
        busyDuring = LongRun::running();
        shownDuring = list->Items().toList();
        const int before = LongRun::discardedInput();
        QTest::keyClicks(edit, u"zz"_s);
        droppedDuring = LongRun::discardedInput() - before;
        served.release();
    });
    duringReading.start(0);
    bool raised = false;
    try {
        list->ApplyFilePath(path(missing ? u"gone"_s : u"second"_s));
    } catch (const EInOutError &) {
        raised = true;
    }
    const bool ranBefore = ranDuring;
    QCOMPARE(raised, missing);
    QCOMPARE(list->Items().toList(),
             (missing ? QStringList{u"x.txt"_s} : QStringList{u"a.txt"_s, u"b.txt"_s}));
    QVERIFY(!LongRun::running());
    if (threads) {
        QVERIFY(ranBefore);
        QVERIFY(busyDuring);
        QCOMPARE(shownDuring, QStringList{u"x.txt"_s});
        QVERIFY(droppedDuring > 0);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(Workers::refusedStarts(), refused);
    } else {
        QVERIFY(!ranBefore);
        QVERIFY(Workers::refusedStarts() > refused);
    }
}

QTEST_MAIN(TestFileList)
#include "tst_filelist.moc"
