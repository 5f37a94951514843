// SPDX-License-Identifier: MIT
// The main window at work: start state, Select File and Apply, the check-box pairs, the two input
// fields, expel and the help overlay, driven through the real widgets on real folders.
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QUrl>

#ifdef Q_OS_WIN
// Without the window functions: the component library has a MessageBeep of its own.
#define NOUSER
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

class TestMainWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<AppUnderTest> app;
    // Holds the answer for the next file dialog and records the file each showing started from. An
    // empty answer counts as cancelling.
    std::unique_ptr<ScriptedOpenDialog> openDialog;
    // Collects the message boxes the application raises in asked(), so a test can check both that
    // none came up and what the text of one was.
    std::unique_ptr<ScriptedMessages> boxes;
    std::unique_ptr<BeepCounter> beeps;
    // The folder for one test's files. It is also the process's current directory while the test
    // runs, which is why cleanup has to move away before dropping it.
    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString &name) const { return dir->filePath(name); }
    // Writes each file with its own name as content, so that after a rename or copy the content
    // still tells which file it was: Trip002.jpg holding "p10.jpg" proves where it came from. The
    // return type has to stay void, because QVERIFY leaves the function with a bare return.
    void makeFiles(const QStringList &names)
    {
        for (const QString &n : names)
            QVERIFY(writeFile(path(n), n.toUtf8()));
    }
    // Goes through the real button rather than calling a handler. The answer has to be set before
    // the click, since the dialog is shown and answered while the click is being handled.
    void selectFile(const QString &file)
    {
        openDialog->answer(file);
        QTest::mouseClick(MainForm->Button1, Qt::LeftButton);
    }
    QStringList sourceItems() const { return MainForm->FileListBox1->Items().toList(); }
    // Clicks six pixels from the left edge at half height, for a 25 pixel high button at (6, 12).
    // A check box need not react over its whole width, so a click at its centre could miss; near
    // the left edge it meets the box itself.
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }
    // Button3 is left out because it follows the mode, not the list: it is off in rename mode and
    // on in copy mode. A state with only some of the controls enabled fails both this check and
    // saveOptionsDisabled, so assert the one that is meant instead of negating the other.
    static bool saveOptionsEnabled()
    {
        return MainForm->GroupBox2->Enabled() && MainForm->Save_ren->Enabled() &&
               MainForm->Save_new_F->Enabled() && MainForm->Button2->Enabled() && MainForm->Label2->Visible();
    }
    // Unlike its counterpart this one includes Button3, which has to be off in both modes once the
    // save options are off.
    static bool saveOptionsDisabled()
    {
        return !MainForm->GroupBox2->Enabled() && !MainForm->Save_ren->Enabled() &&
               !MainForm->Save_new_F->Enabled() && !MainForm->Button2->Enabled() &&
               !MainForm->Button3->Enabled() && !MainForm->Label2->Visible();
    }

private slots:
    // The folder comes first and becomes the current directory before the application is built.
    // The scripted dialog, message boxes and beep counter are in place before the window is shown.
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
    // The application goes first, while the helpers and the folder it worked with still exist.
    void cleanup()
    {
        app.reset();
        openDialog.reset();
        boxes.reset();
        beeps.reset();
        // Windows refuses to remove a directory that is some process's current one, so the test
        // moves out before the folder is deleted.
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
    void initIndexInputMethodAndDrop();
    void dropLocations_data();
    void dropLocations();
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

// Clicks nothing: init has already shown the window, so this reads what the showing alone yields.
// Rename mode means Save_ren checked and CopyMode false together; the two must not drift apart.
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
    QCOMPARE(MainForm->Label1->Caption(), u"Files:"_s);
    // The first showing puts the focus on the name field with its placeholder selected.
    QCOMPARE(QApplication::focusWidget(), MainForm->Edit1);
    QCOMPARE(MainForm->Edit1->selectedText(), u"Type New Name"_s);
    QCOMPARE(MainForm->OpenDialog1->Filter(), u"*.*"_s);
}

void TestMainWindow::selectFileFillsTheSourceList()
{
    // Of these four only two may be listed. b.JPG matches although its case differs, c.txt has
    // another extension, and .hidden.jpg matches but is hidden, by its leading dot on Unix. They
    // are made out of order so that the expected list also shows the sorting.
    makeFiles({u"b.JPG"_s, u"a.jpg"_s, u"c.txt"_s, u".hidden.jpg"_s});
#ifdef Q_OS_WIN
    // Hidden is an attribute here.
    QVERIFY(SetFileAttributesW(QDir::toNativeSeparators(path(u".hidden.jpg"_s)).toStdWString().c_str(),
                               FILE_ATTRIBUTE_HIDDEN));
#endif
    // A folder whose name fits the mask: it must neither be listed nor raise the count above 2.
    QDir(dir->path()).mkdir(u"sub.jpg"_s);
    selectFile(path(u"a.jpg"_s));
    QCOMPARE(SelectedFile, path(u"a.jpg"_s));
    QCOMPARE(SourceDir, dir->path());
    // The destination starts out as the source folder, so switching to copy mode without choosing
    // another folder copies into the source.
    QCOMPARE(DestDir, dir->path());
    QCOMPARE(SelectedExt, u".jpg"_s);
    // Two blanks and no colon here. The check boxes write "Source:  " with a colon for the same
    // folder, so the two spellings are told apart throughout these tests.
    QCOMPARE(MainForm->Edit2->Text(), u"Source  "_s + dir->path());
    QCOMPARE(sourceItems(), QStringList({u"a.jpg"_s, u"b.JPG"_s}));
    QCOMPARE(MainForm->Label1->Caption(), u"Files: 2    Ext:  *.jpg"_s);
    QVERIFY(saveOptionsEnabled());
    QVERIFY(!MainForm->Button3->Enabled()); // rename mode
    QCOMPARE(MainForm->Label2->Caption(), u"You are about to rename Files"_s);
    // Select File hands the focus to the name field with its whole text selected. The end-to-end
    // tests rely on this: the first letter they type replaces the placeholder.
    QCOMPARE(QApplication::focusWidget(), MainForm->Edit1);
    QCOMPARE(MainForm->Edit1->selectedText(), MainForm->Edit1->Text());

    // The next showing starts from the last chosen file.
    selectFile(QString());
    QCOMPARE(openDialog->startedFrom().last(), path(u"a.jpg"_s));
    // Choosing an upper-case extension shows the mask in its own case and lists the rest too.
    selectFile(path(u"b.JPG"_s));
    QCOMPARE(MainForm->Label1->Caption(), u"Files: 2    Ext:  *.JPG"_s);
}

