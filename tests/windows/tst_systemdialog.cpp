// SPDX-License-Identifier: MIT
// The system's own open dialog as Select File shows it, on the windows platform in a real window:
// a helper thread finds the dialog by its class and owner, reads its controls and works them with
// the messages a user's clicks and keys send, while the program waits in the dialog's modal loop.
// It needs a display (scripts/windows.sh runs it under Wine on a private Xvfb display); with
// QV_DIALOG_SHOTS set to a folder, it hands over there for a screenshot of the dialog.
#include "systemdialog.h"
#include "testsupport.h"

#include "app/Unit1.h"
#include "platform/filectrl.h"
#include "platform/stdctrls.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Where the screenshot is taken, if anywhere: the dialog waits there until the picture is taken.
void handOverForPicture(const SystemDialog &dialog, QStringList &failures)
{
    const QString folder = qEnvironmentVariable("QV_DIALOG_SHOTS");
    if (folder.isEmpty())
        return;
    dialog.paint();
    QFile ready(QDir(folder).filePath(u"system-dialog.ready"_s));
    if (!ready.open(QIODevice::WriteOnly)) {
        failures << u"cannot write "_s + ready.fileName();
        return;
    }
    ready.close();
    const QString taken = QDir(folder).filePath(u"system-dialog.taken"_s);
    if (!waitUntil([&] { return QFile::exists(taken); }))
        failures << u"no screenshot was taken"_s;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

} // namespace

class TestSystemDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppUnderTest> app;
    std::unique_ptr<QTemporaryDir> tmp;
    QString path(const QString &name) const { return native(QDir(tmp->path()).filePath(name)); }
    quintptr mainWindow() const { return quintptr(MainForm->winId()); }
    // Select File, its dialog worked by `steps`; the steps' failures.
    QStringList selectFile(const DialogDriver::Steps &steps)
    {
        DialogDriver driver(mainWindow(), steps);
        QTest::mouseClick(MainForm->Button1, Qt::LeftButton);
        return driver.finish();
    }

private slots:
    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        for (const QString name : {u"a.txt"_s, u"b.txt"_s, u"c.jpg"_s}) {
            QFile file(QDir(tmp->path()).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        app = std::make_unique<AppUnderTest>();
        QVERIFY(app->showMain());
    }
    void cleanup()
    {
        app.reset();
        tmp.reset();
    }

    void showsDrivesAndTakesTypedPath();
    void startsFromLastFileAndGivesNothingWhenLeft_data();
    void startsFromLastFileAndGivesNothingWhenLeft();
    void refusesMissingFile();
    void blocksTheMainWindowWhileAnotherIsActive();
};

// The first showing: modal over the main window, in the user's Documents (not the folder the
// program was started in), the drives in its navigation, "*.*" as the one file type, and a full
// path typed in the name field is the file chosen.
void TestSystemDialog::showsDrivesAndTakesTypedPath()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(QDir().mkpath(documents));
    const QString marker = u"qv-documents-%1.txt"_s.arg(QCoreApplication::applicationPid());
    QFile markerFile(QDir(documents).filePath(marker));
    QVERIFY(markerFile.open(QIODevice::WriteOnly));
    markerFile.close();
    // Started from a folder of its own (as from the Start menu, in the install folder): the
    // dialog does not start there.
    const QString startedIn = QDir::currentPath();
    auto restore = qScopeGuard([&] {
        markerFile.remove();
        QDir::setCurrent(startedIn); // a folder in use as the current one cannot be removed
    });
    QVERIFY(QDir::setCurrent(tmp->path()));
    QStringList types, drives, listedFirst;
    bool mainTakesInput = true;
    const QStringList failures = selectFile([&](const SystemDialog &d, QStringList &failed) {
        mainTakesInput = d.ownerTakesInput();
        waitUntil([&] {
            listedFirst = d.listed();
            return listedFirst.contains(marker);
        });
        types = d.fileTypes();
        waitUntil([&] {
            drives = d.drives();
            return drives.size() >= 2;
        });
        d.type(SystemDialog::FileName, path(u"a.txt"_s));
        handOverForPicture(d, failed);
        d.press(SystemDialog::Open);
        if (!d.closes())
            failed << u"the dialog stayed open after Open with an existing file"_s;
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u"; "_s)));
    QVERIFY(!mainTakesInput);
    QVERIFY2(listedFirst.contains(marker), qPrintable(listedFirst.join(u" | "_s)));
    QCOMPARE(types, QStringList{u"*.*"_s});
    // Wine names a drive by its label and letter, "QV Data (D:)", and an unlabelled one "(C:)".
    for (const QString letter : {u"(C:)"_s, u"(Z:)"_s})
        QVERIFY2(drives.filter(letter).size() == 1, qPrintable(drives.join(u" | "_s)));
    QCOMPARE(SelectedFile, path(u"a.txt"_s));
    QCOMPARE(MainForm->Edit2->Text(), u"Source  "_s + native(tmp->path()));
    QCOMPARE(MainForm->FileListBox1->Items().toList(), (QStringList{u"a.txt"_s, u"b.txt"_s}));
}

