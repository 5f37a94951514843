// The main window at work: start state, Select File and Apply, the check-box pairs, the two input
// fields, expel and the help overlay, driven through the real widgets on real folders.
#include "Unit1.h"
#include "Unit2.h"
#include "testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
// Without the window functions: the component library has a MessageBeep of its own.
#define NOUSER
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

class TestMainWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<AppUnderTest> app;
    std::unique_ptr<ScriptedOpenDialog> openDialog;
    std::unique_ptr<ScriptedMessages> boxes;
    std::unique_ptr<BeepCounter> beeps;
    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString &name) const { return dir->filePath(name); }
    void makeFiles(const QStringList &names)
    {
        for (const QString &n : names)
            QVERIFY(writeFile(path(n), n.toUtf8()));
    }
    void selectFile(const QString &file)
    {
        openDialog->answer(file);
        QTest::mouseClick(MainForm->Button1, Qt::LeftButton);
    }
    QStringList sourceItems() const { return MainForm->FileListBox1->Items().toList(); }
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }
    static bool saveOptionsEnabled()
    {
        return MainForm->GroupBox2->Enabled() && MainForm->Save_ren->Enabled() &&
               MainForm->Save_new_F->Enabled() && MainForm->Button2->Enabled() && MainForm->Label2->Visible();
    }
    static bool saveOptionsDisabled()
    {
        return !MainForm->GroupBox2->Enabled() && !MainForm->Save_ren->Enabled() &&
               !MainForm->Save_new_F->Enabled() && !MainForm->Button2->Enabled() &&
               !MainForm->Button3->Enabled() && !MainForm->Label2->Visible();
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QDir::setCurrent(dir->path());
        app = std::make_unique<AppUnderTest>();
        openDialog = std::make_unique<ScriptedOpenDialog>();
        boxes = std::make_unique<ScriptedMessages>();
        beeps = std::make_unique<BeepCounter>();
        QVERIFY(app->showMain());
    }
    void cleanup()
    {
        app.reset();
        openDialog.reset();
        boxes.reset();
        beeps.reset();
        QDir::setCurrent(QDir::tempPath());
        dir.reset();
    }

    void startState();
    void selectFileFillsTheSourceList();
    void cancelledSelectFile();
    void selectFileWithoutExtensionListsEverything();
    void placeholderIsTheAliasOfARun();
    void checkBoxCascade_data();
    void checkBoxCascade();
    void selectFileLeavesCopyModeKeepsFilter();
    void extensionFilterBringsExpelledBack();
    void expel();
    void pathLineFromListClicks();
    void nameField();
    void initIndexKeys_data();
    void initIndexKeys();
    void initIndexPasteIsUnfiltered();
    void initIndexExit_data();
    void initIndexExit();
    void applyByAcceleratorReadsFieldAsIs();
    void letterAlonePressesButton();
    void helpOverlayMouse();
    void helpOverlayKeys();
    void renameEndToEnd();
    void copyIntoSourceFolderEndToEnd();
    void selectFileReadsTheFolderOnce();
};

void TestMainWindow::startState()
{
    QVERIFY(saveOptionsDisabled());
    QVERIFY(!MainForm->Label4->Visible());
    QVERIFY(!MainForm->FileListBox2->Visible());
    QVERIFY(MainForm->Save_ren->Checked());
    QVERIFY(!MainForm->Save_new_F->Checked());
    QVERIFY(MainForm->Select1->Checked());
    QVERIFY(!CopyMode);
    QCOMPARE(MainForm->FileListBox1->Items().Count(), 0);
    QCOMPARE(MainForm->Label1->Caption(), QStringLiteral("Files:"));
    // The first showing puts the focus on the name field with its placeholder selected.
    QCOMPARE(QApplication::focusWidget(), MainForm->Edit1);
    QCOMPARE(MainForm->Edit1->selectedText(), QStringLiteral("Type New Name"));
    QCOMPARE(MainForm->OpenDialog1->Filter(), QStringLiteral("*.*"));
}