// Cancels twice, before and after a file has been chosen. The first cancel still rewrites the
// status line, with "." as the mask because there is no extension yet. The second leaves
// SelectedFile alone but re-reads the list.
void TestMainWindow::cancelledSelectFile()
{
    selectFile(QString());
    QCOMPARE(MainForm->Label1->Caption(), u"Files: 0    Ext:  ."_s);
    QVERIFY(SelectedFile.isEmpty());
    QVERIFY(saveOptionsDisabled());

    // A later cancel re-reads the list without touching the enabled state.
    makeFiles({u"a.txt"_s, u"b.txt"_s});
    selectFile(path(u"a.txt"_s));
    // Written while the window is open, without telling it. That the count goes from 2 to 3 after
    // the cancel proves that the list was read again.
    QVERIFY(writeFile(path(u"c.txt"_s)));
    selectFile(QString());
    QCOMPARE(sourceItems(), QStringList({u"a.txt"_s, u"b.txt"_s, u"c.txt"_s}));
    QCOMPARE(MainForm->Label1->Caption(), u"Files: 3    Ext:  *.txt"_s);
    QVERIFY(saveOptionsEnabled());
    QCOMPARE(SelectedFile, path(u"a.txt"_s));
}

void TestMainWindow::selectFileWithoutExtensionListsEverything()
{
    makeFiles({u"README"_s, u"a.txt"_s});
    selectFile(path(u"README"_s));
    QCOMPARE(SelectedExt, QString());
    QCOMPARE(MainForm->Label1->Caption(), u"Files: 2    Ext:  *"_s);
}

// The placeholder is ordinary text to Apply: "Type New Name", the start index 001 and the
// extension .txt give "Type New Name001.txt". The source list is refreshed after the run and shows
// the new name.
void TestMainWindow::placeholderIsTheAliasOfARun()
{
    makeFiles({u"a.txt"_s});
    selectFile(path(u"a.txt"_s));
    QVERIFY(MainForm->Button2->Enabled());
    click(MainForm->Button2);
    QCOMPARE(namesIn(dir->path()), QStringList({u"Type New Name001.txt"_s}));
    QCOMPARE(sourceItems(), QStringList({u"Type New Name001.txt"_s}));

    // With an empty name field a successful Select File leaves Apply disabled.
    MainForm->Edit1->SetText(QString());
    selectFile(path(u"Type New Name001.txt"_s));
    QVERIFY(!MainForm->Button2->Enabled());
}

// The boxes of a pair act as an either/or switch: a click on either one flips the pair, even on
// the one already checked. Clicking Select1 while it is checked therefore ends with Select_all
// checked.
void TestMainWindow::checkBoxCascade_data()
{
    QTest::addColumn<QString>("clicked");
    // False means that the first box of the pair, Select1 or Save_ren, is the checked one.
    QTest::addColumn<bool>("startInSecond"); // Select_all / copy mode before the click
    QTest::addColumn<bool>("endInSecond");
    QTest::newRow("Select_all, Select1 checked") << u"Select_all"_s << false << true;
    QTest::newRow("Select_all, Select_all checked") << u"Select_all"_s << true << false;
    QTest::newRow("Select1, Select1 checked") << u"Select1"_s << false << true;
    QTest::newRow("Select1, Select_all checked") << u"Select1"_s << true << false;
    QTest::newRow("Save_new_F, rename mode") << u"Save_new_F"_s << false << true;
    QTest::newRow("Save_ren, rename mode") << u"Save_ren"_s << false << true;
    QTest::newRow("Save_ren, copy mode") << u"Save_ren"_s << true << false;
    QTest::newRow("Save_new_F, copy mode") << u"Save_new_F"_s << true << false;
}