void TestSystemDialog::startsFromLastFileAndGivesNothingWhenLeft_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << u"Cancel"_s;
    QTest::newRow("close box") << u"close"_s;
    QTest::newRow("Escape") << u"Escape"_s;
}

// The second showing starts in the last chosen file's folder with its name; leaving the dialog
// gives no file and changes nothing, and the showing after that starts there again.
void TestSystemDialog::startsFromLastFileAndGivesNothingWhenLeft()
{
    QFETCH(QString, how);
    QStringList failures = selectFile([&](const SystemDialog &d, QStringList &failed) {
        d.type(SystemDialog::FileName, path(u"b.txt"_s));
        d.press(SystemDialog::Open);
        if (!d.closes())
            failed << u"the dialog stayed open after Open with an existing file"_s;
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u"; "_s)));
    QCOMPARE(SelectedFile, path(u"b.txt"_s));
    MainForm->Edit1->SetText(u"Kept"_s);

    QString name;
    QStringList listed;
    failures = selectFile([&](const SystemDialog &d, QStringList &failed) {
        name = d.text(SystemDialog::FileName);
        waitUntil([&] {
            listed = d.listed();
            return listed.size() >= 3;
        });
        if (how == u"Cancel")
            d.press(SystemDialog::Cancel);
        else if (how == u"close")
            d.closeBox();
        else
            d.escape();
        if (!d.closes())
            failed << how + u" did not close the dialog"_s;
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u"; "_s)));
    QCOMPARE(name, u"b.txt"_s);
    listed.sort();
    QCOMPARE(listed, (QStringList{u"a.txt"_s, u"b.txt"_s, u"c.jpg"_s}));
    QCOMPARE(SelectedFile, path(u"b.txt"_s));
    QCOMPARE(MainForm->Edit1->Text(), u"Kept"_s);

    QString again;
    failures = selectFile([&](const SystemDialog &d, QStringList &failed) {
        again = d.text(SystemDialog::FileName);
        d.press(SystemDialog::Cancel);
        if (!d.closes())
            failed << u"Cancel did not close the dialog"_s;
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u"; "_s)));
    QCOMPARE(again, u"b.txt"_s);
}

// A missing file is refused with the system's box, the dialog staying open; a name typed then,
// without a folder, is taken in the folder shown.
void TestSystemDialog::refusesMissingFile()
{
    MainForm->OpenDialog1->SetFileName(path(u"a.txt"_s));
    QString message;
    bool stayedOpen = false;
    const QStringList failures = selectFile([&](const SystemDialog &d, QStringList &failed) {
        d.type(SystemDialog::FileName, u"missing.txt"_s);
        d.press(SystemDialog::Open);
        if (!d.answerBox(&message)) {
            failed << u"no box for a missing file, or it did not close"_s;
            return;
        }
        stayedOpen = d.isShown();
        d.type(SystemDialog::FileName, u"c.jpg"_s);
        d.press(SystemDialog::Open);
        if (!d.closes())
            failed << u"the dialog stayed open after Open with an existing file"_s;
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u"; "_s)));
    // The system's own words: Windows names the file, Wine says "File does not exist".
    QVERIFY(!message.isEmpty());
    QVERIFY(stayedOpen);
    QCOMPARE(SelectedFile, path(u"c.jpg"_s));
    QCOMPARE(MainForm->FileListBox1->Items().toList(), QStringList{u"c.jpg"_s});
}

// Select File while another window holds the activation (as for a moment when a click lands
// while the window manager hands it on): the dialog still belongs to the main window and blocks
// it.
void TestSystemDialog::blocksTheMainWindowWhileAnotherIsActive()
{
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    bool mainTakesInput = true;
    const QStringList failures = selectFile([&](const SystemDialog &d, QStringList &failed) {
        mainTakesInput = d.ownerTakesInput();
        d.press(SystemDialog::Cancel);
        if (!d.closes())
            failed << u"Cancel did not close the dialog"_s;
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u"; "_s)));
    QVERIFY(!mainTakesInput);
}

QTEST_MAIN(TestSystemDialog)
#include "tst_systemdialog.moc"