void TestMainWindow::selectFileFillsTheSourceList()
{
    makeFiles({"b.JPG", "a.jpg", "c.txt", ".hidden.jpg"});
#ifdef Q_OS_WIN
    // Hidden is an attribute here.
    QVERIFY(SetFileAttributesW(QDir::toNativeSeparators(path(".hidden.jpg")).toStdWString().c_str(),
                               FILE_ATTRIBUTE_HIDDEN));
#endif
    QDir(dir->path()).mkdir(QStringLiteral("sub.jpg"));
    selectFile(path("a.jpg"));
    QCOMPARE(SelectedFile, path("a.jpg"));
    QCOMPARE(SourceDir, dir->path());
    QCOMPARE(DestDir, dir->path());
    QCOMPARE(SelectedExt, QStringLiteral(".jpg"));
    QCOMPARE(MainForm->Edit2->Text(), QStringLiteral("Source  ") + dir->path());
    QCOMPARE(sourceItems(), QStringList({"a.jpg", "b.JPG"}));
    QCOMPARE(MainForm->Label1->Caption(), QStringLiteral("Files: 2    Ext:  *.jpg"));
    QVERIFY(saveOptionsEnabled());
    QVERIFY(!MainForm->Button3->Enabled()); // rename mode
    QCOMPARE(MainForm->Label2->Caption(), QStringLiteral("You are about to rename Files"));
    QCOMPARE(QApplication::focusWidget(), MainForm->Edit1);
    QCOMPARE(MainForm->Edit1->selectedText(), MainForm->Edit1->Text());

    // The next showing starts from the last chosen file.
    selectFile(QString());
    QCOMPARE(openDialog->startedFrom().last(), path("a.jpg"));
    // Choosing an upper-case extension shows the mask in its own case and lists the rest too.
    selectFile(path("b.JPG"));
    QCOMPARE(MainForm->Label1->Caption(), QStringLiteral("Files: 2    Ext:  *.JPG"));
}

void TestMainWindow::cancelledSelectFile()
{
    selectFile(QString());
    QCOMPARE(MainForm->Label1->Caption(), QStringLiteral("Files: 0    Ext:  ."));
    QVERIFY(SelectedFile.isEmpty());
    QVERIFY(saveOptionsDisabled());

    // A later cancel re-reads the list without touching the enabled state.
    makeFiles({"a.txt", "b.txt"});
    selectFile(path("a.txt"));
    QVERIFY(writeFile(path("c.txt")));
    selectFile(QString());
    QCOMPARE(sourceItems(), QStringList({"a.txt", "b.txt", "c.txt"}));
    QCOMPARE(MainForm->Label1->Caption(), QStringLiteral("Files: 3    Ext:  *.txt"));
    QVERIFY(saveOptionsEnabled());
    QCOMPARE(SelectedFile, path("a.txt"));
}

void TestMainWindow::selectFileWithoutExtensionListsEverything()
{
    makeFiles({"README", "a.txt"});
    selectFile(path("README"));
    QCOMPARE(SelectedExt, QString());
    QCOMPARE(MainForm->Label1->Caption(), QStringLiteral("Files: 2    Ext:  *"));
}

void TestMainWindow::placeholderIsTheAliasOfARun()
{
    makeFiles({"a.txt"});
    selectFile(path("a.txt"));
    QVERIFY(MainForm->Button2->Enabled());
    click(MainForm->Button2);
    QCOMPARE(namesIn(dir->path()), QStringList({"Type New Name001.txt"}));
    QCOMPARE(sourceItems(), QStringList({"Type New Name001.txt"}));

    // With an empty name field a successful Select File leaves Apply disabled.
    MainForm->Edit1->SetText(QString());
    selectFile(path("Type New Name001.txt"));
    QVERIFY(!MainForm->Button2->Enabled());
}

void TestMainWindow::checkBoxCascade_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<bool>("startInSecond"); // Select_all / copy mode before the click
    QTest::addColumn<bool>("endInSecond");
    QTest::newRow("Select_all, Select1 checked") << "Select_all" << false << true;
    QTest::newRow("Select_all, Select_all checked") << "Select_all" << true << false;
    QTest::newRow("Select1, Select1 checked") << "Select1" << false << true;
    QTest::newRow("Select1, Select_all checked") << "Select1" << true << false;
    QTest::newRow("Save_new_F, rename mode") << "Save_new_F" << false << true;
    QTest::newRow("Save_ren, rename mode") << "Save_ren" << false << true;
    QTest::newRow("Save_ren, copy mode") << "Save_ren" << true << false;
    QTest::newRow("Save_new_F, copy mode") << "Save_new_F" << true << false;
}