void TestMainWindow::checkBoxCascade()
{
    QFETCH(QString, clicked);
    QFETCH(bool, startInSecond);
    QFETCH(bool, endInSecond);
    makeFiles({u"a.txt"_s, u"b.txt"_s, u"c.dat"_s});
    // Every refresh reads the disk, however long ago the files were made.
    QVERIFY(keepUnsettled(dir->path()));
    selectFile(path(u"a.txt"_s));
    const bool savePair = clicked.startsWith(u"Save"_s);
    TCheckBox *first = savePair ? MainForm->Save_ren : MainForm->Select1;
    TCheckBox *second = savePair ? MainForm->Save_new_F : MainForm->Select_all;
    // The start state is reached by a click, so that everything hanging on the box, such as
    // CopyMode and the lists, follows it. It happens before the handlers are wrapped, which keeps
    // these runs out of the count.
    if (startInSecond)
        click(second);
    QCOMPARE(second->Checked(), startInSecond);

    // Count the pair's handler runs and the reads of the list it refreshes.
    int runs = 0;
    // Wraps both handlers around one shared counter, with the original copied into the wrapper so
    // that it still does its work. The wrappers refer to the local `runs` and are valid only while
    // this function runs.
    for (TCheckBox *box : {first, second}) {
        TNotifyEvent bound = box->OnClick;
        box->OnClick = [&runs, bound](QObject *s) {
            ++runs;
            bound(s);
        };
    }
    // The save pair refreshes the destination list, the filter pair the source list. Watching the
    // wrong one would miss the refreshes under test.
    TFileListBox *refreshed = savePair ? MainForm->FileListBox2 : MainForm->FileListBox1;
    int reads = 0;
    // A model reset is the trace a refresh leaves. The check below asks for at least two, so a
    // refresh that resets the model more than once does not fail it.
    connect(refreshed->model(), &QAbstractItemModel::modelReset, this, [&reads] { ++reads; });

    click(MainForm->findChild<TCheckBox *>(clicked));
    // Two runs for one click: changing a box also brings on the change of its partner, and there
    // it has to stop. More would mean the two keep switching each other, fewer that one handler
    // was skipped.
    QCOMPARE(runs, 2);
    QVERIFY2(reads >= 2, qPrintable(QString::number(reads))); // each run re-reads the list
    QCOMPARE(first->Checked(), !endInSecond);
    QCOMPARE(second->Checked(), endInSecond);
    if (savePair) {
        QCOMPARE(CopyMode, endInSecond);
        QCOMPARE(MainForm->Button3->Enabled(), endInSecond);
        QCOMPARE(MainForm->Label4->Visible(), endInSecond);
        QCOMPARE(MainForm->FileListBox2->Visible(), endInSecond);
        // Leaving copy mode writes the source path with the colon, while the destination path has
        // none.
        QCOMPARE(MainForm->Edit2->Text(),
                 endInSecond ? u"Destination  "_s + DestDir : u"Source:  "_s + SourceDir);
        if (endInSecond) // the destination list shows every file of the destination
            QCOMPARE(MainForm->FileListBox2->Items().Count(), 3);
    } else {
        // With "*.*" the list holds a.txt, b.txt and c.dat, so 3; with "*.txt" the .dat file drops
        // out and 2 remain.
        QCOMPARE(MainForm->FileListBox1->Mask(), endInSecond ? u"*.*"_s : u"*.txt"_s);
        QCOMPARE(MainForm->FileListBox1->Items().Count(), endInSecond ? 3 : 2);
        QVERIFY(saveOptionsEnabled()); // the filter never switches the save options
    }
}

// A new selection resets the save pair to rename mode but leaves the filter pair as it was. Both
// pairs are switched away from their start state first, so that keeping and resetting can be told
// apart.
void TestMainWindow::selectFileLeavesCopyModeKeepsFilter()
{
    makeFiles({u"a.txt"_s, u"b.txt"_s});
    QDir(dir->path()).mkdir(u"other"_s);
    QVERIFY(writeFile(path(u"other/x.txt"_s)));
    selectFile(path(u"a.txt"_s));
    click(MainForm->Select_all);
    click(MainForm->Save_new_F);
    QVERIFY(CopyMode);
    QCOMPARE(MainForm->Edit2->Text(), u"Destination  "_s + dir->path());

    selectFile(path(u"other/x.txt"_s));
    QVERIFY(!CopyMode);
    QVERIFY(MainForm->Save_ren->Checked());
    QVERIFY(!MainForm->Save_new_F->Checked());
    QVERIFY(!MainForm->Button3->Enabled());
    QVERIFY(!MainForm->FileListBox2->Visible());
    QVERIFY(!MainForm->Label4->Visible());
    // The destination moves along with the new source, rather than staying at the folder of the
    // earlier selection.
    QCOMPARE(DestDir, path(u"other"_s));
    QVERIFY(MainForm->Select_all->Checked());
    QCOMPARE(MainForm->Edit2->Text(), u"Source  "_s + path(u"other"_s));
}

// Expelling lasts only until the list is filled again. Changing the filter does that, so a.txt is
// back although it was expelled just before.
void TestMainWindow::extensionFilterBringsExpelledBack()
{
    makeFiles({u"a.txt"_s, u"b.txt"_s});
    selectFile(path(u"a.txt"_s));
    // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
    // list widget around it.
    QTest::mouseClick(
        MainForm->FileListBox1->viewport(), Qt::LeftButton, {},
        MainForm->FileListBox1->visualRect(MainForm->FileListBox1->model()->index(0, 0)).center());
    click(MainForm->BitBtn2);
    QCOMPARE(sourceItems(), QStringList({u"b.txt"_s}));
    click(MainForm->Select_all);
    QCOMPARE(sourceItems(), QStringList({u"a.txt"_s, u"b.txt"_s}));
}

