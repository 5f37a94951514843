// SPDX-License-Identifier: MIT
// Input during a run, on the real window under X with a window manager: keys, clicks into the
// name field and the index field, Alt+A, the wheel and a file dropped on the window (refused)
// while a rename run goes on are discarded, not replayed after it, and so is input that comes
// after the run's last step; the window is laid out anew when resized meanwhile, shows the busy
// cursor, and the run's own question box shows the normal one and takes its answer. The run is
// made slow through the step seam; the input is sent by xdotool as a person's would be.
// The close box is no such input: during a run it asks the program to end after the step in
// progress, as TERM does (tst_engine endRequestStopsTheRun, e2e_endsignals.sh).
#include "app/Unit1.h"
#include "platform/longrun.h"
#include "core/sysutils.h"
#include "testsupport.h"

#include <QAccessible>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

bool xdotool(const QStringList &args)
{
    return QProcess::execute(u"xdotool"_s, args) == 0;
}

bool s_answered = false;
Qt::CursorShape s_cursorOverQuestion = Qt::BlankCursor;

// Lets the run go on serving its window for a while: what makes it slow.
void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        LongRun::breathe();
}

// Serves the window, as the run does, until the condition holds (at most 10 s).
template <class F> bool spinUntil(F condition)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > 10000)
            return false;
        QGuiApplication::sync();
        LongRun::breathe();
    }
    return true;
}

// xdotool's words for a click of the button at the middle of the widget.
QStringList clickOn(QWidget *w, int button)
{
    const QPoint p = w->mapToGlobal(w->rect().center());
    return {u"mousemove"_s, QString::number(p.x()), QString::number(p.y()), u"click"_s,
            QString::number(button)};
}

// Answers the next message box with Enter (Yes), as a person would, once it has the keyboard.
void answerQuestion(int triesLeft = 1000)
{
    QTimer::singleShot(10, [triesLeft] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->isActiveWindow()) {
            const QCursor *c = QGuiApplication::overrideCursor();
            s_cursorOverQuestion = c ? c->shape() : Qt::ArrowCursor;
            s_answered = xdotool({u"key"_s, u"Return"_s});
        } else if (triesLeft > 0)
            answerQuestion(triesLeft - 1);
    });
}

} // namespace

class TestInputDuringRun : public QObject
{
    Q_OBJECT
private slots:
    void inputDuringRunIsDiscarded();
};