void TestMainWindow::checkBoxCascade()
{
    QFETCH(QString, clicked);
    QFETCH(bool, startInSecond);
    QFETCH(bool, endInSecond);
    makeFiles({"a.txt", "b.txt", "c.dat"});
    selectFile(path("a.txt"));
    const bool savePair = clicked.startsWith(QLatin1String("Save"));
    TCheckBox *first = savePair ? MainForm->Save_ren : MainForm->Select1;
    TCheckBox *second = savePair ? MainForm->Save_new_F : MainForm->Select_all;
    if (startInSecond)
        click(second);
    QCOMPARE(second->Checked(), startInSecond);

    // Count the pair's handler runs and the reads of the list it refreshes.
    int runs = 0;
    for (TCheckBox *box : {first, second}) {
        TNotifyEvent bound = box->OnClick;
        box->OnClick = [&runs, bound](QObject *s) {
            ++runs;
            bound(s);
        };
    }
    TFileListBox *refreshed = savePair ? MainForm->FileListBox2 : MainForm->FileListBox1;
    int reads = 0;
    connect(refreshed->model(), &QAbstractItemModel::modelReset, this, [&reads] { ++reads; });

    click(MainForm->findChild<TCheckBox *>(clicked));
    QCOMPARE(runs, 2);
    QVERIFY2(reads >= 2, qPrintable(QString::number(reads))); // each run re-reads the list
    QCOMPARE(first->Checked(), !endInSecond);
    QCOMPARE(second->Checked(), endInSecond);
    if (savePair) {
        QCOMPARE(CopyMode, endInSecond);
        QCOMPARE(MainForm->Button3->Enabled(), endInSecond);
        QCOMPARE(MainForm->Label4->Visible(), endInSecond);
        QCOMPARE(MainForm->FileListBox2->Visible(), endInSecond);
        QCOMPARE(MainForm->Edit2->Text(), endInSecond ? QStringLiteral("Destination  ") + DestDir
                                                      : QStringLiteral("Source:  ") + SourceDir);
        if (endInSecond) // the destination list shows every file of the destination
            QCOMPARE(MainForm->FileListBox2->Items().Count(), 3);
    } else {
        QCOMPARE(MainForm->FileListBox1->Mask(),
                 endInSecond ? QStringLiteral("*.*") : QStringLiteral("*.txt"));
        QCOMPARE(MainForm->FileListBox1->Items().Count(), endInSecond ? 3 : 2);
        QVERIFY(saveOptionsEnabled()); // the filter never switches the save options
    }
}

void TestMainWindow::selectFileLeavesCopyModeKeepsFilter()
{
    makeFiles({"a.txt", "b.txt"});
    QDir(dir->path()).mkdir(QStringLiteral("other"));
    QVERIFY(writeFile(path("other/x.txt")));
    selectFile(path("a.txt"));
    click(MainForm->Select_all);
    click(MainForm->Save_new_F);
    QVERIFY(CopyMode);
    QCOMPARE(MainForm->Edit2->Text(), QStringLiteral("Destination  ") + dir->path());

    selectFile(path("other/x.txt"));
    QVERIFY(!CopyMode);
    QVERIFY(MainForm->Save_ren->Checked());
    QVERIFY(!MainForm->Save_new_F->Checked());
    QVERIFY(!MainForm->Button3->Enabled());
    QVERIFY(!MainForm->FileListBox2->Visible());
    QVERIFY(!MainForm->Label4->Visible());
    QCOMPARE(DestDir, path("other"));
    QVERIFY(MainForm->Select_all->Checked());
    QCOMPARE(MainForm->Edit2->Text(), QStringLiteral("Source  ") + path("other"));
}

void TestMainWindow::extensionFilterBringsExpelledBack()
{
    makeFiles({"a.txt", "b.txt"});
    selectFile(path("a.txt"));
    QTest::mouseClick(
        MainForm->FileListBox1->viewport(), Qt::LeftButton, {},
        MainForm->FileListBox1->visualRect(MainForm->FileListBox1->model()->index(0, 0)).center());
    click(MainForm->BitBtn2);
    QCOMPARE(sourceItems(), QStringList({"b.txt"}));
    click(MainForm->Select_all);
    QCOMPARE(sourceItems(), QStringList({"a.txt", "b.txt"}));
}