void TestMainWindow::expel()
{
    makeFiles({u"a.txt"_s, u"b.txt"_s, u"c.txt"_s});
    selectFile(path(u"a.txt"_s));
    TFileListBox *list = MainForm->FileListBox1;
    // Works out the position at the time of the call, because rows move up once entries are
    // expelled. The row has to exist: an invalid index gives an empty rectangle.
    auto rowCentre = [list](int row) { return list->visualRect(list->model()->index(row, 0)).center(); };

    // Nothing selected: nothing removed, the status line written again.
    MainForm->Label1->SetCaption(u"stale"_s);
    click(MainForm->BitBtn2);
    QCOMPARE(sourceItems().size(), 3);
    QCOMPARE(MainForm->Label1->Caption(), u"Files: 3    Ext:  *.txt"_s);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(0));
    // Control adds to the selection instead of replacing it, so rows 0 and 2 go together and b.txt
    // is left.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(2));
    click(MainForm->BitBtn2);
    QCOMPARE(sourceItems(), QStringList({u"b.txt"_s}));
    QCOMPARE(MainForm->Label1->Caption(), u"Files: 1    Ext:  *.txt"_s);
    QVERIFY(saveOptionsEnabled());
    QCOMPARE(namesIn(dir->path()), QStringList({u"a.txt"_s, u"b.txt"_s, u"c.txt"_s})); // no file touched

    // Takes out the last entry. With an empty list there is nothing to apply, and the save options
    // go off.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(0));
    click(MainForm->BitBtn2);
    QCOMPARE(MainForm->Label1->Caption(), u"Files: 0    Ext:  *.txt"_s);
    QVERIFY(saveOptionsDisabled());

    // Same folder and extension again: the emptiness test sees the old listing, the save options
    // stay off although the final re-read lists the files; typing a name enables them.
    selectFile(path(u"b.txt"_s));
    QCOMPARE(sourceItems().size(), 3);
    QVERIFY(saveOptionsDisabled());
    QTest::keyClick(MainForm->Edit1, Qt::Key_X);
    QVERIFY(saveOptionsEnabled());
}

// Follows the path line through its three spellings: the check box writes "Source:  ", a click in
// the source list rewrites it without the colon, and a click in the destination list writes
// "Destination  ".
void TestMainWindow::pathLineFromListClicks()
{
    makeFiles({u"a.txt"_s, u"b.txt"_s});
    selectFile(path(u"a.txt"_s));
    click(MainForm->Save_new_F);
    click(MainForm->Save_ren); // back to rename mode: "Source:  "
    QCOMPARE(MainForm->Edit2->Text(), u"Source:  "_s + SourceDir);
    TFileListBox *list = MainForm->FileListBox1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(1, 0)).center());
    QCOMPARE(MainForm->Edit2->Text(), u"Source  "_s + SourceDir);

    click(MainForm->Save_new_F);
    TFileListBox *dest = MainForm->FileListBox2;
    QTest::mouseClick(dest->viewport(), Qt::LeftButton, {},
                      dest->visualRect(dest->model()->index(0, 0)).center());
    QCOMPARE(MainForm->Edit2->Text(), u"Destination  "_s + DestDir);
}

