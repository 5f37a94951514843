// The file list control: what a folder listing holds, when the list reads its folder again, the
// user's selection and OnClick, expelling entries, and unreadable folders. (Which names a mask
// chooses and their order: tst_filenames.)
#include "Unit1.h"
#include "filectrl.h"
#include "sysutils.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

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

using Rows = QList<int>;

class TestFileList : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<QWidget> host;
    TFileListBox *list = nullptr;
    int clicks = 0;

    QString path(const QString &name) const { return tmp->filePath(name); }
    // Files of the given names (a name ending in "/" is a folder) in the temporary folder.
    void make(const QStringList &names)
    {
        for (const QString &n : names) {
            if (n.endsWith(u'/'))
                QVERIFY(QDir().mkpath(path(n)));
            else
                QVERIFY(writeFile(path(n)));
        }
    }
    void showList(bool multiSelect)
    {
        list->SetMultiSelect(multiSelect);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }
    Rows selectedRows() const
    {
        Rows rows;
        for (int i = 0; i < list->Items().Count(); ++i)
            if (list->Selected(i))
                rows.append(i);
        return rows;
    }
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
        list->OnClick = [this](QObject *sender) {
            QCOMPARE(sender, list);
            ++clicks;
        };
    }
    void cleanup()
    {
        host.reset();
        tmp.reset();
    }

    void onlyFilesAreListed();
    void unreadableFolder_data();
    void unreadableFolder();
    void readsOnlyOnChange();
    void readsSelectNothingAndFireNoClick();
    void userSelection_data();
    void userSelection();
    void deleteSelected_data();
    void deleteSelected();
    void mainWindowLists();
};