void TestMainWindow::expel()
{
    makeFiles({"a.txt", "b.txt", "c.txt"});
    selectFile(path("a.txt"));
    TFileListBox *list = MainForm->FileListBox1;
    auto rowCentre = [list](int row) { return list->visualRect(list->model()->index(row, 0)).center(); };

    // Nothing selected: nothing removed, the status line written again.
    MainForm->Label1->SetCaption(QStringLiteral("stale"));
    click(MainForm->BitBtn2);
    QCOMPARE(sourceItems().size(), 3);
    QCOMPARE(MainForm->Label1->Caption(), QStringLiteral("Files: 3    Ext:  *.txt"));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(2));
    click(MainForm->BitBtn2);
    QCOMPARE(sourceItems(), QStringList({"b.txt"}));
    QCOMPARE(MainForm->Label1->Caption(), QStringLiteral("Files: 1    Ext:  *.txt"));
    QVERIFY(saveOptionsEnabled());
    QCOMPARE(namesIn(dir->path()), QStringList({"a.txt", "b.txt", "c.txt"})); // no file touched

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(0));
    click(MainForm->BitBtn2);
    QCOMPARE(MainForm->Label1->Caption(), QStringLiteral("Files: 0    Ext:  *.txt"));
    QVERIFY(saveOptionsDisabled());

    // Same folder and extension again: the emptiness test sees the old listing, the save options
    // stay off although the final re-read lists the files; typing a name enables them.
    selectFile(path("b.txt"));
    QCOMPARE(sourceItems().size(), 3);
    QVERIFY(saveOptionsDisabled());
    QTest::keyClick(MainForm->Edit1, Qt::Key_X);
    QVERIFY(saveOptionsEnabled());
}

void TestMainWindow::pathLineFromListClicks()
{
    makeFiles({"a.txt", "b.txt"});
    selectFile(path("a.txt"));
    click(MainForm->Save_new_F);
    click(MainForm->Save_ren); // back to rename mode: "Source:  "
    QCOMPARE(MainForm->Edit2->Text(), QStringLiteral("Source:  ") + SourceDir);
    TFileListBox *list = MainForm->FileListBox1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(1, 0)).center());
    QCOMPARE(MainForm->Edit2->Text(), QStringLiteral("Source  ") + SourceDir);

    click(MainForm->Save_new_F);
    TFileListBox *dest = MainForm->FileListBox2;
    QTest::mouseClick(dest->viewport(), Qt::LeftButton, {},
                      dest->visualRect(dest->model()->index(0, 0)).center());
    QCOMPARE(MainForm->Edit2->Text(), QStringLiteral("Destination  ") + DestDir);
}

void TestMainWindow::nameField()
{
    TEdit *edit = MainForm->Edit1;
    // With the source list empty typing keeps Apply disabled.
    QTest::keyClicks(edit, QStringLiteral("abc"));
    QVERIFY(!MainForm->Button2->Enabled());

    makeFiles({"a.txt"});
    edit->SetText(QStringLiteral("Type New Name"));
    selectFile(path("a.txt"));
    // Entering by keyboard selects the placeholder; typing replaces it and Apply stays enabled.
    QTest::keyClick(MainForm, Qt::Key_Tab, Qt::ShiftModifier); // to the last control
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(edit->selectedText(), QStringLiteral("Type New Name"));
    int disabledWhileTyping = 0;
    edit->OnChange = [&](QObject *s) {
        MainForm->Edit1Change(s);
        if (!MainForm->Button2->Enabled())
            ++disabledWhileTyping;
    };
    QTest::keyClicks(edit, QStringLiteral("Trip"));
    QCOMPARE(edit->Text(), QStringLiteral("Trip"));
    QCOMPARE(disabledWhileTyping, 0);

    // Deleting the last character disables, one character enables again.
    edit->SetText(QStringLiteral("T"));
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QVERIFY(saveOptionsDisabled());
    QTest::keyClick(edit, Qt::Key_T);
    QVERIFY(saveOptionsEnabled());

    // A click clears exactly the placeholder, nothing else.
    const QStringList untouched = {"Type New Name ", "type new name"};
    for (const QString &text : untouched) {
        edit->SetText(text);
        QTest::mouseClick(edit, Qt::LeftButton);
        QCOMPARE(edit->Text(), text);
    }
    edit->SetText(QStringLiteral("Type New Name"));
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(edit->Text(), QString());
    QVERIFY(!MainForm->Button2->Enabled());
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(edit->Text(), QString());
}