// Apply needs both a listed file and a name. The test starts with a name but an empty list, then
// goes through entering, typing, deleting and clicking with a file listed.
void TestMainWindow::nameField()
{
    TEdit *edit = MainForm->Edit1;
    // With the source list empty typing keeps Apply disabled.
    QTest::keyClicks(edit, u"abc"_s);
    QVERIFY(!MainForm->Button2->Enabled());

    makeFiles({u"a.txt"_s});
    edit->SetText(u"Type New Name"_s);
    selectFile(path(u"a.txt"_s));
    // Entering by keyboard selects the placeholder; typing replaces it and Apply stays enabled.
    QTest::keyClick(MainForm, Qt::Key_Tab, Qt::ShiftModifier); // to the last control
    // The Tab goes to whichever control Shift+Tab reached, and wraps round to the name field. It
    // has to be a real Tab, since entering by keyboard is what selects the text.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(edit->selectedText(), u"Type New Name"_s);
    int disabledWhileTyping = 0;
    // Checks Apply after every change, not just at the end. If replacing the selection were
    // reported as a deletion first, the field would be empty for a moment and Apply would flicker
    // off. The wrapper calls Edit1Change itself, so the later steps still get their updates.
    edit->OnChange = [&](QObject *s) {
        MainForm->Edit1Change(s);
        if (!MainForm->Button2->Enabled())
            ++disabledWhileTyping;
    };
    QTest::keyClicks(edit, u"Trip"_s);
    QCOMPARE(edit->Text(), u"Trip"_s);
    QCOMPARE(disabledWhileTyping, 0);

    // Deleting the last character disables, one character enables again.
    edit->SetText(u"T"_s);
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QVERIFY(saveOptionsDisabled());
    QTest::keyClick(edit, Qt::Key_T);
    QVERIFY(saveOptionsEnabled());

    // A click clears exactly the placeholder, nothing else.
    const QStringList untouched = {u"Type New Name "_s, u"type new name"_s};
    // Near misses, one with a trailing blank and one in lower case: the comparison with the
    // placeholder has to be exact and mind the case.
    for (const QString &text : untouched) {
        edit->SetText(text);
        QTest::mouseClick(edit, Qt::LeftButton);
        QCOMPARE(edit->Text(), text);
    }
    edit->SetText(u"Type New Name"_s);
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(edit->Text(), QString());
    // Clearing by click counts as a change like any other, so the now empty name turns Apply off.
    // The second click must not bring the placeholder back.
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
    QTest::newRow("digit") << int(Qt::Key_5) << 0 << u"5"_s << u"125"_s << 0;
    QTest::newRow("letter") << int(Qt::Key_A) << 0 << u"a"_s << u"12"_s << 1;
    QTest::newRow("minus") << int(Qt::Key_Minus) << 0 << u"-"_s << u"12"_s << 1;
    QTest::newRow("plus") << int(Qt::Key_Plus) << 0 << u"+"_s << u"12"_s << 1;
    QTest::newRow("blank") << int(Qt::Key_Space) << 0 << u" "_s << u"12"_s << 1;
    QTest::newRow("full stop") << int(Qt::Key_Period) << 0 << u"."_s << u"12"_s << 1;
    QTest::newRow("enter") << int(Qt::Key_Return) << 0 << u"\r"_s << u"12"_s << 1;
    QTest::newRow("ctrl+v") << int(Qt::Key_V) << int(Qt::ControlModifier) << u"\x16"_s << u"12"_s << 1;
    QTest::newRow("e acute") << int(Qt::Key_Eacute) << 0 << u"\u00e9"_s << u"12"_s << 1;
    // Chords: Alt and Meta with a letter, a sign or a digit are no characters (Qt's edit would
    // insert the letter); AltGr types its character, which the filter then judges.
    QTest::newRow("alt+e") << int(Qt::Key_E) << int(Qt::AltModifier) << u"e"_s << u"12"_s << 1;
    QTest::newRow("alt+x") << int(Qt::Key_X) << int(Qt::AltModifier) << u"x"_s << u"12"_s << 1;
    QTest::newRow("alt+minus") << int(Qt::Key_Minus) << int(Qt::AltModifier) << u"-"_s << u"12"_s << 1;
    QTest::newRow("alt+5") << int(Qt::Key_5) << int(Qt::AltModifier) << u"5"_s << u"12"_s << 1;
    QTest::newRow("alt+shift+e") << int(Qt::Key_E) << int(Qt::AltModifier | Qt::ShiftModifier) << u"E"_s
                                 << u"12"_s << 1;
    QTest::newRow("meta+e") << int(Qt::Key_E) << int(Qt::MetaModifier) << u"e"_s << u"12"_s << 1;
    QTest::newRow("altgr (X11) @") << int(Qt::Key_At) << int(Qt::GroupSwitchModifier) << u"@"_s << u"12"_s
                                   << 1;
    QTest::newRow("altgr (ctrl+alt) @")
        << int(Qt::Key_At) << int(Qt::ControlModifier | Qt::AltModifier) << u"@"_s << u"12"_s << 1;
    QTest::newRow("altgr (ctrl+alt) 5")
        << int(Qt::Key_5) << int(Qt::ControlModifier | Qt::AltModifier) << u"5"_s << u"125"_s << 0;
    QTest::newRow("keypad 5") << int(Qt::Key_5) << int(Qt::KeypadModifier) << u"5"_s << u"125"_s << 0;
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << u"\b"_s << u"1"_s << 0;
    QTest::newRow("left") << int(Qt::Key_Left) << 0 << u""_s << u"12"_s << 0;
    QTest::newRow("delete") << int(Qt::Key_Delete) << 0 << u""_s << u"12"_s << 0;
}

void TestMainWindow::initIndexKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, after);
    QFETCH(int, beeps);
    QApplication::clipboard()->setText(u"9"_s);
    TEdit *field = MainForm->InitIndex;
    field->SetText(u"12"_s);
    field->setFocus(Qt::TabFocusReason);
    // Unlike the name field, this one is entered without selecting its text; otherwise the digit
    // would replace "12" instead of making it "125".
    QCOMPARE(field->selectedText(), QString()); // entering does not select
    field->setCursorPosition(2);
    // Built by hand so that the filter sees exactly the text of the row, control characters and
    // empty text included. sendEvent returns only after the field has handled it.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(field, &press);
    QCOMPARE(field->Text(), after);
    // The fetched column has the same name as the member and hides it, hence the `this->`.
    QCOMPARE(this->beeps->count(), beeps);
}

void TestMainWindow::initIndexInputMethodAndDrop()
{
    TEdit *field = MainForm->InitIndex;
    field->SetText(QString());
    field->setFocus(Qt::TabFocusReason);
    // A commit is typed character by character: the digits stay, each other character beeps.
    QInputMethodEvent commit;
    commit.setCommitString(u"1e-2"_s);
    QApplication::sendEvent(field, &commit);
    QCOMPARE(field->Text(), u"12"_s);
    QCOMPARE(beeps->count(), 2);

    // Dropped text is refused by the field; the drop goes on to the window, which takes only files.
    QMimeData mime;
    mime.setText(u"ex-"_s);
    const QPointF at = field->rect().center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &drop);
    QVERIFY(!drop.isAccepted());
    QCOMPARE(field->Text(), u"12"_s);

    // The name field takes no stray Alt chord either, but keeps taking dropped text.
    TEdit *name = MainForm->Edit1;
    name->SetText(u"ab"_s);
    name->setFocus(Qt::TabFocusReason);
    name->setCursorPosition(2);
    QKeyEvent altE(QEvent::KeyPress, Qt::Key_E, Qt::AltModifier, u"e"_s);
    QApplication::sendEvent(name, &altE);
    QCOMPARE(name->Text(), u"ab"_s);
    QCOMPARE(beeps->count(), 3);
    QDragEnterEvent enterName(name->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(name, &enterName);
    QVERIFY(enterName.isAccepted());
}

