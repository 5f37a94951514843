// The focus rule of the main window through the real open dialog and its modal loop: a move of
// the focus between two controls (Tab, Shift+Tab, a click, Select File putting it into the name
// field) is an exit and an entry, with the name field's text selected on entry by keyboard or
// program; the window losing and regaining activation is neither. Beside it the click rules of
// the name field.
#include "Unit1.h"
#include "testsupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Answers the next real open dialog with a path once it is the active window, as a user who
// types the name and presses Enter.
class RealOpenDialogAnswer : public QObject
{
public:
    explicit RealOpenDialogAnswer(const QString &path) : m_path(path)
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isActiveWindow())
                return;
            m_timer.stop();
            answered = true;
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            edit->setText(m_path);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        m_timer.start();
    }
    bool answered = false;

private:
    QString m_path;
    QTimer m_timer;
};

} // namespace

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
        other.setWindowTitle(QStringLiteral("another program"));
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
        QVERIFY(writeFile(path("a.txt"), "a"));
        QVERIFY(writeFile(path("b.txt"), "b"));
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
    QTest::newRow("Tab from the index field") << "InitIndex"
                                              << "tab"
                                              << "Trip"
                                              << "001"
                                              << "Edit1";
    QTest::newRow("Shift+Tab from the path line") << "Edit2"
                                                  << "backtab"
                                                  << "Trip"
                                                  << ""
                                                  << "Edit1";
    QTest::newRow("click from the index field") << "InitIndex"
                                                << "click"
                                                << ""
                                                << "001"
                                                << "Edit1";
    QTest::newRow("Select File from the index field") << "InitIndex"
                                                      << "alt+s"
                                                      << "Trip"
                                                      << "001"
                                                      << "Edit1";
    QTest::newRow("Select File clicked") << "Edit1"
                                         << "click Select File"
                                         << "Trip"
                                         << ""
                                         << "Edit1";
    QTest::newRow("Select File from a check box") << "Select1"
                                                  << "alt+s"
                                                  << "Trip"
                                                  << ""
                                                  << "Edit1";
    QTest::newRow("Select File from the source list") << "FileListBox1"
                                                      << "alt+s"
                                                      << "Trip"
                                                      << ""
                                                      << "Edit1";
    QTest::newRow("Select File from the name field") << "Edit1"
                                                     << "alt+s"
                                                     << "ri"
                                                     << ""
                                                     << "Edit1";
    QTest::newRow("reactivation in the name field") << "Edit1"
                                                    << "reactivate"
                                                    << "ri"
                                                    << ""
                                                    << "Edit1";
    QTest::newRow("reactivation in the index field") << "InitIndex"
                                                     << "reactivate"
                                                     << ""
                                                     << ""
                                                     << "InitIndex";
}

void TestFocus::focusRule()
{
    QFETCH(QString, from);
    QFETCH(QString, way);
    QFETCH(QString, selected);
    QFETCH(QString, index);
    QFETCH(QString, focus);
    TEdit *edit = MainForm->Edit1;
    edit->SetText(QStringLiteral("Trip"));
    MainForm->InitIndex->SetText(QString());
    QWidget *start = control(from);
    QVERIFY(start);
    start->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), start);
    if (start == edit)
        edit->setSelection(1, 2);

    std::unique_ptr<RealOpenDialogAnswer> answer;
    if (way == "tab") {
        QTest::keyClick(start, Qt::Key_Tab);
    } else if (way == "backtab") {
        QTest::keyClick(start, Qt::Key_Tab, Qt::ShiftModifier);
    } else if (way == "click") {
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(4, edit->height() / 2));
    } else if (way == "alt+s") {
        answer = std::make_unique<RealOpenDialogAnswer>(path("a.txt"));
        QTest::keyClick(start, Qt::Key_S, Qt::AltModifier);
    } else if (way == "click Select File") {
        answer = std::make_unique<RealOpenDialogAnswer>(path("a.txt"));
        QTest::mouseClick(MainForm->Button1, Qt::LeftButton);
    } else if (way == "reactivate") {
        QVERIFY(reactivate());
    }
    if (answer) {
        QVERIFY(answer->answered);
        QCOMPARE(SelectedFile, QDir::toNativeSeparators(path("a.txt"))); // the system's separators
    }
    // The keyboard is back in the window, on the control the rule gives.
    QTRY_VERIFY(MainForm->isActiveWindow());
    QTRY_COMPARE(QApplication::focusWidget(), control(focus));
    QCOMPARE(edit->Text(), QStringLiteral("Trip"));
    QCOMPARE(edit->selectedText(), selected);
    QCOMPARE(MainForm->InitIndex->Text(), index);
}

void TestFocus::mouseFlowThroughTheRealDialog()
{
    // Select File clicked with the mouse, the file picked in the real dialog, a name typed, Apply
    // clicked: the typed name replaces the placeholder.
    RealOpenDialogAnswer answer(path("a.txt"));
    QTest::mouseClick(MainForm->Button1, Qt::LeftButton);
    QVERIFY(answer.answered);
    QTRY_VERIFY(MainForm->isActiveWindow());
    QTRY_COMPARE(QApplication::focusWidget(), MainForm->Edit1);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Trip"));
    QTest::mouseClick(MainForm->Button2, Qt::LeftButton);
    QCOMPARE(namesIn(dir->path()), QStringList({"Trip001.txt", "Trip002.txt"}));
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
    RealOpenDialogAnswer again(path("Trip001.txt"));
    QTest::keyClick(index, Qt::Key_S, Qt::AltModifier);
    QVERIFY(again.answered);
    QCOMPARE(index->Text(), QStringLiteral("001"));
    QTRY_COMPARE(QApplication::focusWidget(), MainForm->Edit1);
    QTest::keyClicks(MainForm->Edit1, QStringLiteral("Day"));
    QTest::keyClick(MainForm->Edit1, Qt::Key_A, Qt::AltModifier);
    QCOMPARE(namesIn(dir->path()), QStringList({"Day001.txt", "Day002.txt"}));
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
    QCOMPARE(edit->Text(), QStringLiteral("Type New Name"));

    // A right click into the unfocused field opens its menu and selects nothing; it is no click.
    index->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(index->hasFocus());
    bool menuShown = false;
    QTimer closer;
    closer.setInterval(5);
    connect(&closer, &QTimer::timeout, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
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
    QCOMPARE(edit->Text(), QStringLiteral("Type New Name"));

    // A left press and release inside is the click that clears the placeholder.
    QTest::mouseClick(edit, Qt::LeftButton, {}, inside);
    QCOMPARE(edit->Text(), QString());
}

QTEST_MAIN(TestFocus)
#include "tst_focus.moc"