void TestMainWindow::initIndexKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text"); // typed text of the key event
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("beeps");
    QTest::newRow("digit") << int(Qt::Key_5) << 0 << "5"
                           << "125" << 0;
    QTest::newRow("letter") << int(Qt::Key_A) << 0 << "a"
                            << "12" << 1;
    QTest::newRow("minus") << int(Qt::Key_Minus) << 0 << "-"
                           << "12" << 1;
    QTest::newRow("plus") << int(Qt::Key_Plus) << 0 << "+"
                          << "12" << 1;
    QTest::newRow("blank") << int(Qt::Key_Space) << 0 << " "
                           << "12" << 1;
    QTest::newRow("full stop") << int(Qt::Key_Period) << 0 << "."
                               << "12" << 1;
    QTest::newRow("enter") << int(Qt::Key_Return) << 0 << "\r"
                           << "12" << 1;
    QTest::newRow("ctrl+v") << int(Qt::Key_V) << int(Qt::ControlModifier) << "\x16"
                            << "12" << 1;
    QTest::newRow("e acute") << int(Qt::Key_Eacute) << 0 << "\u00e9"
                             << "12" << 1;
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << "\b"
                               << "1" << 0;
    QTest::newRow("left") << int(Qt::Key_Left) << 0 << ""
                          << "12" << 0;
    QTest::newRow("delete") << int(Qt::Key_Delete) << 0 << ""
                            << "12" << 0;
}

void TestMainWindow::initIndexKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, after);
    QFETCH(int, beeps);
    QApplication::clipboard()->setText(QStringLiteral("9"));
    TEdit *field = MainForm->InitIndex;
    field->SetText(QStringLiteral("12"));
    field->setFocus(Qt::TabFocusReason);
    QCOMPARE(field->selectedText(), QString()); // entering does not select
    field->setCursorPosition(2);
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(field, &press);
    QCOMPARE(field->Text(), after);
    QCOMPARE(this->beeps->count(), beeps);
}

void TestMainWindow::initIndexPasteIsUnfiltered()
{
    TEdit *field = MainForm->InitIndex;
    field->SetText(QString());
    field->setFocus(Qt::TabFocusReason);
    QApplication::clipboard()->setText(QStringLiteral("-5"));
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(field->Text(), QStringLiteral("-5"));
    QCOMPARE(beeps->count(), 0);
    // A fourth digit into a full field is passed by the filter and refused by the length limit.
    field->SetText(QStringLiteral("123"));
    field->setCursorPosition(3);
    QTest::keyClick(field, Qt::Key_4);
    QCOMPARE(field->Text(), QStringLiteral("123"));
    QCOMPARE(beeps->count(), 0);
}

void TestMainWindow::initIndexExit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::newRow("0") << "0"
                       << "001";
    QTest::newRow("00") << "00"
                        << "001";
    QTest::newRow("000") << "000"
                         << "001";
    QTest::newRow("empty") << ""
                           << "001";
    QTest::newRow("7") << "7"
                       << "7";
    QTest::newRow("100") << "100"
                         << "100";
    QTest::newRow("-5 pasted") << "-5"
                               << "-5";
    QTest::newRow("x1 pasted") << "x1"
                               << "001";
}

void TestMainWindow::initIndexExit()
{
    QFETCH(QString, typed);
    QFETCH(QString, after);
    TEdit *field = MainForm->InitIndex;
    field->setFocus(Qt::TabFocusReason);
    field->SetText(typed);
    QTest::keyClick(field, Qt::Key_Tab); // to the next control of the window
    QVERIFY(!field->hasFocus());
    QCOMPARE(field->Text(), after);
}

void TestMainWindow::applyByAcceleratorReadsFieldAsIs()
{
    makeFiles({"a.txt", "b.txt"});
    selectFile(path("a.txt"));
    MainForm->Edit1->SetText(QStringLiteral("n"));
    TEdit *field = MainForm->InitIndex;
    field->setFocus(Qt::TabFocusReason);
    field->SetText(QString());
    QTest::keyClick(field, Qt::Key_A, Qt::AltModifier);
    QVERIFY(field->hasFocus()); // the accelerator does not move the focus
    QCOMPARE(boxes->asked().size(), 1);
    QCOMPARE(boxes->asked().first().text, QStringLiteral("'' is not a valid integer value."));
    QCOMPARE(field->Text(), QString());
    QCOMPARE(namesIn(dir->path()), QStringList({"a.txt", "b.txt"}));

    field->SetText(QStringLiteral("0"));
    QTest::keyClick(field, Qt::Key_A, Qt::AltModifier);
    QCOMPARE(namesIn(dir->path()), QStringList({"n000.txt", "n001.txt"}));
    QCOMPARE(field->Text(), QStringLiteral("001"));
}