void TestMainWindow::dropLocations_data()
{
    // "local" stands for the file b.txt of the test's folder as a file: URL, "localhost" and
    // "LOCALHOST" for that URL with the host named.
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("notice"); // the line shown beside the pointer
    const QString local = u"Only files on this computer can be dropped here, not %1 locations."_s;
    QTest::newRow("file:///") << QStringList{u"local"_s} << true << QString();
    QTest::newRow("file://localhost/") << QStringList{u"localhost"_s} << true << QString();
    QTest::newRow("FILE://LocalHost/") << QStringList{u"LOCALHOST"_s} << true << QString();
    QTest::newRow("remote first, then local")
        << QStringList{u"sftp://host/b.txt"_s, u"local"_s} << true << QString();
    QTest::newRow("sftp:") << QStringList{u"sftp://host/home/me/b.txt"_s} << false << local.arg(u"sftp:"_s);
    QTest::newRow("smb:") << QStringList{u"smb://server/share/b.txt"_s} << false << local.arg(u"smb:"_s);
    QTest::newRow("trash:") << QStringList{u"trash:///b.txt"_s} << false << local.arg(u"trash:"_s);
    QTest::newRow("several kinds") << QStringList{u"smb://s/x"_s, u"https://example.org/x"_s, u"smb://s/y"_s}
                                   << false << local.arg(u"smb:, https:"_s);
}

void TestMainWindow::dropLocations()
{
    QFETCH(QStringList, urls);
    QFETCH(bool, taken);
    QFETCH(QString, notice);
    makeFiles({u"a.txt"_s, u"b.txt"_s});
    QList<QUrl> list;
    const QString filePath = QUrl::fromLocalFile(path(u"b.txt"_s)).path(); // "/C:/…" on Windows
    for (const QString &u : urls) {
        if (u == u"local"_s)
            list << QUrl::fromLocalFile(path(u"b.txt"_s));
        else if (u == u"localhost"_s)
            list << QUrl(u"file://localhost"_s + filePath);
        else if (u == u"LOCALHOST"_s)
            list << QUrl(u"FILE://LocalHost"_s + filePath);
        else
            list << QUrl(u);
    }
    QMimeData mime;
    mime.setUrls(list);
    QWidget *over = MainForm->FileListBox1->viewport();
    const QPoint at = over->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(over, &enter);
    QCOMPARE(enter.isAccepted(), taken);
    QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), notice);
    if (!taken) {
        // Nor is the drop taken if the drag is let go all the same; nothing is chosen.
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(over, &drop);
        QVERIFY(!drop.isAccepted());
        QCoreApplication::processEvents();
        QCOMPARE(SelectedFile, QString());
        QToolTip::hideText();
        return;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(over, &drop);
    QVERIFY(drop.isAccepted());
    // In the system's own separators.
    QTRY_COMPARE(SelectedFile, QDir::toNativeSeparators(path(u"b.txt"_s)));
    QCOMPARE(sourceItems(), QStringList({u"a.txt"_s, u"b.txt"_s}));
}

// Shift+Insert carries no character for the filter to refuse, so "-5" gets in this way, although a
// typed minus would beep.
void TestMainWindow::initIndexPasteIsUnfiltered()
{
    TEdit *field = MainForm->InitIndex;
    field->SetText(QString());
    field->setFocus(Qt::TabFocusReason);
    QApplication::clipboard()->setText(u"-5"_s);
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(field->Text(), u"-5"_s);
    QCOMPARE(beeps->count(), 0);
    // A fourth digit into a full field is passed by the filter and refused by the length limit.
    field->SetText(u"123"_s);
    field->setCursorPosition(3);
    QTest::keyClick(field, Qt::Key_4);
    QCOMPARE(field->Text(), u"123"_s);
    QCOMPARE(beeps->count(), 0);
}

// Leaving the field puts 001 in place of zero or of text that is no integer. Any other number
// stays as typed: "7" is not padded to "007", and "-5" is kept.
void TestMainWindow::initIndexExit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::newRow("0") << u"0"_s << u"001"_s;
    QTest::newRow("00") << u"00"_s << u"001"_s;
    QTest::newRow("000") << u"000"_s << u"001"_s;
    QTest::newRow("empty") << u""_s << u"001"_s;
    QTest::newRow("7") << u"7"_s << u"7"_s;
    QTest::newRow("100") << u"100"_s << u"100"_s;
    QTest::newRow("-5 pasted") << u"-5"_s << u"-5"_s;
    QTest::newRow("x1 pasted") << u"x1"_s << u"001"_s;
}

void TestMainWindow::initIndexExit()
{
    QFETCH(QString, typed);
    QFETCH(QString, after);
    TEdit *field = MainForm->InitIndex;
    field->setFocus(Qt::TabFocusReason);
    // SetText skips the key filter, which lets rows such as "x1" stand for pasted text. It comes
    // after the focus, so the text is in place when the Tab leaves the field.
    field->SetText(typed);
    QTest::keyClick(field, Qt::Key_Tab); // to the next control of the window
    QVERIFY(!field->hasFocus());
    QCOMPARE(field->Text(), after);
}

