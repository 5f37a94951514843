// MessageDlg and MessageBeep: what a box asks for, and the real Qt box answering as the runs expect.
#include "dialogs.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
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
        << int(mtError) << QList<int>{mbYes, mbNo} << "Error" << int(QMessageBox::Critical)
        << QStringList{"&Yes", "&No"} << QList<int>{6, 7} << 6 << 7;
    QTest::newRow("warning, yes and no")
        << int(mtWarning) << QList<int>{mbYes, mbNo} << "Warning" << int(QMessageBox::Warning)
        << QStringList{"&Yes", "&No"} << QList<int>{6, 7} << 6 << 7;
    QTest::newRow("error, OK") << int(mtError) << QList<int>{mbOK} << "Error" << int(QMessageBox::Critical)
                               << QStringList{"OK"} << QList<int>{1} << 1 << 1;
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
    messages.answer({7});
    TMsgDlgButtons set;
    for (int b : buttons)
        set.append(TMsgDlgBtn(b));

    QCOMPARE(MessageDlg(QStringLiteral("line 1\n\tline 2 "), TMsgDlgType(type), set, 0), 7);

    QCOMPARE(messages.asked().size(), 1);
    const MessageBoxRequest &r = messages.asked().first();
    QCOMPARE(r.caption, caption);
    QCOMPARE(r.text, QStringLiteral("line 1\n\tline 2 "));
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
    QCOMPARE(r.closeResult, 2);
}

// The real Qt box, no presenter: what the user does gives the result the runs act on.
void TestDialogs::realBoxAnswers_data()
{
    QTest::addColumn<bool>("yesNo");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    QTest::newRow("click Yes") << true << "click &Yes" << 6;
    QTest::newRow("click No") << true << "click &No" << 7;
    QTest::newRow("Enter takes the default Yes") << true << "enter" << 6;
    QTest::newRow("Escape takes No") << true << "escape" << 7;
    QTest::newRow("Alt+N") << true << "alt+n" << 7;
    QTest::newRow("close box gives Cancel") << true << "close" << 2;
    QTest::newRow("click OK") << false << "click OK" << 1;
    QTest::newRow("OK box closed") << false << "close" << 2;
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
    RealMessageBoxDriver driver([&](QMessageBox *box) {
        if (action.startsWith("click ")) {
            if (QAbstractButton *b = RealMessageBoxDriver::button(box, action.mid(6)))
                b->click();
        } else if (action == "enter") {
            QTest::keyClick(box, Qt::Key_Return);
        } else if (action == "escape") {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (action == "alt+n") {
            QTest::keyClick(box, Qt::Key_N, Qt::AltModifier);
        } else {
            RealMessageBoxDriver::closeByFrame(box);
        }
    });

    const int answer =
        yesNo ? MessageDlg(QStringLiteral("Renaming of \nx\nfailed. "), mtError, {mbYes, mbNo}, 0)
              : MessageDlg(QStringLiteral("The Name of the File is too Long"), mtWarning, {mbOK}, 0);

    QVERIFY(driver.found);
    QCOMPARE(answer, result);
    QCOMPARE(driver.title, yesNo ? QStringLiteral("Error") : QStringLiteral("Warning"));
    QCOMPARE(driver.icon, yesNo ? QMessageBox::Critical : QMessageBox::Warning);
    QCOMPARE(driver.text, yesNo ? QStringLiteral("Renaming of \nx\nfailed. ")
                                : QStringLiteral("The Name of the File is too Long"));
    QCOMPARE(driver.buttons, yesNo ? (QStringList{"&Yes", "&No"}) : QStringList{"OK"});
    QCOMPARE(driver.defaultButton, yesNo ? QStringLiteral("&Yes") : QStringLiteral("OK"));
    QCOMPARE(driver.modality, Qt::ApplicationModal);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2((driver.centre - screenCentre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("box centre %1,%2").arg(driver.centre.x()).arg(driver.centre.y())));
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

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