void TestMainWindow::letterAlonePressesButton()
{
    MainForm->Select1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(MainForm->Select1, Qt::Key_S);
    QCOMPARE(openDialog->startedFrom().size(), 1); // "&Select File" pressed
    // In a text field the letter is typed instead.
    MainForm->Edit1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(MainForm->Edit1, Qt::Key_S);
    QCOMPARE(openDialog->startedFrom().size(), 1);
}

void TestMainWindow::helpOverlayMouse()
{
    TBitBtn *help = MainForm->BitBtn1;
    const QPoint inside(10, 10);
    const QPoint outside(-50, 10);
    QVERIFY(!MainForm->Memo1->Visible());
    QTest::mousePress(help, Qt::LeftButton, {}, inside);
    QVERIFY(MainForm->Memo1->Visible());
    QCOMPARE(help->currentFace(), 2);                       // the pressed face
    QTest::mouseRelease(help, Qt::LeftButton, {}, outside); // captured: the release still counts
    QVERIFY(!MainForm->Memo1->Visible());
    QVERIFY(!MainForm->FileListBox2->Visible()); // rename mode
    QVERIFY(help->hasFocus());

    // Right and middle buttons are not captured: a release away from the button leaves the help.
    for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(help, b, {}, inside);
        QVERIFY(MainForm->Memo1->Visible());
        QTest::mouseRelease(help, b, {}, outside);
        QVERIFY(MainForm->Memo1->Visible());
        QTest::mouseRelease(help, Qt::LeftButton, {}, inside);
        QVERIFY(!MainForm->Memo1->Visible());
    }

    // In copy mode the destination list gives way to the help and comes back.
    makeFiles({"a.txt"});
    selectFile(path("a.txt"));
    click(MainForm->Save_new_F);
    QTest::mousePress(help, Qt::LeftButton, {}, inside);
    QVERIFY(MainForm->Memo1->Visible());
    QVERIFY(!MainForm->FileListBox2->Visible());
    QVERIFY(MainForm->Label4->Visible());
    QTest::mouseRelease(help, Qt::LeftButton, {}, inside);
    QVERIFY(!MainForm->Memo1->Visible());
    QVERIFY(MainForm->FileListBox2->Visible());
}

void TestMainWindow::helpOverlayKeys()
{
    TBitBtn *help = MainForm->BitBtn1;
    help->setFocus(Qt::TabFocusReason);
    for (Qt::Key k : {Qt::Key_Space, Qt::Key_Q, Qt::Key_7, Qt::Key_Escape}) {
        QTest::keyPress(help, k);
        QVERIFY(MainForm->Memo1->Visible());
        // Held: the system repeats the key as release and press pairs marked as repeats.
        for (int repeat = 0; repeat < 3; ++repeat) {
            QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(help, &release);
            QVERIFY(MainForm->Memo1->Visible());
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(help, &press);
            QVERIFY(MainForm->Memo1->Visible());
        }
        QTest::keyRelease(help, k);
        QVERIFY(!MainForm->Memo1->Visible());
    }
    QTest::keyClick(help, Qt::Key_Tab);
    QVERIFY(!MainForm->Memo1->Visible());
    QVERIFY(!help->hasFocus());
}

void TestMainWindow::renameEndToEnd()
{
    makeFiles({"p2.jpg", "p1.jpg", "p10.jpg", "keep.txt"});
    selectFile(path("p1.jpg"));
    QCOMPARE(sourceItems(), QStringList({"p1.jpg", "p10.jpg", "p2.jpg"}));
    QTest::keyClicks(MainForm->Edit1, QStringLiteral("Trip")); // replaces the selected placeholder
    QCOMPARE(MainForm->Edit1->Text(), QStringLiteral("Trip"));
    click(MainForm->Button2);
    QCOMPARE(boxes->asked().size(), 0);
    QCOMPARE(readFile(path("Trip001.jpg")), QByteArray("p1.jpg"));
    QCOMPARE(readFile(path("Trip002.jpg")), QByteArray("p10.jpg"));
    QCOMPARE(readFile(path("Trip003.jpg")), QByteArray("p2.jpg"));
    QVERIFY(QFile::exists(path("keep.txt")));
    QCOMPARE(sourceItems(), QStringList({"Trip001.jpg", "Trip002.jpg", "Trip003.jpg"}));
    QCOMPARE(MainForm->Label2->Caption(), QStringLiteral("Action completed"));
    QCOMPARE(MainForm->InitIndex->Text(), QStringLiteral("001"));
    QVERIFY(saveOptionsEnabled()); // Apply does not re-evaluate the save options
}