// The accelerator leaves the focus where it is, so the correction made on leaving the field does
// not run, and Apply reads the raw text. An empty field thus brings up the conversion message and
// renames nothing.
void TestMainWindow::applyByAcceleratorReadsFieldAsIs()
{
    makeFiles({u"a.txt"_s, u"b.txt"_s});
    selectFile(path(u"a.txt"_s));
    MainForm->Edit1->SetText(u"n"_s);
    TEdit *field = MainForm->InitIndex;
    field->setFocus(Qt::TabFocusReason);
    field->SetText(QString());
    QTest::keyClick(field, Qt::Key_A, Qt::AltModifier);
    QVERIFY(field->hasFocus()); // the accelerator does not move the focus
    QCOMPARE(boxes->asked().size(), 1);
    QCOMPARE(boxes->asked().first().text, u"'' is not a valid integer value."_s);
    QCOMPARE(field->Text(), QString());
    QCOMPARE(namesIn(dir->path()), QStringList({u"a.txt"_s, u"b.txt"_s}));

    field->SetText(u"0"_s);
    QTest::keyClick(field, Qt::Key_A, Qt::AltModifier);
    // A start index of 0 is used as it stands: the two files become 000 and 001. Afterwards the
    // field reads 001 again, not the next free number 2.
    QCOMPARE(namesIn(dir->path()), QStringList({u"n000.txt"_s, u"n001.txt"_s}));
    QCOMPARE(field->Text(), u"001"_s);
}

// A plain letter works like the button's accelerator as long as the focus is on a control that
// takes no text. The number of recorded dialog showings tells whether the button was pressed.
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

