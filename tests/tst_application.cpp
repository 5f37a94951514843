// SPDX-License-Identifier: MIT
// The application object: the error box, the dispatch point and the event rule, form creation,
// the start-up guard, the end of the program and the window icon.
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "platform/forms.h"
#include "platform/stdctrls.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QFontInfo>
#include <QIcon>
#include <QProcess>
#include <QTemporaryDir>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <algorithm>
#ifdef Q_OS_WIN
#include "fontface_win.h"

#include <QFileDialog>
#include <QMessageBox>
#endif

using namespace Qt::StringLiterals;

class TestApplication : public QObject
{
    Q_OBJECT
private slots:
    void errorBoxText_data();
    void errorBoxText();
    void errorBoxLooks();
    void userHandlerErrorIsShownAndProgramGoesOn();
    void nestedHandlerErrorAbandonsOuterHandler();
    void abortIsSilent();
    void createFormAssignsGlobalFirst();
    void createFormResetsGlobalOnFailure();
    void guardShowsForeignObjectsWithoutText();
    void closingMainFormEndsTheLoop();
    void windowIconComesInEveryLauncherSize();
    void everyWindowDrawsInSans();
#ifndef Q_OS_WIN
    void proportionalFontWithLiberationAlone();
#endif
};

void TestApplication::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << u"'x' is not a valid integer value"_s
                            << u"'x' is not a valid integer value."_s;
    QTest::newRow("digit") << u"code 42"_s << u"code 42."_s;
    QTest::newRow("colon") << u"Reason:"_s << u"Reason:."_s;
    QTest::newRow("question") << u"Why?"_s << u"Why?."_s;
    QTest::newRow("full stop") << u"Done."_s << u"Done."_s;
    QTest::newRow("bang") << u"Stop!"_s << u"Stop!"_s;
    QTest::newRow("paren") << u"(busy)"_s << u"(busy)"_s;
    QTest::newRow("dash") << u"a -"_s << u"a -"_s;
    QTest::newRow("apostrophe") << u"'x'"_s << u"'x'"_s;
    QTest::newRow("blank") << u"trailing "_s << u"trailing "_s;
    QTest::newRow("empty") << u""_s << u""_s;
}

void TestApplication::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(TApplication::errorBoxText(message), shown);
}

void TestApplication::errorBoxLooks()
{
    AppUnderTest app;
    ScriptedMessages boxes;
    Application->ShowException(EConvertError(u"'' is not a valid integer value"_s));
    QCOMPARE(boxes.asked().size(), 1);
    const MessageBoxRequest &r = boxes.asked().first();
    QCOMPARE(r.caption, u"Quorvantel"_s);
    QCOMPARE(r.text, u"'' is not a valid integer value."_s);
    QCOMPARE(r.icon, QMessageBox::Critical);
    QCOMPARE(r.buttons.size(), 1);
    QCOMPARE(r.buttons.first().caption, u"OK"_s);
}

void TestApplication::userHandlerErrorIsShownAndProgramGoesOn()
{
    AppUnderTest app;
    ScriptedMessages boxes;
    QVERIFY(app.showMain());
    int runs = 0;
    MainForm->Button1->OnClick = [&](QObject *) {
        ++runs;
        throw EInOutError(u"Cannot read the folder"_s);
    };
    QTest::mouseClick(MainForm->Button1, Qt::LeftButton);
    QCOMPARE(runs, 1);
    QCOMPARE(boxes.asked().size(), 1);
    QCOMPARE(boxes.asked().first().text, u"Cannot read the folder."_s);
    // The program goes on: the next click runs the handler again.
    QTest::mouseClick(MainForm->Button1, Qt::LeftButton);
    QCOMPARE(runs, 2);
    QCOMPARE(boxes.asked().size(), 2);
}

void TestApplication::nestedHandlerErrorAbandonsOuterHandler()
{
    AppUnderTest app;
    ScriptedMessages boxes;
    QVERIFY(app.showMain());
    QStringList trace;
    // The outer handler sets the other box from code; the inner handler fails.
    MainForm->Select1->OnClick = [&](QObject *) {
        trace << u"outer start"_s;
        MainForm->Select_all->SetChecked(true);
        trace << u"outer end"_s;
    };
    MainForm->Select_all->OnClick = [&](QObject *) {
        trace << u"inner"_s;
        throw Exception(u"inner failed"_s);
    };
    QTest::mouseClick(MainForm->Select1, Qt::LeftButton, {}, QPoint(5, 8));
    QCOMPARE(trace, QStringList({u"outer start"_s, u"inner"_s}));
    QCOMPARE(boxes.asked().size(), 1);
    QCOMPARE(boxes.asked().first().text, u"inner failed."_s);
    // What the inner handler's caller did stays done.
    QVERIFY(MainForm->Select_all->Checked());
}

void TestApplication::abortIsSilent()
{
    AppUnderTest app;
    ScriptedMessages boxes;
    QVERIFY(app.showMain());
    MainForm->Button1->OnClick = [](QObject *) { throw EAbort(); };
    QTest::mouseClick(MainForm->Button1, Qt::LeftButton);
    QCOMPARE(boxes.asked().size(), 0);
}

namespace {
struct Probe : TForm {
    static Probe **global;
    static bool sawItself;
    Probe() { sawItself = global && *global == this; }
};
Probe **Probe::global = nullptr;
bool Probe::sawItself = false;

struct Failing : TForm {
    Failing() { throw Exception(u"cannot build"_s); }
};
} // namespace

