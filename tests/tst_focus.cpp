// SPDX-License-Identifier: MIT
// The focus rule of the main window through the real open dialog and its modal loop: a move of
// the focus between two controls (Tab, Shift+Tab, a click, Select File putting it into the name
// field) is an exit and an entry, with the name field's text selected on entry by keyboard or
// program; the window losing and regaining activation is neither. Beside it the click rules of
// the name field.
#include "app/Unit1.h"
#include "testsupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class TestFocus : public QObject
{
    Q_OBJECT
    std::unique_ptr<AppUnderTest> app;
    std::unique_ptr<ScriptedMessages> boxes;
    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString &name) const { return dir->filePath(name); }
    QWidget *control(const QString &name) const { return MainForm->findChild<QWidget *>(name); }
    // Gives the window its activation back after another program had it.
    static bool reactivate()
    {
        QWidget other;
        other.setWindowTitle(u"another program"_s);
        other.show();
        other.activateWindow();
        if (!QTest::qWaitForWindowActive(&other))
            return false;
        MainForm->activateWindow();
        return QTest::qWaitForWindowActive(MainForm);
    }

public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(writeFile(path(u"a.txt"_s), "a"));
        QVERIFY(writeFile(path(u"b.txt"_s), "b"));
        QDir::setCurrent(dir->path());
        app = std::make_unique<AppUnderTest>();
        boxes = std::make_unique<ScriptedMessages>();
        QVERIFY(app->showMain());
    }
    void cleanup()
    {
        app.reset();
        boxes.reset();
        QDir::setCurrent(QDir::tempPath());
        dir.reset();
    }

    void focusRule_data();
    void focusRule();
    void mouseFlowThroughTheRealDialog();
    void clickRules();
};

void TestFocus::focusRule_data()
{
    // from: the control with the focus before; way: how the name field gets it (or not);
    // selected: the name field's selected text afterwards ("Trip" whole, "ri" the selection it
    // had before); index: the index field afterwards, which held "" (its exit makes it "001");
    // focus: the control with the focus afterwards.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("focus");
    QTest::newRow("Tab from the index field")
        << u"InitIndex"_s << u"tab"_s << u"Trip"_s << u"001"_s << u"Edit1"_s;
    QTest::newRow("Shift+Tab from the path line")
        << u"Edit2"_s << u"backtab"_s << u"Trip"_s << u""_s << u"Edit1"_s;
    QTest::newRow("click from the index field")
        << u"InitIndex"_s << u"click"_s << u""_s << u"001"_s << u"Edit1"_s;
    QTest::newRow("Select File from the index field")
        << u"InitIndex"_s << u"alt+s"_s << u"Trip"_s << u"001"_s << u"Edit1"_s;
    QTest::newRow("Select File clicked")
        << u"Edit1"_s << u"click Select File"_s << u"Trip"_s << u""_s << u"Edit1"_s;
    QTest::newRow("Select File from a check box")
        << u"Select1"_s << u"alt+s"_s << u"Trip"_s << u""_s << u"Edit1"_s;
    QTest::newRow("Select File from the source list")
        << u"FileListBox1"_s << u"alt+s"_s << u"Trip"_s << u""_s << u"Edit1"_s;
    QTest::newRow("Select File from the name field")
        << u"Edit1"_s << u"alt+s"_s << u"ri"_s << u""_s << u"Edit1"_s;
    QTest::newRow("reactivation in the name field")
        << u"Edit1"_s << u"reactivate"_s << u"ri"_s << u""_s << u"Edit1"_s;
    QTest::newRow("reactivation in the index field")
        << u"InitIndex"_s << u"reactivate"_s << u""_s << u""_s << u"InitIndex"_s;
}

void TestFocus::focusRule()
{
    QFETCH(QString, from);
    QFETCH(QString, way);
    QFETCH(QString, selected);
    QFETCH(QString, index);
    QFETCH(QString, focus);
    TEdit *edit = MainForm->Edit1;
    edit->SetText(u"Trip"_s);
    MainForm->InitIndex->SetText(QString());
    QWidget *start = control(from);
    QVERIFY(start);
    start->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), start);
    if (start == edit)
        edit->setSelection(1, 2);

    std::unique_ptr<RealOpenDialogAnswer> answer;
    if (way == u"tab"_s) {
        QTest::keyClick(start, Qt::Key_Tab);
    } else if (way == u"backtab"_s) {
        QTest::keyClick(start, Qt::Key_Tab, Qt::ShiftModifier);
    } else if (way == u"click"_s) {
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(4, edit->height() / 2));
    } else if (way == u"alt+s"_s) {
        answer = std::make_unique<RealOpenDialogAnswer>(path(u"a.txt"_s));
        QTest::keyClick(start, Qt::Key_S, Qt::AltModifier);
    } else if (way == u"click Select File"_s) {
        answer = std::make_unique<RealOpenDialogAnswer>(path(u"a.txt"_s));
        QTest::mouseClick(MainForm->Button1, Qt::LeftButton);
    } else if (way == u"reactivate"_s) {
        QVERIFY(reactivate());
    }
    if (answer) {
        QVERIFY(answer->found);
        QCOMPARE(SelectedFile, QDir::toNativeSeparators(path(u"a.txt"_s))); // the system's separators
    }
    // The keyboard is back in the window, on the control the rule gives.
    QTRY_VERIFY(MainForm->isActiveWindow());
    QTRY_COMPARE(QApplication::focusWidget(), control(focus));
    QCOMPARE(edit->Text(), u"Trip"_s);
    QCOMPARE(edit->selectedText(), selected);
    QCOMPARE(MainForm->InitIndex->Text(), index);
}

