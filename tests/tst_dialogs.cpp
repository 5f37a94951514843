// SPDX-License-Identifier: MIT
// MessageDlg and MessageBeep: what a box asks for, and the real Qt box answering as the runs expect.
#include "platform/dialogs.h"
#include "testwidgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

// Tests message boxes at two levels, and the beep hook. With a ScriptedMessages in place,
// MessageDlg returns a scripted answer and the request it made is compared field by field. Without
// one, the real box opens and a RealMessageBoxDriver, set up beforehand, acts on it while
// MessageDlg waits. The expected numbers are the results callers get back, such as 6 for Yes and 7
// for No.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots. A box drawn by the platform would not offer the Qt
    // buttons that the driver clicks and reads.
    void initTestCase() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
    void asksTypeAndButtons_data();
    void asksTypeAndButtons();
    void realBoxAnswers_data();
    void realBoxAnswers();
    void beepGoesThroughTheHook();
};

void TestDialogs::asksTypeAndButtons_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("buttons");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QList<int>>("results");
    QTest::addColumn<int>("defaultResult");
    QTest::addColumn<int>("escapeResult");
    QTest::newRow("error, yes and no")
        << int(mtError) << QList<int>{mbYes, mbNo} << u"Error"_s << int(QMessageBox::Critical)
        << QStringList{u"&Yes"_s, u"&No"_s} << QList<int>{6, 7} << 6 << 7;
    QTest::newRow("warning, yes and no")
        << int(mtWarning) << QList<int>{mbYes, mbNo} << u"Warning"_s << int(QMessageBox::Warning)
        << QStringList{u"&Yes"_s, u"&No"_s} << QList<int>{6, 7} << 6 << 7;
    // With a single button, both Enter and Escape lead to it, hence 1 for both.
    QTest::newRow("error, OK") << int(mtError) << QList<int>{mbOK} << u"Error"_s << int(QMessageBox::Critical)
                               << QStringList{u"OK"_s} << QList<int>{1} << 1 << 1;
}

void TestDialogs::asksTypeAndButtons()
{
    QFETCH(int, type);
    QFETCH(QList<int>, buttons);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    QFETCH(QStringList, captions);
    QFETCH(QList<int>, results);
    QFETCH(int, defaultResult);
    QFETCH(int, escapeResult);
    ScriptedMessages messages;
    // The script answers 7 in each row, even for the box that has only OK, so the result shows
    // that the answer is passed through unaltered.
    messages.answer({7});
    TMsgDlgButtons set;
    for (int b : buttons)
        set.append(TMsgDlgBtn(b));

    // The line break, the tab and the trailing space have to reach the request unchanged, with no
    // trimming.
    QCOMPARE(MessageDlg(u"line 1\n\tline 2 "_s, TMsgDlgType(type), set, 0), 7);

    QCOMPARE(messages.asked().size(), 1);
    const MessageBoxRequest &r = messages.asked().first();
    QCOMPARE(r.caption, caption);
    QCOMPARE(r.text, u"line 1\n\tline 2 "_s);
    QCOMPARE(int(r.icon), icon);
    QStringList seenCaptions;
    QList<int> seenResults;
    for (const MessageBoxButton &b : r.buttons) {
        seenCaptions.append(b.caption);
        seenResults.append(b.result);
    }
    QCOMPARE(seenCaptions, captions);
    QCOMPARE(seenResults, results);
    QCOMPARE(r.defaultResult, defaultResult);
    QCOMPARE(r.escapeResult, escapeResult);
    // Closing gives 2 in each row, separate from the Escape result, which is 7 or 1 here.
    QCOMPARE(r.closeResult, 2);
}

// The real Qt box, no presenter: what the user does gives the result the runs act on.
void TestDialogs::realBoxAnswers_data()
{
    QTest::addColumn<bool>("yesNo");
    // A word for the driver to act on. After "click " comes the button's caption, ampersand
    // included, which the test cuts out with mid(6).
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    QTest::newRow("click Yes") << true << u"click &Yes"_s << 6;
    QTest::newRow("click No") << true << u"click &No"_s << 7;
    QTest::newRow("Enter takes the default Yes") << true << u"enter"_s << 6;
    QTest::newRow("Escape takes No") << true << u"escape"_s << 7;
    QTest::newRow("Alt+N") << true << u"alt+n"_s << 7;
    QTest::newRow("close box gives Cancel") << true << u"close"_s << 2;
    QTest::newRow("click OK") << false << u"click OK"_s << 1;
    QTest::newRow("OK box closed") << false << u"close"_s << 2;
}

void TestDialogs::realBoxAnswers()
{
    QFETCH(bool, yesNo);
    QFETCH(QString, action);
    QFETCH(int, result);
    // An active window in a corner: the box centres on the screen, not on it.
    QWidget corner;
    corner.setGeometry(0, 0, 200, 120);
    corner.show();
    corner.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&corner));
    // Built before MessageDlg is called, because that call returns only once the box has been
    // answered. The last branch serves "close", the one action word left.
    RealMessageBoxDriver driver([&](QMessageBox *box) {
        if (action.startsWith(u"click "_s)) {
            if (QAbstractButton *b = RealMessageBoxDriver::button(box, action.mid(6)))
                b->click();
        } else if (action == u"enter"_s) {
            QTest::keyClick(box, Qt::Key_Return);
        } else if (action == u"escape"_s) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (action == u"alt+n"_s) {
            QTest::keyClick(box, Qt::Key_N, Qt::AltModifier);
        } else {
            RealMessageBoxDriver::closeByFrame(box);
        }
    });

    const int answer = yesNo ? MessageDlg(u"Renaming of \nx\nfailed. "_s, mtError, {mbYes, mbNo}, 0)
                             : MessageDlg(u"The Name of the File is too Long"_s, mtWarning, {mbOK}, 0);

    // Checked first, since the driver's other fields describe a box only if it found one.
    QVERIFY(driver.found);
    QCOMPARE(answer, result);
    QCOMPARE(driver.title, yesNo ? u"Error"_s : u"Warning"_s);
    QCOMPARE(driver.icon, yesNo ? QMessageBox::Critical : QMessageBox::Warning);
    QCOMPARE(driver.text, yesNo ? u"Renaming of \nx\nfailed. "_s : u"The Name of the File is too Long"_s);
    // The inner parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    QCOMPARE(driver.buttons, yesNo ? (QStringList{u"&Yes"_s, u"&No"_s}) : QStringList{u"OK"_s});
    QCOMPARE(driver.defaultButton, yesNo ? u"&Yes"_s : u"OK"_s);
    QCOMPARE(driver.modality, Qt::ApplicationModal);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // The horizontal and vertical distances are added, which leaves room for rounding: one pixel
    // off in each direction makes 2 and passes, while 2 and 1 make 3 and fail.
    QVERIFY2((driver.centre - screenCentre).manhattanLength() <= 2,
             qPrintable(u"box centre %1,%2"_s.arg(driver.centre.x()).arg(driver.centre.y())));
    // Keeps processing events until no modal window is left, so that the next row does not start
    // under this box.
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

// The counter has to exist before the calls it records. Two equal beeps give two entries, so
// repeats are not merged.
void TestDialogs::beepGoesThroughTheHook()
{
    BeepCounter beeps;
    MessageBeep(0xFFFF);
    MessageBeep(0xFFFF);
    QCOMPARE(beeps.count(), 2);
    QCOMPARE(beeps.types(), (QList<unsigned>{0xFFFF, 0xFFFF}));
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