// The help is up while the button is held: a press shows it and a release hides it. Which release
// counts depends on the mouse button, and what appears afterwards depends on the mode.
void TestMainWindow::helpOverlayMouse()
{
    TBitBtn *help = MainForm->BitBtn1;
    const QPoint inside(10, 10);
    const QPoint outside(-50, 10);
    QVERIFY(!MainForm->Memo1->Visible());
    QTest::mousePress(help, Qt::LeftButton, {}, inside);
    QVERIFY(MainForm->Memo1->Visible());
    // Faces count from 0, so 2 is the last of this button's three.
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
        // A left release hides the help even without a left press before it, which is how each
        // round of the loop clears the overlay for the next.
        QTest::mouseRelease(help, Qt::LeftButton, {}, inside);
        QVERIFY(!MainForm->Memo1->Visible());
    }

    // In copy mode the destination list gives way to the help and comes back.
    makeFiles({u"a.txt"_s});
    selectFile(path(u"a.txt"_s));
    click(MainForm->Save_new_F);
    QTest::mousePress(help, Qt::LeftButton, {}, inside);
    QVERIFY(MainForm->Memo1->Visible());
    // The list and the help text share the same area, so only one may show at a time, while the
    // caption above stays. The release brings the list back in copy mode only; in rename mode it
    // has to stay hidden, as checked above.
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
    // One key each of several sorts, Escape included, because the help comes up for all of these
    // and not just for the usual button key.
    for (Qt::Key k : {Qt::Key_Space, Qt::Key_Q, Qt::Key_7, Qt::Key_Escape}) {
        QTest::keyPress(help, k);
        QVERIFY(MainForm->Memo1->Visible());
        // Held: the system repeats the key as release and press pairs marked as repeats.
        for (int repeat = 0; repeat < 3; ++repeat) {
            // The last argument marks the event as a repeat. QTest::keyPress and keyRelease send
            // unmarked events, so these are built by hand. If the handler took a repeated release
            // for a real one, the help would flicker while the key is held.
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
    // Tab keeps its own meaning: it moves the focus on and leaves no help showing.
    QTest::keyClick(help, Qt::Key_Tab);
    QVERIFY(!MainForm->Memo1->Visible());
    QVERIFY(!help->hasFocus());
}

// Numbers are given in the order of the list, which sorts as text: p1, p10, p2. So p10.jpg becomes
// 002 and p2.jpg 003, and the contents written by makeFiles prove it. keep.txt does not match the
// extension and stays out.
void TestMainWindow::renameEndToEnd()
{
    makeFiles({u"p2.jpg"_s, u"p1.jpg"_s, u"p10.jpg"_s, u"keep.txt"_s});
    selectFile(path(u"p1.jpg"_s));
    QCOMPARE(sourceItems(), QStringList({u"p1.jpg"_s, u"p10.jpg"_s, u"p2.jpg"_s}));
    QTest::keyClicks(MainForm->Edit1, u"Trip"_s); // replaces the selected placeholder
    QCOMPARE(MainForm->Edit1->Text(), u"Trip"_s);
    click(MainForm->Button2);
    QCOMPARE(boxes->asked().size(), 0);
    QCOMPARE(readFile(path(u"Trip001.jpg"_s)), QByteArray("p1.jpg"));
    QCOMPARE(readFile(path(u"Trip002.jpg"_s)), QByteArray("p10.jpg"));
    QCOMPARE(readFile(path(u"Trip003.jpg"_s)), QByteArray("p2.jpg"));
    QVERIFY(QFile::exists(path(u"keep.txt"_s)));
    QCOMPARE(sourceItems(), QStringList({u"Trip001.jpg"_s, u"Trip002.jpg"_s, u"Trip003.jpg"_s}));
    QCOMPARE(MainForm->Label2->Caption(), u"Action completed"_s);
    QCOMPARE(MainForm->InitIndex->Text(), u"001"_s);
    QVERIFY(saveOptionsEnabled()); // Apply does not re-evaluate the save options
}

// Copying into the folder being read must not pick up its own output: two sources give exactly
// c001 and c002, and the originals stay. Both lists show the same folder, so both have to show all
// four files after the run.
void TestMainWindow::copyIntoSourceFolderEndToEnd()
{
    makeFiles({u"a.txt"_s, u"b.txt"_s});
    selectFile(path(u"a.txt"_s));
    QTest::keyClicks(MainForm->Edit1, u"c"_s);
    click(MainForm->Save_new_F);
    click(MainForm->Button2);
    QCOMPARE(boxes->asked().size(), 0);
    QCOMPARE(namesIn(dir->path()), QStringList({u"a.txt"_s, u"b.txt"_s, u"c001.txt"_s, u"c002.txt"_s}));
    QCOMPARE(readFile(path(u"c002.txt"_s)), QByteArray("b.txt"));
    QCOMPARE(MainForm->FileListBox2->Items().toList(),
             QStringList({u"a.txt"_s, u"b.txt"_s, u"c001.txt"_s, u"c002.txt"_s}));
    QCOMPARE(sourceItems(), QStringList({u"a.txt"_s, u"b.txt"_s, u"c001.txt"_s, u"c002.txt"_s}));
    QCOMPARE(MainForm->Label2->Caption(), u"Action completed"_s);
}

// Select File reads the folder from the disk at most once, and not at all when nothing changed
// on the disk since the list's last reading; what the list shows is always what a reading gives.
void TestMainWindow::selectFileReadsTheFolderOnce()
{
    // The counts below hold only where the folder's times can be relied on to show a change. On
    // any other file system the test is skipped, since the list is read anew each time there.
    const QByteArray fs = QStorageInfo(dir->path()).fileSystemType();
    if (!QList<QByteArray>{"ext2", "ext3", "ext4", "tmpfs", "xfs", "btrfs"}.contains(fs))
        QSKIP("the temporary folder's file system is always read anew");
    // The folder's times tell of a change only once they are older than the clock's tick.
    const auto settled = [](const QString &folder) {
        const QFileInfo info(folder);
        // Takes the later of the two times, so a change that shows in just one of them still
        // counts. A folder last changed at 1000 ms is settled from 1201 ms on.
        const QDateTime last = std::max(info.lastModified(), info.metadataChangeTime());
        return last.msecsTo(QDateTime::currentDateTime()) > 200;
    };
    makeFiles({u"a.jpg"_s, u"b.jpg"_s, u"c.png"_s});
    // Without this wait the folder would still count as freshly changed, and the later selections
    // would read it again and spoil the counts.
    QTRY_VERIFY(settled(dir->path()));
    // The counter belongs to the class and covers all file lists, so the checks compare with a
    // starting value and not with fixed numbers.
    const int before = TFileListBox::folderReads();

    selectFile(path(u"a.jpg"_s));
    QCOMPARE(sourceItems(), (QStringList{u"a.jpg"_s, u"b.jpg"_s}));
    QCOMPARE(TFileListBox::folderReads(), before + 1);

    // The same folder, unchanged: the entries read stand, expelled ones come back.
    MainForm->FileListBox1->setCurrentIndex(MainForm->FileListBox1->model()->index(0, 0));
    // Making row 0 current also selects it, so this expels a.jpg and leaves b.jpg.
    click(MainForm->BitBtn2);
    QCOMPARE(sourceItems(), QStringList{u"b.jpg"_s});
    selectFile(path(u"b.jpg"_s));
    QCOMPARE(sourceItems(), (QStringList{u"a.jpg"_s, u"b.jpg"_s}));
    QVERIFY(!MainForm->FileListBox1->selectionModel()->hasSelection());
    selectFile(path(u"c.png"_s));
    QCOMPARE(sourceItems(), QStringList{u"c.png"_s});
    // As after a reading, no entry stays selected.
    MainForm->FileListBox1->setCurrentIndex(MainForm->FileListBox1->model()->index(0, 0));
    QVERIFY(MainForm->FileListBox1->selectionModel()->hasSelection());
    selectFile(path(u"c.png"_s));
    QVERIFY(!MainForm->FileListBox1->selectionModel()->hasSelection());
    // Still one reading after three more selections: bringing back the expelled entry and changing
    // the extension to .png both work from the entries already held.
    QCOMPARE(TFileListBox::folderReads(), before + 1);

    // A file made meanwhile: the folder is read again, once.
    makeFiles({u"d.png"_s});
    // No waiting here: the new file has just changed the folder's times, which is what has to
    // cause the reading.
    selectFile(path(u"c.png"_s));
    QCOMPARE(sourceItems(), (QStringList{u"c.png"_s, u"d.png"_s}));
    QCOMPARE(TFileListBox::folderReads(), before + 2);

    // Another folder and another extension: one reading for both changes.
    QVERIFY(QDir(dir->path()).mkdir(u"sub"_s));
    QVERIFY(writeFile(path(u"sub/x.png"_s)));
    QVERIFY(writeFile(path(u"sub/y.jpg"_s)));
    QTRY_VERIFY(settled(path(u"sub"_s)));
    // A fresh starting value for the new folder. The selection changes folder and extension at
    // once, and reading separately for each would give 2 instead of 1.
    const int beforeSub = TFileListBox::folderReads();
    selectFile(path(u"sub/y.jpg"_s));
    QCOMPARE(sourceItems(), QStringList{u"y.jpg"_s});
    QCOMPARE(TFileListBox::folderReads(), beforeSub + 1);
}

// Supplies main() with a QApplication, which the widgets need. The include after it is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