void TestFileList::onlyFilesAreListed()
{
#ifdef Q_OS_WIN
    // Hidden and system are attributes here; a leading dot is an ordinary name.
    make({"plain.txt", "ro.txt", "hidden.txt", "system.txt", "both.txt", ".dot.txt", "archive.txt",
          "folder.txt/", "Ärger.txt"});
    const auto set = [this](const char *name, DWORD attributes) {
        return SetFileAttributesW(QDir::toNativeSeparators(path(name)).toStdWString().c_str(), attributes) !=
               0;
    };
    QVERIFY(set("ro.txt", FILE_ATTRIBUTE_READONLY));
    QVERIFY(set("hidden.txt", FILE_ATTRIBUTE_HIDDEN));
    QVERIFY(set("system.txt", FILE_ATTRIBUTE_SYSTEM));
    QVERIFY(set("both.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
    QVERIFY(set("archive.txt", FILE_ATTRIBUTE_ARCHIVE));
    const auto plainAgain = qScopeGuard([&] {
        for (const char *name : {"ro.txt", "hidden.txt", "system.txt", "both.txt"})
            set(name, FILE_ATTRIBUTE_NORMAL);
    });

    list->ApplyFilePath(tmp->path());
    list->SetMask(QStringLiteral("*.txt"));
    QStringList listed = list->Items().toList();
    listed.sort();
    QCOMPARE(listed, (QStringList{".dot.txt", "archive.txt", "plain.txt", "ro.txt", "Ärger.txt"}));

    // Hidden and system files stay out whatever the mask names.
    for (const char *mask : {"hidden.txt", "system.txt", "both.txt", "*hidden*"}) {
        list->SetMask(QLatin1String(mask));
        QCOMPARE(list->Items().Count(), 0);
    }
#else
    make({"plain.txt", "ro.txt", ".hidden.txt", "folder.txt/", ".hiddenfolder/", "Ärger.txt"});
    QVERIFY(QFile::setPermissions(path("ro.txt"), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    QVERIFY(QFile::link(path("plain.txt"), path("link.txt")));
    QVERIFY(QFile::link(path("missing.txt"), path("dangling.txt")));
    QVERIFY(QFile::link(path("folder.txt"), path("dirlink.txt")));
    QCOMPARE(mkfifo(QFile::encodeName(path("pipe.txt")).constData(), 0600), 0);
    // A name that is no UTF-8 cannot be given back to the system as shown.
    const QByteArray bad = QFile::encodeName(tmp->path()) + "/bad\xff.txt";
    const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    // QTemporaryDir could not remove it by a decoded name either.
    const auto removeBad = qScopeGuard([&bad] { ::unlink(bad.constData()); });

    list->ApplyFilePath(tmp->path());
    list->SetMask(QStringLiteral("*.txt"));
    QStringList listed = list->Items().toList();
    listed.sort();
    QCOMPARE(listed, (QStringList{"link.txt", "plain.txt", "ro.txt", "Ärger.txt"}));

    // Hidden files stay out whatever the mask names.
    list->SetMask(QStringLiteral(".hidden.txt"));
    QCOMPARE(list->Items().Count(), 0);
    list->SetMask(QStringLiteral(".*"));
    QCOMPARE(list->Items().Count(), 0);
    list->SetMask(QStringLiteral("*hidden*"));
    QCOMPARE(list->Items().Count(), 0);
#endif
}

void TestFileList::unreadableFolder_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addRow("Update after the folder vanished") << "update";
    QTest::addRow("Mask after the folder vanished") << "mask";
    QTest::addRow("ApplyFilePath to a missing folder") << "missing";
    QTest::addRow("ApplyFilePath to a file") << "file";
}

void TestFileList::unreadableFolder()
{
    QFETCH(QString, operation);
    const QString folder = path(QStringLiteral("photos"));
    make({"photos/", "photos/a.jpg", "photos/b.jpg", "note.txt"});
    list->ApplyFilePath(folder);
    list->SetMask(QStringLiteral("*.jpg"));
    QCOMPARE(list->Items().Count(), 2);

    QString failing = folder;
    try {
        if (operation == QLatin1String("update")) {
            QVERIFY(QDir(folder).removeRecursively());
            list->Update();
        } else if (operation == QLatin1String("mask")) {
            QVERIFY(QDir(folder).removeRecursively());
            list->SetMask(QStringLiteral("*.*"));
        } else if (operation == QLatin1String("missing")) {
            failing = path(QStringLiteral("gone"));
            list->ApplyFilePath(failing);
        } else {
            failing = path(QStringLiteral("note.txt"));
            list->ApplyFilePath(failing);
        }
        QFAIL("no error raised");
    } catch (const EInOutError &e) {
        QVERIFY2(e.Message().contains(QDir::toNativeSeparators(failing)), qPrintable(e.Message()));
    }
    // The list is as it was: entries, folder and mask.
    QCOMPARE(list->Items().toList(), (QStringList{"a.jpg", "b.jpg"}));
    QCOMPARE(list->Directory(), folder);
    QCOMPARE(list->Mask(), QStringLiteral("*.jpg"));
}

void TestFileList::readsOnlyOnChange()
{
#ifdef Q_OS_WIN
    make({"a.txt", "sub/", "sub/x.txt", "other/", "other/y.txt", "other/z.txt"});
#else
    make({"a.txt", "sub/", "sub/x.txt", "Sub/", "Sub/y.txt", "Sub/z.txt"});
#endif
    list->ApplyFilePath(tmp->path());
    list->Update();
    QCOMPARE(list->Items().toList(), QStringList{"a.txt"});
    make({"b.txt"});

    list->ApplyFilePath(QString()); // empty: nothing at all
    QCOMPARE(list->Directory(), tmp->path());
    list->ApplyFilePath(tmp->path());     // same folder: not read
    list->SetMask(QStringLiteral("*.*")); // same mask: not read
    QCOMPARE(list->Items().toList(), QStringList{"a.txt"});
    list->Update(); // always read
    QCOMPARE(list->Items().toList(), (QStringList{"a.txt", "b.txt"}));

    make({"c.txt"});
    list->SetMask(QStringLiteral("*.TXT")); // the mask compares with case
    QCOMPARE(list->Items().toList(), (QStringList{"a.txt", "b.txt", "c.txt"}));
    QCOMPARE(list->Items().Count(), 3);
    QCOMPARE(list->Mask(), QStringLiteral("*.TXT"));

#ifdef Q_OS_WIN
    // Folder names compare without regard to case: the same folder is not read again.
    list->ApplyFilePath(path(QStringLiteral("sub")));
    QCOMPARE(list->Items().toList(), QStringList{"x.txt"});
    make({"sub/w.txt"});
    list->ApplyFilePath(path(QStringLiteral("SUB")));
    QCOMPARE(list->Items().toList(), QStringList{"x.txt"});
    list->ApplyFilePath(path(QStringLiteral("other")));
    QCOMPARE(list->Items().toList(), (QStringList{"y.txt", "z.txt"}));
    QCOMPARE(list->Directory(), path(QStringLiteral("other")));
#else
    // Folders whose names differ in case only are two folders here.
    list->ApplyFilePath(path(QStringLiteral("sub")));
    QCOMPARE(list->Items().toList(), QStringList{"x.txt"});
    list->ApplyFilePath(path(QStringLiteral("Sub")));
    QCOMPARE(list->Items().toList(), (QStringList{"y.txt", "z.txt"}));
    QCOMPARE(list->Directory(), path(QStringLiteral("Sub")));
#endif
}

void TestFileList::readsSelectNothingAndFireNoClick()
{
    make({"a.txt", "b.txt", "c.txt"});
    list->ApplyFilePath(tmp->path());
    list->Update();
    showList(true);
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
    list->SetMask(QStringLiteral("*.txt"));
    QCOMPARE(list->SelCount(), 0);

    selectTwo();
    make({"sub/", "sub/d.txt"});
    list->ApplyFilePath(path(QStringLiteral("sub")));
    QCOMPARE(list->SelCount(), 0);
    QCOMPARE(list->Items().toList(), QStringList{"d.txt"});

    // Selecting from code is no user's choice either.
    clicks = 0;
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
    list->DeleteSelected();
    QCOMPARE(clicks, 0);
}

void TestFileList::userSelection_data()
{
    QTest::addColumn<bool>("multiSelect");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<Rows>("selected");
    QTest::addColumn<int>("expectedClicks");

    // Entries: 0 a.txt, 1 b.txt, 2 c.txt, 3 d.txt, 4 e.txt.
    QTest::newRow("click") << true << QStringList{"click 2"} << Rows{2} << 1;
    QTest::newRow("click another") << true << QStringList{"click 2", "click 0"} << Rows{0} << 2;
    QTest::newRow("click the selected entry again")
        << false << QStringList{"click 2", "click 2"} << Rows{2} << 2;
    QTest::newRow("ctrl+click adds") << true << QStringList{"click 0", "ctrl 2"} << Rows{0, 2} << 2;
    QTest::newRow("ctrl+click removes") << true << QStringList{"click 0", "ctrl 2", "ctrl 0"} << Rows{2} << 3;
    QTest::newRow("shift+click range") << true << QStringList{"click 1", "shift 3"} << Rows{1, 2, 3} << 2;
    QTest::newRow("click one of several")
        << true << QStringList{"click 1", "shift 3", "click 2"} << Rows{2} << 3;
    QTest::newRow("single: ctrl+click replaces") << false << QStringList{"click 0", "ctrl 2"} << Rows{2} << 2;
    QTest::newRow("single: shift+click replaces")
        << false << QStringList{"click 0", "shift 3"} << Rows{3} << 2;
    QTest::newRow("arrow down") << false << QStringList{"click 0", "key down"} << Rows{1} << 2;
    QTest::newRow("arrow at the end changes nothing")
        << false << QStringList{"click 4", "key down"} << Rows{4} << 1;
    QTest::newRow("shift+arrow extends")
        << true << QStringList{"click 1", "key shift+down"} << Rows{1, 2} << 2;
    QTest::newRow("select all") << true << QStringList{"key ctrl+a"} << Rows{0, 1, 2, 3, 4} << 1;
    QTest::newRow("type-ahead") << false << QStringList{"type d"} << Rows{3} << 1;
    QTest::newRow("type-ahead in multi-select")
        << true << QStringList{"click 0", "ctrl 1", "type d"} << Rows{3} << 3;
}

void TestFileList::userSelection()
{
    QFETCH(bool, multiSelect);
    QFETCH(QStringList, steps);
    QFETCH(Rows, selected);
    QFETCH(int, expectedClicks);
    make({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"});
    list->ApplyFilePath(tmp->path());
    list->Update();
    showList(multiSelect);
    list->setFocus();

    for (const QString &step : steps) {
        const QStringList w = step.split(u' ');
        if (w[0] == QLatin1String("click"))
            clickRow(w[1].toInt());
        else if (w[0] == QLatin1String("ctrl"))
            clickRow(w[1].toInt(), Qt::ControlModifier);
        else if (w[0] == QLatin1String("shift"))
            clickRow(w[1].toInt(), Qt::ShiftModifier);
        else if (w[1] == QLatin1String("down"))
            QTest::keyClick(list, Qt::Key_Down);
        else if (w[1] == QLatin1String("shift+down"))
            QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
        else if (w[1] == QLatin1String("ctrl+a"))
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
    for (int i = 0; i < files; ++i)
        names.append(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')));
    make(names);
    list->ApplyFilePath(tmp->path());
    list->Update();
    showList(true);
    for (int row : select)
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
    QCOMPARE(list->SelCount(), select.size());

    list->DeleteSelected();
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
    host.reset();
    AppUnderTest app;
    ScriptedMessages messages;
    QVERIFY(app.showMain());
    TFileListBox *source = MainForm->FileListBox1;
    TFileListBox *dest = MainForm->FileListBox2;
    QCOMPARE(source->Mask(), QStringLiteral("."));
    QCOMPARE(source->Items().Count(), 0);
    QVERIFY(source->MultiSelect());
    QCOMPARE(source->Directory(), QDir::currentPath());
    QCOMPARE(dest->Mask(), QStringLiteral("*.*"));
    QVERIFY(!dest->MultiSelect());
    QCOMPARE(source->ItemHeight(), 13);
    QVERIFY(source->model()->data(source->model()->index(0, 0), Qt::DecorationRole).isNull());

    make({"a.txt", "b.txt"});
    source->ApplyFilePath(tmp->path());
    source->SetMask(QStringLiteral("*.txt"));
    QTRY_COMPARE(source->visualRect(source->model()->index(1, 0)).height(), 13);
    QCOMPARE(source->visualRect(source->model()->index(1, 0)).top(), 13);

    source->OnClick = [](QObject *) { throw EInOutError(QStringLiteral("Cannot read the folder /x: gone")); };
    const QRect r = source->visualRect(source->model()->index(1, 0));
    QTest::mouseClick(source->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QCOMPARE(messages.asked().size(), 1);
    QCOMPARE(messages.asked().first().text, QStringLiteral("Cannot read the folder /x: gone."));
    QVERIFY(source->Selected(1));
}

QTEST_MAIN(TestFileList)
#include "tst_filelist.moc"