void TestInputDuringRun::inputDuringRunIsDiscarded()
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(u"photos"_s);
    QVERIFY(QDir().mkpath(folder));
    for (const char *n : {"a1", "a2", "a3", "a4", "a5"})
        QVERIFY(writeFile(folder + u'/' + QLatin1String(n) + u".dat"_s));
    // The third new name is taken by a folder: that step fails and the run asks.
    QVERIFY(QDir(folder).mkdir(u"Trip003.dat"_s));
    // What a file manager drops during the run.
    const QString other = tmp.filePath(u"other/b.txt"_s);
    QVERIFY(QDir().mkpath(tmp.filePath(u"other"_s)));
    QVERIFY(writeFile(other));

    AppUnderTest app;
    QVERIFY(app.showMain());
    QTRY_VERIFY(MainForm->isActiveWindow());
    ScriptedOpenDialog open;
    open.answer(folder + u"/a1.dat"_s);
    MainForm->Button1->click();
    QCOMPARE(MainForm->FileListBox1->Items().Count(), 5);
    MainForm->Edit1->SetText(u"Trip"_s);
    QVERIFY(MainForm->Button2->isEnabled());

    int runs = 0;
    bool sentInput = false, relaidOut = false, dropEnded = false, sentAtEnd = false;
    QProcess dropper;
    Qt::CursorShape cursorDuringRun = Qt::ArrowCursor;
    bool busyDuringRun = false; // as a screen reader reads the window
    const int discardedBefore = LongRun::discardedInput();
    const int widthBefore = MainForm->Width();
    const int applyLeftBefore = MainForm->Button2->Left();
    const LongRun::StepHook previous = LongRun::setStepHook([&](int done) {
        // A second run would be input that was replayed: it ends at once, and the checks tell.
        if (done == 0 && ++runs > 1)
            throw EAbort();
        if (done < 0) {
            // The run has done its last step and read the list again; what comes now is past
            // every periodic pass: a click on an entry (a press selects it), a letter, Alt+A.
            if (!sentAtEnd) {
                sentAtEnd = true;
                auto *list = MainForm->FileListBox1;
                const QPoint p =
                    list->viewport()->mapToGlobal(list->visualRect(list->model()->index(0, 0)).center());
                xdotool({u"mousemove"_s, QString::number(p.x()), QString::number(p.y()), u"click"_s, u"1"_s});
                xdotool({u"type"_s, u"Z"_s});
                xdotool({u"key"_s, u"alt+a"_s});
            }
            return;
        }
        if (done == 1 && !sentInput) {
            sentInput = true;
            if (const QCursor *c = QGuiApplication::overrideCursor())
                cursorDuringRun = c->shape();
            busyDuringRun = QAccessible::queryAccessibleInterface(MainForm)->state().busy;
            // A click into the name field, one into the index field (its press would take the
            // focus), a letter, Alt+A, the wheel over the list.
            xdotool(clickOn(MainForm->Edit1, 1));
            xdotool(clickOn(MainForm->InitIndex, 1));
            xdotool({u"type"_s, u"Z"_s});
            xdotool({u"key"_s, u"alt+a"_s});
            xdotool(clickOn(MainForm->FileListBox1, 5));
            // The drop is answered while the run serves the window.
            dropper.start(
                u"/usr/bin/python3"_s,
                {QStringLiteral(QV_XDND_DROP), QString::number(MainForm->winId()), u"80"_s, u"150"_s, other});
            dropEnded = dropper.waitForStarted() &&
                        spinUntil([&] { return dropper.state() == QProcess::NotRunning; });
            // Made larger meanwhile: the window follows and lays its controls out again.
            xdotool({u"windowsize"_s, QString::number(MainForm->winId()), QString::number(widthBefore + 120),
                     QString::number(MainForm->Height())});
            relaidOut = spinUntil([&] { return MainForm->Button2->Left() != applyLeftBefore; });
        }
        if (done == 2)
            answerQuestion(); // the question about the taken name comes next
        spin(150);
    });

    // Kept to the end of the test: a run that starts after this one must meet it too.
    const auto restoreHook = qScopeGuard([&] { LongRun::setStepHook(previous); });
    MainForm->Button2->click();

    QCOMPARE(runs, 1);
    QVERIFY(sentInput);
    QVERIFY(sentAtEnd);
    QVERIFY(s_answered);
    QCOMPARE(s_cursorOverQuestion, Qt::ArrowCursor);
    // No press reached a control: the focus stayed, no entry is selected for Expel to remove.
    QCOMPARE(QApplication::focusWidget(), MainForm->Edit1);
    QCOMPARE(MainForm->FileListBox1->SelCount(), 0);
    QVERIFY(relaidOut);
    QVERIFY(dropEnded);
    QCOMPARE(dropper.readAllStandardOutput().trimmed(), QByteArray("refused"));
    QCOMPARE(cursorDuringRun, Qt::WaitCursor);
    QVERIFY(busyDuringRun);
    QVERIFY(!QAccessible::queryAccessibleInterface(MainForm)->state().busy);
    QVERIFY(LongRun::discardedInput() > discardedBefore);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(namesIn(folder), (QStringList{u"Trip001.dat"_s, u"Trip002.dat"_s, u"Trip003.dat"_s,
                                           u"Trip004.dat"_s, u"Trip005.dat"_s, u"a3.dat"_s}));

    // Nothing comes back after the run: the next key typed lands on the alias as it was, and no
    // second run starts.
    QTRY_VERIFY(MainForm->isActiveWindow());
    MainForm->Edit1->SetFocus();
    QVERIFY(xdotool({u"key"_s, u"End"_s, u"Q"_s}));
    QTRY_COMPARE(MainForm->Edit1->Text(), u"TripQ"_s);
    QCOMPARE(runs, 1);
    QCOMPARE(MainForm->Label2->Caption(), u"Renaming Incomplete"_s);
    QCOMPARE(SelectedFile, folder + u"/a1.dat"_s);
}

QTEST_MAIN(TestInputDuringRun)
#include "input_during_run.moc"