void TestMainWindow::copyIntoSourceFolderEndToEnd()
{
    makeFiles({"a.txt", "b.txt"});
    selectFile(path("a.txt"));
    QTest::keyClicks(MainForm->Edit1, QStringLiteral("c"));
    click(MainForm->Save_new_F);
    click(MainForm->Button2);
    QCOMPARE(boxes->asked().size(), 0);
    QCOMPARE(namesIn(dir->path()), QStringList({"a.txt", "b.txt", "c001.txt", "c002.txt"}));
    QCOMPARE(readFile(path("c002.txt")), QByteArray("b.txt"));
    QCOMPARE(MainForm->FileListBox2->Items().toList(),
             QStringList({"a.txt", "b.txt", "c001.txt", "c002.txt"}));
    QCOMPARE(sourceItems(), QStringList({"a.txt", "b.txt", "c001.txt", "c002.txt"}));
    QCOMPARE(MainForm->Label2->Caption(), QStringLiteral("Action completed"));
}

// Select File reads the folder from the disk at most once, and not at all when nothing changed
// on the disk since the list's last reading; what the list shows is always what a reading gives.
void TestMainWindow::selectFileReadsTheFolderOnce()
{
    const QByteArray fs = QStorageInfo(dir->path()).fileSystemType();
    if (!QList<QByteArray>{"ext2", "ext3", "ext4", "tmpfs", "xfs", "btrfs"}.contains(fs))
        QSKIP("the temporary folder's file system is always read anew");
    // The folder's times tell of a change only once they are older than the clock's tick.
    const auto settled = [](const QString &folder) {
        const QFileInfo info(folder);
        const QDateTime last = std::max(info.lastModified(), info.metadataChangeTime());
        return last.msecsTo(QDateTime::currentDateTime()) > 200;
    };
    makeFiles({"a.jpg", "b.jpg", "c.png"});
    QTRY_VERIFY(settled(dir->path()));
    const int before = TFileListBox::folderReads();

    selectFile(path("a.jpg"));
    QCOMPARE(sourceItems(), (QStringList{"a.jpg", "b.jpg"}));
    QCOMPARE(TFileListBox::folderReads(), before + 1);

    // The same folder, unchanged: the entries read stand, expelled ones come back.
    MainForm->FileListBox1->setCurrentIndex(MainForm->FileListBox1->model()->index(0, 0));
    click(MainForm->BitBtn2);
    QCOMPARE(sourceItems(), QStringList{"b.jpg"});
    selectFile(path("b.jpg"));
    QCOMPARE(sourceItems(), (QStringList{"a.jpg", "b.jpg"}));
    QVERIFY(!MainForm->FileListBox1->selectionModel()->hasSelection());
    selectFile(path("c.png"));
    QCOMPARE(sourceItems(), QStringList{"c.png"});
    // As after a reading, no entry stays selected.
    MainForm->FileListBox1->setCurrentIndex(MainForm->FileListBox1->model()->index(0, 0));
    QVERIFY(MainForm->FileListBox1->selectionModel()->hasSelection());
    selectFile(path("c.png"));
    QVERIFY(!MainForm->FileListBox1->selectionModel()->hasSelection());
    QCOMPARE(TFileListBox::folderReads(), before + 1);

    // A file made meanwhile: the folder is read again, once.
    makeFiles({"d.png"});
    selectFile(path("c.png"));
    QCOMPARE(sourceItems(), (QStringList{"c.png", "d.png"}));
    QCOMPARE(TFileListBox::folderReads(), before + 2);

    // Another folder and another extension: one reading for both changes.
    QVERIFY(QDir(dir->path()).mkdir("sub"));
    QVERIFY(writeFile(path("sub/x.png")));
    QVERIFY(writeFile(path("sub/y.jpg")));
    QTRY_VERIFY(settled(path("sub")));
    const int beforeSub = TFileListBox::folderReads();
    selectFile(path("sub/y.jpg"));
    QCOMPARE(sourceItems(), QStringList{"y.jpg"});
    QCOMPARE(TFileListBox::folderReads(), beforeSub + 1);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