void TestFocus::mouseFlowThroughTheRealDialog()
{
    // Select File clicked with the mouse, the file picked in the real dialog, a name typed, Apply
    // clicked: the typed name replaces the placeholder.
    RealOpenDialogAnswer answer(path(u"a.txt"_s));
    QTest::mouseClick(MainForm->Button1, Qt::LeftButton);
    QVERIFY(answer.found);
    QTRY_VERIFY(MainForm->isActiveWindow());
    QTRY_COMPARE(QApplication::focusWidget(), MainForm->Edit1);
    QTest::keyClicks(QApplication::focusWidget(), u"Trip"_s);
    QTest::mouseClick(MainForm->Button2, Qt::LeftButton);
    QCOMPARE(namesIn(dir->path()), QStringList({u"Trip001.txt"_s, u"Trip002.txt"_s}));
    QVERIFY(boxes->asked().isEmpty());

    // With the index field emptied and Select File by its accelerator from there, the exit rule
    // runs as the focus goes to the name field: the next Apply numbers from 001.
    TEdit *index = MainForm->InitIndex;
    index->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(index->hasFocus());
    QTest::keyClick(index, Qt::Key_Backspace);
    QTest::keyClick(index, Qt::Key_Backspace);
    QTest::keyClick(index, Qt::Key_Backspace);
    QCOMPARE(index->Text(), QString());
    RealOpenDialogAnswer again(path(u"Trip001.txt"_s));
    QTest::keyClick(index, Qt::Key_S, Qt::AltModifier);
    QVERIFY(again.found);
    QCOMPARE(index->Text(), u"001"_s);
    QTRY_COMPARE(QApplication::focusWidget(), MainForm->Edit1);
    QTest::keyClicks(MainForm->Edit1, u"Day"_s);
    QTest::keyClick(MainForm->Edit1, Qt::Key_A, Qt::AltModifier);
    QCOMPARE(namesIn(dir->path()), QStringList({u"Day001.txt"_s, u"Day002.txt"_s}));
    QVERIFY(boxes->asked().isEmpty());
}

void TestFocus::clickRules()
{
    TEdit *edit = MainForm->Edit1;
    TEdit *index = MainForm->InitIndex;
    const QPoint inside(4, edit->height() / 2);

    // A press inside and a release outside is no click: the placeholder stays.
    index->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(index->hasFocus());
    QTest::mousePress(edit, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(edit, Qt::LeftButton, {}, QPoint(edit->width() + 20, edit->height() / 2));
    QCOMPARE(edit->Text(), u"Type New Name"_s);

    // A right click into the unfocused field opens its menu and selects nothing; it is no click.
    index->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(index->hasFocus());
    bool menuShown = false;
    QTimer closer;
    closer.setInterval(5);
    // The menu is closed only once the window system has delivered its activation: closed
    // before, the late activation would make the hidden menu the active window.
    connect(&closer, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu && menu->windowHandle() && QGuiApplication::focusWindow() == menu->windowHandle()) {
            menuShown = true;
            menu->close();
        }
    });
    closer.start();
    QTest::mousePress(edit, Qt::RightButton, {}, inside);
    // The menu comes as the window system reports the right button (the press here).
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, inside, edit->mapToGlobal(inside));
    QApplication::sendEvent(edit, &menuEvent);
    QTest::mouseRelease(edit, Qt::RightButton, {}, inside);
    QTRY_VERIFY(menuShown);
    closer.stop();
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(edit->selectedText(), QString());
    QCOMPARE(edit->Text(), u"Type New Name"_s);

    // A left press and release inside is the click that clears the placeholder.
    QTest::mouseClick(edit, Qt::LeftButton, {}, inside);
    QCOMPARE(edit->Text(), QString());
}

QTEST_MAIN(TestFocus)
#include "tst_focus.moc"