void TestApplication::createFormAssignsGlobalFirst()
{
    AppUnderTest app; // the main form exists already
    Probe *probe = nullptr;
    Probe::global = &probe;
    Application->CreateForm(probe);
    QVERIFY(Probe::sawItself);
    QVERIFY(probe);
    QVERIFY(Application->MainForm() == MainForm); // the first form created stays the main form
}

void TestApplication::createFormResetsGlobalOnFailure()
{
    AppUnderTest app;
    Failing *form = reinterpret_cast<Failing *>(quintptr(1));
    QVERIFY_THROWS_EXCEPTION(Exception, Application->CreateForm(form));
    QVERIFY(form == nullptr);
}

void TestApplication::guardShowsForeignObjectsWithoutText()
{
    AppUnderTest app;
    ScriptedMessages boxes;
    QCOMPARE(Application->RunGuarded([] { throw 42; }), 0);
    QCOMPARE(Application->RunGuarded([] { throw std::runtime_error("not ours"); }), 0);
    QCOMPARE(Application->RunGuarded([] { throw Exception(u"Form cannot be built"_s); }), 0);
    QCOMPARE(boxes.asked().size(), 3);
    for (const MessageBoxRequest &r : boxes.asked())
        QCOMPARE(r.caption, u"Quorvantel"_s);
    QCOMPARE(boxes.asked()[0].text, QString());
    QCOMPARE(boxes.asked()[1].text, QString());
    QCOMPARE(boxes.asked()[2].text, u"Form cannot be built."_s);
}

void TestApplication::closingMainFormEndsTheLoop()
{
    AppUnderTest app;
    QTimer::singleShot(0, MainForm, [] {
        DirDialog->show(); // closing the dialog alone must not end the program
        DirDialog->close();
        QVERIFY(!Application->Terminated());
        MainForm->close();
    });
    Application->Run(); // returns once the main form is closed
    QVERIFY(Application->Terminated());
    QVERIFY(MainForm->isHidden());
}

void TestApplication::windowIconComesInEveryLauncherSize()
{
    AppUnderTest app;
    const QIcon icon = QGuiApplication::windowIcon();
    const QList<int> sizes{16, 32, 48, 64, 128, 256};
    QList<int> offered;
    for (const QSize &size : icon.availableSizes())
        offered.append(size.width());
    std::sort(offered.begin(), offered.end());
    QCOMPARE(offered, sizes);
    for (int size : sizes) {
        // Each size is the picture drawn for it, not another one scaled.
        const QImage drawn(u":/res/icons/quorvantel-%1.png"_s.arg(size));
        QCOMPARE(drawn.size(), QSize(size, size));
        const QImage shown = icon.pixmap(QSize(size, size), 1.0).toImage();
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32), drawn.convertToFormat(QImage::Format_ARGB32));
    }
}

// Every window draws its texts in a sans face: the forms, which ask for one, and the windows Qt
// builds itself in the system's dialog font (the question and error boxes, Qt's own dialogs).
// Whether a face is sans is the system's word (its family class), not a list of names. Only on
// the windows platform (scripts/windows.sh runs this case once more on it under Wine): elsewhere
// the system's fonts are not the ones the program meets.
void TestApplication::everyWindowDrawsInSans()
{
#ifdef Q_OS_WIN
    if (QGuiApplication::platformName() != u"windows"_s)
        QSKIP("the system's dialog fonts come with the windows platform");
    AppUnderTest app;
    QMessageBox box(QMessageBox::Critical, u"Quorvantel"_s, u"'' is not a valid integer value."_s,
                    QMessageBox::Ok);
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QList<QWidget *> windows = {MainForm, DirDialog, &box, &dialog};
    for (QWidget *window : windows) {
        QList<QWidget *> widgets = window->findChildren<QWidget *>();
        widgets.prepend(window);
        for (QWidget *w : widgets) {
            const QString family = QFontInfo(w->font()).family();
            const SystemFace face = systemFace(family);
            const QString where = u"%1 in %2: %3 (%4)"_s.arg(
                QString::fromLatin1(w->metaObject()->className()), window->windowTitle(), family, face.face);
            QVERIFY2(face.face.compare(family, Qt::CaseInsensitive) == 0, qPrintable(where));
            QVERIFY2(face.sans, qPrintable(where));
        }
    }
#else
    QSKIP("the system's dialog fonts are those of Windows");
#endif
}
#ifndef Q_OS_WIN
// The fonts a minimal install has with the program's package: Liberation only. Checked in a child
// of this suite that sees those fonts alone.
void TestApplication::proportionalFontWithLiberationAlone()
{
    if (qEnvironmentVariableIsSet("QV_FONT_CHILD")) {
        AppUnderTest app;
        for (const QFont &font :
             {QApplication::font(), QApplication::font("QMessageBox"), QFont(u"Sans Serif"_s)}) {
            const QFontInfo shown(font);
            QVERIFY2(!shown.fixedPitch(), qPrintable(shown.family()));
        }
        return;
    }
    const QString liberation = u"/usr/share/fonts/truetype/liberation2"_s;
    if (!QFileInfo(liberation + u"/LiberationSans-Regular.ttf"_s).isFile())
        QSKIP("fonts-liberation2 is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile conf(dir.filePath(u"fonts.conf"_s));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(u"<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
               "<fontconfig><dir>%1</dir><include ignore_missing=\"yes\">/etc/fonts/conf.d</include>"
               "<cachedir>%2</cachedir></fontconfig>\n"_s.arg(liberation, dir.filePath(u"cache"_s))
                   .toUtf8());
    conf.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"FONTCONFIG_FILE"_s, conf.fileName());
    env.insert(u"QV_FONT_CHILD"_s, u"1"_s);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {u"proportionalFontWithLiberationAlone"_s});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
}
#endif

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
