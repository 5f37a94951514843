// SPDX-License-Identifier: MIT
// The renaming engine: the index counter and both runs, on real folders, with scripted answers to
// the runs' boxes. Every file holds its own original name, so the tests see where each one went.
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/safeguards.h"
#include "core/fileops.h"
#include "platform/longrun.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <cstring>
#include <mutex>

#ifndef Q_OS_WIN
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace {

const QString Completed = u"Action completed"_s;
const QString Incomplete = u"Renaming Incomplete"_s;
const QString Before = u"You are about to rename Files"_s;

// What the window showed at the moment each box was asked for.
class AskContext
{
public:
    explicit AskContext(const BeepCounter &beeps) : m_beeps(beeps)
    {
        m_inner = setMessageBoxPresenter([this](const MessageBoxRequest &r) {
            label2.append(MainForm->Label2->Caption());
            initIndex.append(MainForm->InitIndex->Text());
            beepsBefore.append(m_beeps.count());
            if (during)
                during();
            return m_inner(r);
        });
    }
    ~AskContext() { setMessageBoxPresenter(std::move(m_inner)); }
    QStringList label2, initIndex;
    QList<int> beepsBefore;
    std::function<void()> during;

private:
    const BeepCounter &m_beeps;
    MessageBoxPresenter m_inner;
};

// "name=content" for each file of a folder and "name/" for each folder in it, sorted.
QStringList contentsOf(const QString &folder)
{
    QStringList out;
    for (const QString &name : namesIn(folder)) {
        const QString path = folder + u'/' + name;
        out.append(QFileInfo(path).isDir() ? name + u'/' : name + u'=' + QString::fromUtf8(readFile(path)));
    }
    return out;
}

// Makes each entry: "name" a file holding its name, "name=content" a file holding content,
// "name/" a folder.
bool make(const QString &folder, const QStringList &entries)
{
    for (const QString &entry : entries) {
        if (entry.endsWith(u'/')) {
            if (!QDir(folder).mkpath(entry))
                return false;
            continue;
        }
        const qsizetype eq = entry.indexOf(u'=');
        const QString name = eq < 0 ? entry : entry.left(eq);
        if (!writeFile(folder + u'/' + name, (eq < 0 ? entry : entry.mid(eq + 1)).toUtf8()))
            return false;
    }
    return true;
}

QString renameQuestion(const QString &newName)
{
    return u"Renaming of \n"_s + newName + u"\nfailed. \nCheck selected files!\nDo you want Continue?"_s;
}

QString copyQuestion(const QString &newName)
{
    return u"Destination Folder already contains File\n\n\t"_s + newName + u"\n\nOverwrite?"_s;
}

// The question after a copy that failed for another cause than a taken name.
QString copyFailure(const QString &name, const QString &newName, const QString &cause)
{
    return u"Copying of\n"_s + name + u"\nas "_s + newName + u"\nfailed:\n"_s + cause +
           u"\nDo you want Continue?"_s;
}

// The question each run asks about a new name, for each name; a text that is already a whole box
// (a copy's own cause) stays as it is.
QStringList questionsAbout(const QStringList &newNames, bool copyRun)
{
    QStringList texts;
    for (const QString &name : newNames)
        texts.append(name.contains(u'\n') ? name : copyRun ? copyQuestion(name) : renameQuestion(name));
    return texts;
}

void answerInTurn(ScriptedMessages &messages, const QList<int> &answers)
{
    for (int a : answers)
        messages.answer({a});
}

// An alias of exactly this many bytes, multibyte characters first.
QString aliasOfBytes(int bytes)
{
    QString alias;
    for (int i = 0; i < 30 && fileSystemLength(alias) + 2 <= bytes; ++i)
        alias += QChar(0xE9); // é, two bytes
    while (fileSystemLength(alias) < bytes)
        alias += u'a';
    return alias;
}

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT
    std::unique_ptr<AppUnderTest> app;
    std::unique_ptr<QTemporaryDir> tmp;
    QString top, src, dest;

    void list(const QString &folder)
    {
        MainForm->FileListBox1->SetMask(u"*.*"_s);
        MainForm->FileListBox1->ApplyFilePath(folder);
        MainForm->FileListBox1->Update();
    }
    void prepare(const QString &alias, const QString &index)
    {
        MainForm->Edit1->SetText(alias);
        MainForm->InitIndex->SetText(index);
        MainForm->Label2->SetCaption(Before);
    }
    // Each box asked: its text, and the type, buttons, label and field the runs' questions have.
    void checkQuestions(const ScriptedMessages &messages, const AskContext &context, const BeepCounter &beeps,
                        const QStringList &texts, bool copyRun)
    {
        QCOMPARE(messages.asked().size(), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            const MessageBoxRequest &r = messages.asked().at(i);
            QCOMPARE(r.text, texts.at(i));
            const bool ownCause = r.text.startsWith(u"Copying of\n"_s); // not a taken name
            if (ownCause && !r.text.endsWith(u"\nDo you want Continue?"_s)) {
                // Told at the run's end: nothing is left to go on with.
                QCOMPARE(r.caption, u"Error"_s);
                QCOMPARE(r.icon, QMessageBox::Critical);
                QCOMPARE(r.buttons.size(), 1);
                QCOMPARE(r.buttons.at(0).caption, u"OK"_s);
                QCOMPARE(context.label2.at(i), Incomplete);
                QCOMPARE(context.beepsBefore.at(i), i + 1);
                continue;
            }
            QCOMPARE(r.caption, copyRun && !ownCause ? u"Warning"_s : u"Error"_s);
            QCOMPARE(r.icon, copyRun && !ownCause ? QMessageBox::Warning : QMessageBox::Critical);
            QCOMPARE(r.buttons.size(), 2);
            QCOMPARE(r.buttons.at(0).caption, u"&Yes"_s);
            QCOMPARE(r.buttons.at(1).caption, u"&No"_s);
            QCOMPARE(r.defaultResult, int(mrYes));
            QCOMPARE(r.escapeResult, int(mrNo));
            QCOMPARE(context.label2.at(i), Incomplete);
            QCOMPARE(context.initIndex.at(i), u"001"_s);
            QCOMPARE(context.beepsBefore.at(i), i + 1); // a beep just before each box
        }
        QCOMPARE(beeps.count(), texts.size());
        for (unsigned type : beeps.types())
            QCOMPARE(type, 0xFFFFu);
    }

private slots:
    void init()
    {
        app = std::make_unique<AppUnderTest>();
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        top = tmp->path();
        src = top + u"/src"_s;
        dest = top + u"/dest"_s;
        QVERIFY(QDir(top).mkdir(u"src"_s));
        QVERIFY(QDir(top).mkdir(u"dest"_s));
    }
    void cleanup()
    {
        FileOpsTesting::setBeforePublish({});
        FileOpsTesting::setDuringCopy({});
        app.reset();
        tmp.reset();
    }

    void counter_data();
    void counter();
    void counterRefusesNoNumber_data();
    void counterRefusesNoNumber();

    void renameRun_data();
    void renameRun();
    void copyRun_data();
    void copyRun();
    void refusedRuns_data();
    void refusedRuns();
    void lengthGuard_data();
    void lengthGuard();
    void thousandFilesAtMost_data();
    void thousandFilesAtMost();
    void copyIntoTheSourceFolder();
    void aliasCannotLeaveTheFolder_data();
    void aliasCannotLeaveTheFolder();
    void secondApplyWithTheSameNamesIsQuiet();
    void listAndAliasAreReadAfreshEachStep();
    void realBoxAnswersARun_data();
    void realBoxAnswersARun();
    void usersLookAlikeFilesStay_data();
    void usersLookAlikeFilesStay();
    void captionWhileRunning_data();
    void captionWhileRunning();
    void saveOptionsFollowTheName_data();
    void saveOptionsFollowTheName();
    void endRequestStopsTheRun_data();
    void endRequestStopsTheRun();
    void endDuringAStallGivesTheStepUp();
#ifndef Q_OS_WIN
    void copyFailureAsksToGoOn_data();
    void copyFailureAsksToGoOn();
    void copyRunRefusesALinkPlantedByAnotherUser();
    void runEndsIncompleteWhenTheFolderSyncFails_data();
    void runEndsIncompleteWhenTheFolderSyncFails();
    void unnamedCopiesAreTold_data();
    void unnamedCopiesAreTold();
#endif
};

void TestEngine::counter_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("texts");
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve.append(u"%1"_s.arg(i, 3, 10, QChar(u'0')));
    QTest::newRow("001, twelve steps") << u"001"_s << twelve;
    QTest::newRow("999 passes 999") << u"999"_s << QStringList{u"999"_s, u"1000"_s, u"1001"_s};
    QTest::newRow("998, four steps") << u"998"_s << QStringList{u"998"_s, u"999"_s, u"1000"_s, u"1001"_s};
    QTest::newRow("0") << u"0"_s << QStringList{u"000"_s, u"001"_s};
    QTest::newRow("000") << u"000"_s << QStringList{u"000"_s};
    QTest::newRow("099 carries twice") << u"099"_s << QStringList{u"099"_s, u"100"_s, u"101"_s};
    QTest::newRow("009 carries once") << u"009"_s << QStringList{u"009"_s, u"010"_s, u"011"_s};
    QTest::newRow("42 padded") << u"42"_s << QStringList{u"042"_s};
    QTest::newRow("-5 counts up through zero")
        << u"-5"_s
        << QStringList{u"00-5"_s, u"00-4"_s, u"00-3"_s, u"00-2"_s, u"00-1"_s, u"000"_s, u"001"_s, u"002"_s};
}

void TestEngine::counter()
{
    QFETCH(QString, start);
    QFETCH(QStringList, texts);
    MainForm->InitIndex->SetText(start);
    LoadInitialIndex();
    QCOMPARE(MainForm->InitIndex->Text(), u"001"_s);
    QStringList seen;
    for (int i = 0; i < texts.size(); ++i) {
        NextIndexText();
        seen.append(IndexText);
        if (!start.startsWith(u'-')) {
            QVERIFY(IndexTens >= 0 && IndexTens <= 9);
            QVERIFY(IndexUnits >= 0 && IndexUnits <= 10);
        }
    }
    QCOMPARE(seen, texts);
}

void TestEngine::counterRefusesNoNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << u""_s;
    QTest::newRow("letters") << u"abc"_s;
    QTest::newRow("digit and letter") << u"1a"_s;
}

void TestEngine::counterRefusesNoNumber()
{
    QFETCH(QString, text);
    MainForm->InitIndex->SetText(text);
    IndexHundreds = 4;
    IndexTens = 5;
    IndexUnits = 6;
    try {
        LoadInitialIndex();
        QFAIL("no EConvertError raised");
    } catch (const EConvertError &e) {
        QCOMPARE(e.Message(), u"'%1' is not a valid integer value"_s.arg(text));
    }
    QCOMPARE(MainForm->InitIndex->Text(), text);
    QCOMPARE(IndexHundreds * 100 + IndexTens * 10 + IndexUnits, 456);
}

// How a rename run ends: files, questions, label. Blockers appear after the list was read, so they
// are not in it; "gone" files vanish after the list was read.
void TestEngine::renameRun_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("blockers");
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("asked"); // new names the questions name
    QTest::addColumn<QString>("label");
    const QStringList abc{u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s};
    QTest::newRow("empty list") << QStringList() << QStringList() << QStringList() << QList<int>()
                                << QStringList() << QStringList() << Completed;
    QTest::newRow("no step fails") << abc << QStringList() << QStringList() << QList<int>()
                                   << QStringList{u"Trip001.jpg=a.jpg"_s, u"Trip002.jpg=b.jpg"_s,
                                                  u"Trip003.jpg=c.jpg"_s}
                                   << QStringList() << Completed;
    QTest::newRow("name taken outside the list, Yes")
        << abc << QStringList{u"Trip002.jpg=blocker"_s} << QStringList() << QList<int>{mrYes}
        << QStringList{u"Trip001.jpg=a.jpg"_s, u"Trip002.jpg=blocker"_s, u"Trip003.jpg=c.jpg"_s,
                       u"b.jpg=b.jpg"_s}
        << QStringList{u"Trip002.jpg"_s} << Incomplete;
    QTest::newRow("two failures, each Yes")
        << abc << QStringList{u"Trip001.jpg=blocker"_s, u"Trip003.jpg/"_s} << QStringList()
        << QList<int>{mrYes, mrYes}
        << QStringList{u"Trip001.jpg=blocker"_s, u"Trip002.jpg=b.jpg"_s, u"Trip003.jpg/"_s, u"a.jpg=a.jpg"_s,
                       u"c.jpg=c.jpg"_s}
        << QStringList{u"Trip001.jpg"_s, u"Trip003.jpg"_s} << Incomplete;
    QTest::newRow("failure answered No")
        << abc << QStringList{u"Trip002.jpg=blocker"_s} << QStringList() << QList<int>{mrNo}
        << QStringList{u"Trip001.jpg=a.jpg"_s, u"Trip002.jpg=blocker"_s, u"b.jpg=b.jpg"_s, u"c.jpg=c.jpg"_s}
        << QStringList{u"Trip002.jpg"_s} << Incomplete;
    QTest::newRow("failure closed") << abc << QStringList{u"Trip002.jpg=blocker"_s} << QStringList()
                                    << QList<int>{mrCancel}
                                    << QStringList{u"Trip001.jpg=a.jpg"_s, u"Trip002.jpg=blocker"_s,
                                                   u"b.jpg=b.jpg"_s, u"c.jpg=c.jpg"_s}
                                    << QStringList{u"Trip002.jpg"_s} << Incomplete;
    QTest::newRow("listed file gone, Yes")
        << abc << QStringList() << QStringList{u"b.jpg"_s} << QList<int>{mrYes}
        << QStringList{u"Trip001.jpg=a.jpg"_s, u"Trip003.jpg=c.jpg"_s} << QStringList{u"Trip002.jpg"_s}
        << Incomplete;
    QTest::newRow("name of a later entry, Yes")
        << QStringList{u"a.jpg"_s, u"b.jpg"_s, u"Trip001.jpg"_s} << QStringList() << QStringList()
        << QList<int>{mrYes}
        << QStringList{u"Trip002.jpg=b.jpg"_s, u"Trip003.jpg=Trip001.jpg"_s, u"a.jpg=a.jpg"_s}
        << QStringList{u"Trip001.jpg"_s} << Incomplete;
#ifdef Q_OS_WIN
    // A leading dot is an ordinary name here; a name cannot end in a dot.
    QTest::newRow("own extensions") << QStringList{u"README"_s, u"a.tar.gz"_s, u".profile"_s} << QStringList()
                                    << QStringList() << QList<int>()
                                    << QStringList{u"Trip001.profile=.profile"_s, u"Trip002.gz=a.tar.gz"_s,
                                                   u"Trip003=README"_s}
                                    << QStringList() << Completed;
#else
    // .profile is hidden: never listed, never renamed.
    QTest::newRow("own extensions") << QStringList{u"README"_s, u"a.tar.gz"_s, u"name."_s, u".profile"_s}
                                    << QStringList() << QStringList() << QList<int>()
                                    << QStringList{u".profile=.profile"_s, u"Trip001.gz=a.tar.gz"_s,
                                                   u"Trip002.=name."_s, u"Trip003=README"_s}
                                    << QStringList() << Completed;
    // A byte-order mark at a name's start is part of the name, not to be dropped on the way.
    const QString marked = QChar(0xFEFF) + u"a.jpg"_s;
    QTest::newRow("name starting with a byte-order mark")
        << QStringList{u"a.jpg"_s, marked + u"=marked"_s} << QStringList() << QStringList() << QList<int>()
        << QStringList{u"Trip001.jpg=a.jpg"_s, u"Trip002.jpg=marked"_s} << QStringList() << Completed;
#endif
}

void TestEngine::renameRun()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, blockers);
    QFETCH(QStringList, gone);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, asked);
    QFETCH(QString, label);
    QVERIFY(make(src, files));
    list(src);
    QVERIFY(make(src, blockers));
    for (const QString &name : gone)
        QVERIFY(QFile::remove(src + u'/' + name));
    prepare(u"Trip"_s, u"001"_s);
    ScriptedMessages messages;
    answerInTurn(messages, answers);
    BeepCounter beeps;
    AskContext context(beeps);
    const QString selected = src + u'/' + files.value(0, u"a.jpg"_s);

    RenameFiles(selected);

    QCOMPARE(contentsOf(src), expected);
    checkQuestions(messages, context, beeps, questionsAbout(asked, false), false);
    QCOMPARE(MainForm->Label2->Caption(), label);
    QCOMPARE(MainForm->InitIndex->Text(), u"001"_s);
    QCOMPARE(WorkDir, src);
}

// How a copy run ends. The sources are a.jpg, b.jpg and c.jpg unless a row says otherwise; the
// destination holds "existing" before the run.
void TestEngine::copyRun_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<bool>("destinationMissing");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("label");
    const QStringList abc{u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s};
    QTest::newRow("empty list") << QStringList() << QStringList() << false << QList<int>() << QStringList()
                                << QStringList() << Completed;
    QTest::newRow("no failure") << abc << QStringList() << false << QList<int>()
                                << QStringList{u"Trip001.jpg=a.jpg"_s, u"Trip002.jpg=b.jpg"_s,
                                               u"Trip003.jpg=c.jpg"_s}
                                << QStringList() << Completed;
    QTest::newRow("Yes replaces") << abc << QStringList{u"Trip001.jpg=old"_s} << false << QList<int>{mrYes}
                                  << QStringList{u"Trip001.jpg=a.jpg"_s, u"Trip002.jpg=b.jpg"_s,
                                                 u"Trip003.jpg=c.jpg"_s}
                                  << QStringList{u"Trip001.jpg"_s} << Completed;
    QTest::newRow("No takes the next index")
        << abc << QStringList{u"Trip001.jpg=old"_s} << false << QList<int>{mrNo}
        << QStringList{u"Trip001.jpg=old"_s, u"Trip002.jpg=a.jpg"_s, u"Trip003.jpg=b.jpg"_s,
                       u"Trip004.jpg=c.jpg"_s}
        << QStringList{u"Trip001.jpg"_s} << Completed;
    QTest::newRow("No, No, then Yes")
        << abc << QStringList{u"Trip001.jpg=old1"_s, u"Trip002.jpg=old2"_s, u"Trip003.jpg=old3"_s} << false
        << QList<int>{mrNo, mrNo, mrYes}
        << QStringList{u"Trip001.jpg=old1"_s, u"Trip002.jpg=old2"_s, u"Trip003.jpg=a.jpg"_s,
                       u"Trip004.jpg=b.jpg"_s, u"Trip005.jpg=c.jpg"_s}
        << QStringList{u"Trip001.jpg"_s, u"Trip002.jpg"_s, u"Trip003.jpg"_s} << Completed;
    QTest::newRow("question closed") << abc << QStringList{u"Trip002.jpg=old"_s} << false
                                     << QList<int>{mrCancel}
                                     << QStringList{u"Trip001.jpg=a.jpg"_s, u"Trip002.jpg=old"_s}
                                     << QStringList{u"Trip002.jpg"_s} << Incomplete;
    // A cause other than a taken name is told once, with the system's words, and ends the run.
#ifdef Q_OS_WIN
    const QString isFolder = windowsErrorMessage(5), noSuchFile = windowsErrorMessage(3); // denied; no path
#else
    const QString isFolder = u"Is a directory"_s, noSuchFile = u"No such file or directory"_s;
#endif
    // A failed replacement is told with its cause; the user may go on with the next file.
    for (int answer : {int(mrYes), int(mrNo), int(mrCancel)}) {
        const bool goOn = answer == mrYes;
        QStringList made{u"Trip001.jpg=a.jpg"_s, u"Trip002.jpg/"_s};
        if (goOn)
            made << u"Trip003.jpg=c.jpg"_s;
        QTest::addRow("Yes, but the replacement fails, then %d", answer)
            << abc << QStringList{u"Trip002.jpg/"_s} << false << QList<int>{mrYes, answer} << made
            << QStringList{u"Trip002.jpg"_s, copyFailure(u"b.jpg"_s, u"Trip002.jpg"_s, isFolder)}
            << Incomplete;
    }
    // The same cause for every file: asked for each while the user goes on.
    QStringList missing;
    for (const QString &name : abc)
        missing << copyFailure(name, u"Trip00"_s + QString::number(missing.size() + 1) + u".jpg"_s,
                               noSuchFile);
    QTest::newRow("destination missing, Yes to all")
        << abc << QStringList() << true << QList<int>{mrYes, mrYes, mrYes} << QStringList() << missing
        << Incomplete;
    QTest::newRow("destination missing, No") << abc << QStringList() << true << QList<int>{mrNo}
                                             << QStringList() << missing.mid(0, 1) << Incomplete;
#ifdef Q_OS_WIN
    QTest::newRow("own extensions") << QStringList{u"README"_s, u"a.tar.gz"_s, u".profile"_s} << QStringList()
                                    << false << QList<int>()
                                    << QStringList{u"Trip001.profile=.profile"_s, u"Trip002.gz=a.tar.gz"_s,
                                                   u"Trip003=README"_s}
                                    << QStringList() << Completed;
#else
    QTest::newRow("own extensions") << QStringList{u"README"_s, u"a.tar.gz"_s, u"name."_s} << QStringList()
                                    << false << QList<int>()
                                    << QStringList{u"Trip001.gz=a.tar.gz"_s, u"Trip002.=name."_s,
                                                   u"Trip003=README"_s}
                                    << QStringList() << Completed;
#endif
}

void TestEngine::copyRun()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, existing);
    QFETCH(bool, destinationMissing);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, asked);
    QFETCH(QString, label);
    QVERIFY(make(src, files));
    QVERIFY(make(dest, existing));
    if (destinationMissing)
        QVERIFY(QDir(dest).removeRecursively());
    list(src);
    const QStringList sources = contentsOf(src);
    prepare(u"Trip"_s, u"001"_s);
    ScriptedMessages messages;
    answerInTurn(messages, answers);
    BeepCounter beeps;
    AskContext context(beeps);
    // The end caption comes at the run's end only: while copying, the label shows how far the run
    // is or, once a step has failed, "Renaming Incomplete".
    QStringList labelWhilePublishing;
    // Copies that waited for their sync may be named on the run's syncing thread while the run's
    // end waits for them; no window is served here, so nothing changes the label meanwhile.
    FileOpsTesting::setBeforePublish([&](const QString &) {
        labelWhilePublishing.append(MainForm->Label2->Caption() +
                                    (messages.asked().isEmpty() ? QString() : u" after a question"_s));
    });

    CopyAndRenameFiles(src + u'/' + files.value(0, u"a.jpg"_s), dest);

    QCOMPARE(contentsOf(dest), expected);
    QCOMPARE(contentsOf(src), sources);
    checkQuestions(messages, context, beeps, questionsAbout(asked, true), true);
    QCOMPARE(MainForm->Label2->Caption(), label);
    QCOMPARE(MainForm->InitIndex->Text(), u"001"_s);
    // Once a question has been asked, the label keeps "Renaming Incomplete" to the run's end.
    const QRegularExpression progress(u"^Copying [1-3] of 3$"_s);
    for (const QString &seen : labelWhilePublishing)
        QVERIFY2(progress.match(seen).hasMatch() || seen == Incomplete + u" after a question"_s,
                 qPrintable(seen));
}

// Runs that end before touching anything: the guard, or an initial index that is no number.
void TestEngine::refusedRuns_data()
{
    QTest::addColumn<bool>("copyRun");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("beeps");
    const QString longAlias(300, u'x');
    const QString title = u"Quorvantel"_s;
    for (bool copy : {false, true}) {
        const char *run = copy ? "copy" : "rename";
        const QString guardText = copy ? u"The File Path or the Name of the File is Too Long"_s
                                       : u"The Name of the File is too Long"_s;
        QTest::addRow("%s: guard, field kept", run)
            << copy << longAlias << u"7"_s << guardText << u"Error"_s << 1;
        QTest::addRow("%s: guard before the index is read", run)
            << copy << longAlias << u""_s << guardText << u"Error"_s << 1;
        QTest::addRow("%s: empty index", run)
            << copy << u"Trip"_s << u""_s << u"'' is not a valid integer value."_s << title << 0;
        QTest::addRow("%s: index no number", run)
            << copy << u"Trip"_s << u"abc"_s << u"'abc' is not a valid integer value."_s << title << 0;
    }
}

void TestEngine::refusedRuns()
{
    QFETCH(bool, copyRun);
    QFETCH(QString, alias);
    QFETCH(QString, index);
    QFETCH(QString, box);
    QFETCH(QString, caption);
    QFETCH(int, beeps);
    QVERIFY(make(src, {u"a.jpg"_s, u"b.jpg"_s}));
    QVERIFY(make(dest, {u"Trip001.jpg=old"_s}));
    list(src);
    prepare(alias, index);
    IndexText = u"untouched"_s;
    ScriptedMessages messages;
    BeepCounter beepCount;

    // As the Apply command runs it: through the dispatch point, which shows what escapes.
    dispatchEvent([&] {
        if (copyRun)
            CopyAndRenameFiles(src + u"/a.jpg"_s, dest);
        else
            RenameFiles(src + u"/a.jpg"_s);
    });

    QCOMPARE(messages.asked().size(), 1);
    const MessageBoxRequest &r = messages.asked().first();
    QCOMPARE(r.text, box);
    QCOMPARE(r.caption, caption);
    QCOMPARE(r.icon, QMessageBox::Critical);
    QCOMPARE(r.buttons.size(), 1);
    QCOMPARE(r.buttons.first().caption, u"OK"_s);
    QCOMPARE(beepCount.count(), beeps);
    QCOMPARE(contentsOf(src), (QStringList{u"a.jpg=a.jpg"_s, u"b.jpg=b.jpg"_s}));
    QCOMPARE(contentsOf(dest), QStringList{u"Trip001.jpg=old"_s});
    QCOMPARE(MainForm->Label2->Caption(), Before);
    QCOMPARE(MainForm->InitIndex->Text(), index);
    QCOMPARE(IndexText, u"untouched"_s);
}

// Folder + separator + alias in bytes: 247 goes on, 248 is refused. The alias holds two-byte
// characters, so counting characters would let 248 through. The copy run measures the destination
// folder, here much shorter than the source folder.
void TestEngine::lengthGuard_data()
{
    QTest::addColumn<bool>("copyRun");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("runs");
    QTest::newRow("rename, 247") << false << 247 << true;
    QTest::newRow("rename, 248") << false << 248 << false;
    QTest::newRow("copy, 247") << true << 247 << true;
    QTest::newRow("copy, 248") << true << 248 << false;
}

void TestEngine::lengthGuard()
{
    QFETCH(bool, copyRun);
    QFETCH(int, length);
    QFETCH(bool, runs);
    const QString source = copyRun ? src + u'/' + QString(120, u's') : src;
    QVERIFY(QDir().mkpath(source));
    QVERIFY(make(source, {u"a.jpg"_s}));
    list(source);
    const QString measured = copyRun ? dest : source;
    const QString alias = aliasOfBytes(length - fileSystemLength(measured) - 1);
#ifndef Q_OS_WIN // in a single-byte ANSI code page characters and bytes are one
    QVERIFY(alias.size() < fileSystemLength(alias));
#endif
    QCOMPARE(fileSystemLength(measured + u'/' + alias), length);
    prepare(alias, u"5"_s);
    ScriptedMessages messages;
    BeepCounter beeps;

    if (copyRun)
        CopyAndRenameFiles(source + u"/a.jpg"_s, dest);
    else
        RenameFiles(source + u"/a.jpg"_s);

    const QString newName = alias + u"005.jpg"_s;
    if (runs) {
        QCOMPARE(messages.asked().size(), 0);
        QCOMPARE(beeps.count(), 0);
        QCOMPARE(namesIn(copyRun ? dest : source), QStringList{newName});
        QCOMPARE(MainForm->Label2->Caption(), Completed);
        QCOMPARE(MainForm->InitIndex->Text(), u"001"_s);
    } else {
        QCOMPARE(messages.asked().size(), 1);
        QCOMPARE(messages.asked().first().text, copyRun
                                                    ? u"The File Path or the Name of the File is Too Long"_s
                                                    : u"The Name of the File is too Long"_s);
        QCOMPARE(beeps.count(), 1);
        QCOMPARE(namesIn(source), QStringList{u"a.jpg"_s});
        QCOMPARE(namesIn(dest), QStringList());
        QCOMPARE(MainForm->Label2->Caption(), Before);
        QCOMPARE(MainForm->InitIndex->Text(), u"5"_s);
    }
}

// 1001 files listed: the first 1000 are processed, the last one is not, and nothing says so. From
// 999 the last index drawn is 1998.
void TestEngine::thousandFilesAtMost_data()
{
    QTest::addColumn<bool>("copyRun");
    QTest::newRow("rename") << false;
    QTest::newRow("copy") << true;
}

void TestEngine::thousandFilesAtMost()
{
    QFETCH(bool, copyRun);
    QStringList files;
    for (int i = 0; i <= 1000; ++i)
        files.append(u"f%1.dat"_s.arg(i, 4, 10, QChar(u'0')));
    QVERIFY(make(src, files));
    list(src);
    QCOMPARE(MainForm->FileListBox1->Items().Count(), 1001);
    prepare(u"T"_s, u"999"_s);
    ScriptedMessages messages;
    BeepCounter beeps;

    if (copyRun)
        CopyAndRenameFiles(src + u"/f0000.dat"_s, dest);
    else
        RenameFiles(src + u"/f0000.dat"_s);

    QCOMPARE(messages.asked().size(), 0);
    QCOMPARE(beeps.count(), 0);
    QCOMPARE(IndexText, u"1998"_s);
    QCOMPARE(MainForm->Label2->Caption(), Completed);
    QStringList expected;
    for (int i = 999; i <= 1998; ++i)
        expected.append(u"T%1.dat"_s.arg(i));
    expected.sort();
    const QString out = copyRun ? dest : src;
    QStringList names = namesIn(out);
    if (!copyRun)
        QVERIFY(names.removeOne(u"f1000.dat"_s));
    QCOMPARE(names, expected);
    QCOMPARE(readFile(out + u"/T999.dat"_s), QByteArray("f0000.dat"));
    QCOMPARE(readFile(out + u"/T1998.dat"_s), QByteArray("f0999.dat"));
    if (copyRun)
        QCOMPARE(namesIn(src), files);
}

// No destination chosen: the copies land beside their sources; only the names listed when the run
// began are copied, and Yes replaces a source file that has the new name.
void TestEngine::copyIntoTheSourceFolder()
{
    QVERIFY(make(src, {u"a.jpg"_s, u"b.jpg"_s, u"x002.jpg"_s}));
    list(src);
    prepare(u"x"_s, u"001"_s);
    ScriptedMessages messages;
    messages.answer({mrYes});
    BeepCounter beeps;
    AskContext context(beeps);

    CopyAndRenameFiles(src + u"/a.jpg"_s, src);

    QCOMPARE(contentsOf(src), (QStringList{u"a.jpg=a.jpg"_s, u"b.jpg=b.jpg"_s, u"x001.jpg=a.jpg"_s,
                                           u"x002.jpg=b.jpg"_s, u"x003.jpg=b.jpg"_s}));
    checkQuestions(messages, context, beeps, {copyQuestion(u"x002.jpg"_s)}, true);
    QCOMPARE(MainForm->Label2->Caption(), Completed);
}

// An alias with a separator in it makes every step fail; nothing moves or is copied out of its
// folder, into a subfolder or the parent, whatever the answer.
void TestEngine::aliasCannotLeaveTheFolder_data()
{
    QTest::addColumn<bool>("copyRun");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("asked");
    for (const char *alias : {"sub/x", "../x"}) {
        const QString newName = QString::fromLatin1(alias) + u"001.jpg"_s;
        QTest::addRow("rename, %s, Yes", alias)
            << false << alias << QList<int>{mrYes} << QStringList{newName};
        // The copy says why: the name is none a file can have.
        QTest::addRow("copy, %s, Yes", alias)
            << true << alias << QList<int>{mrYes}
            << QStringList{copyFailure(u"a.jpg"_s, newName, u"Not a valid file name"_s)};
    }
}

void TestEngine::aliasCannotLeaveTheFolder()
{
    QFETCH(bool, copyRun);
    QFETCH(QString, alias);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, asked);
    QVERIFY(make(src, {u"a.jpg"_s, u"sub/"_s}));
    QVERIFY(make(dest, {u"sub/"_s}));
    list(src);
    prepare(alias, u"001"_s);
    ScriptedMessages messages;
    answerInTurn(messages, answers);
    BeepCounter beeps;
    AskContext context(beeps);

    if (copyRun)
        CopyAndRenameFiles(src + u"/a.jpg"_s, dest);
    else
        RenameFiles(src + u"/a.jpg"_s);

    QCOMPARE(contentsOf(src), (QStringList{u"a.jpg=a.jpg"_s, u"sub/"_s}));
    QCOMPARE(namesIn(src + u"/sub"_s), QStringList());
    QCOMPARE(namesIn(dest), QStringList{u"sub"_s});
    QCOMPARE(namesIn(dest + u"/sub"_s), QStringList());
    QCOMPARE(namesIn(top), (QStringList{u"dest"_s, u"src"_s}));
    checkQuestions(messages, context, beeps, questionsAbout(asked, copyRun), copyRun);
    QCOMPARE(MainForm->Label2->Caption(), Incomplete);
}

// Apply twice with the same alias and index: every file already has its new name, which is no
// failure.
void TestEngine::secondApplyWithTheSameNamesIsQuiet()
{
    QVERIFY(make(src, {u"a.jpg"_s, u"b.jpg"_s}));
    list(src);
    ScriptedMessages messages;
    BeepCounter beeps;
    prepare(u"Trip"_s, u"001"_s);
    RenameFiles(src + u"/a.jpg"_s);
    MainForm->FileListBox1->Update();
    prepare(u"Trip"_s, u"001"_s);

    RenameFiles(src + u"/Trip001.jpg"_s);

    QCOMPARE(contentsOf(src), (QStringList{u"Trip001.jpg=a.jpg"_s, u"Trip002.jpg=b.jpg"_s}));
    QCOMPARE(messages.asked().size(), 0);
    QCOMPARE(beeps.count(), 0);
    QCOMPARE(MainForm->Label2->Caption(), Completed);
}

// The run asks the list for its count and item, and the name field for the alias, before every
// step: a list that shrinks while a question is open ends the run early instead of stepping past its
// end, and a changed alias names the next file.
void TestEngine::listAndAliasAreReadAfreshEachStep()
{
    QVERIFY(make(src, {u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s}));
    list(src);
    QVERIFY(make(src, {u"Trip001.jpg=blocker"_s}));
    prepare(u"Trip"_s, u"001"_s);
    ScriptedMessages messages;
    messages.answer({mrYes});
    BeepCounter beeps;
    AskContext context(beeps);
    context.during = [&] {
        QFile::remove(src + u"/b.jpg"_s);
        QFile::remove(src + u"/c.jpg"_s);
        MainForm->FileListBox1->Update(); // now a.jpg, Trip001.jpg
        MainForm->Edit1->SetText(u"New"_s);
    };

    RenameFiles(src + u"/a.jpg"_s);

    QCOMPARE(contentsOf(src), (QStringList{u"New002.jpg=blocker"_s, u"a.jpg=a.jpg"_s}));
    checkQuestions(messages, context, beeps, {renameQuestion(u"Trip001.jpg"_s)}, false);
}

// The runs on the real Qt box: the answer a user gives there is the one the run acts on.
void TestEngine::realBoxAnswersARun_data()
{
    QTest::addColumn<bool>("copyRun");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("expected"); // of the folder written to
    QTest::addColumn<QString>("label");
    QTest::newRow("rename, No") << false << u"&No"_s
                                << QStringList{u"Trip001.jpg=blocker"_s, u"a.jpg=a.jpg"_s, u"b.jpg=b.jpg"_s}
                                << Incomplete;
    QTest::newRow("rename, Yes") << false << u"&Yes"_s
                                 << QStringList{u"Trip001.jpg=blocker"_s, u"Trip002.jpg=b.jpg"_s,
                                                u"a.jpg=a.jpg"_s}
                                 << Incomplete;
    QTest::newRow("copy, No") << true << u"&No"_s
                              << QStringList{u"Trip001.jpg=blocker"_s, u"Trip002.jpg=a.jpg"_s,
                                             u"Trip003.jpg=b.jpg"_s}
                              << Completed;
    QTest::newRow("copy, closed") << true << u"close"_s << QStringList{u"Trip001.jpg=blocker"_s}
                                  << Incomplete;
}

void TestEngine::realBoxAnswersARun()
{
    QFETCH(bool, copyRun);
    QFETCH(QString, action);
    QFETCH(QStringList, expected);
    QFETCH(QString, label);
    QVERIFY(make(src, {u"a.jpg"_s, u"b.jpg"_s}));
    list(src);
    const QString out = copyRun ? dest : src;
    QVERIFY(make(out, {u"Trip001.jpg=blocker"_s}));
    prepare(u"Trip"_s, u"001"_s);
    BeepCounter beeps;
    RealMessageBoxDriver driver([&](QMessageBox *box) {
        if (action == u"close"_s)
            RealMessageBoxDriver::closeByFrame(box);
        else if (QAbstractButton *b = RealMessageBoxDriver::button(box, action))
            b->click();
    });

    if (copyRun)
        CopyAndRenameFiles(src + u"/a.jpg"_s, dest);
    else
        RenameFiles(src + u"/a.jpg"_s);

    QVERIFY(driver.found);
    QCOMPARE(driver.text, copyRun ? copyQuestion(u"Trip001.jpg"_s) : renameQuestion(u"Trip001.jpg"_s));
    QCOMPARE(driver.title, copyRun ? u"Warning"_s : u"Error"_s);
    QCOMPARE(contentsOf(out), expected);
    QCOMPARE(MainForm->Label2->Caption(), label);
    QCOMPARE(beeps.count(), 1);
}

// Files of the user's beside the run, whatever their names look like, are never removed: not
// those named as a temporary of this program, plain, empty, read-only, held open or locked by
// another program.
void TestEngine::usersLookAlikeFilesStay_data()
{
    QTest::addColumn<bool>("copyRun");
    QTest::addColumn<QString>("kind");
    for (bool copy : {false, true})
        for (const char *kind : {"plain", "empty", "read-only", "open", "locked"})
            QTest::addRow("%s run, %s", copy ? "copy" : "rename", kind) << copy << QString::fromLatin1(kind);
}

void TestEngine::usersLookAlikeFilesStay()
{
    QFETCH(bool, copyRun);
    QFETCH(QString, kind);
    QVERIFY(make(src, {u"a.jpg"_s, u"b.jpg"_s}));
    list(src);
    const QString out = copyRun ? dest : src;
    const QStringList names{u".qv-0a1b2c3d4e5f.part"_s, u".qv-zzzzzzzzzzzz.part"_s};
    for (const QString &name : names) {
        const QString file = out + u'/' + name;
        QVERIFY(writeFile(file, kind == u"empty"_s ? QByteArray() : QByteArray("the user's")));
        if (kind == u"read-only"_s)
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner));
    }
    std::vector<std::unique_ptr<QFile>> held;
    for (const QString &name : names) {
        if (kind != u"open"_s && kind != u"locked"_s)
            break;
        held.push_back(std::make_unique<QFile>(out + u'/' + name));
        QVERIFY(held.back()->open(QIODevice::ReadWrite));
#ifndef Q_OS_WIN
        if (kind == u"locked"_s) {
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            QCOMPARE(::fcntl(held.back()->handle(), F_SETLK, &lock), 0);
            QCOMPARE(::flock(held.back()->handle(), LOCK_SH | LOCK_NB), 0);
        }
#endif
    }
    prepare(u"Trip"_s, u"001"_s);
    ScriptedMessages messages;

    if (copyRun)
        CopyAndRenameFiles(src + u"/a.jpg"_s, dest);
    else
        RenameFiles(src + u"/a.jpg"_s);

    held.clear();
    QCOMPARE(messages.asked().size(), 0);
    QCOMPARE(MainForm->Label2->Caption(), Completed);
    QStringList expected = QStringList(names) << u"Trip001.jpg"_s << u"Trip002.jpg"_s;
    expected.sort();
    QCOMPARE(namesIn(out), expected);
    for (const QString &name : names)
        QCOMPARE(readFile(out + u'/' + name), kind == u"empty"_s ? QByteArray() : QByteArray("the user's"));
}

// While a run goes on, the status label tells how far it is; the end caption comes only at the end.
// Once a step has failed, the label keeps "Renaming Incomplete" whatever the answer: progress never
// covers it again.
void TestEngine::captionWhileRunning_data()
{
    QTest::addColumn<bool>("copyRun");
    QTest::addColumn<QString>("obstacle"); // what meets b.jpg
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<QString>("label");
    const QString r = u"Renaming "_s, c = u"Copying "_s;
    QTest::newRow("rename") << false << QString() << 0
                            << QStringList{Before, r + u"1 of 4"_s, r + u"2 of 4"_s, r + u"3 of 4"_s}
                            << Completed;
    QTest::newRow("copy") << true << QString() << 0
                          << QStringList{Before, c + u"1 of 4"_s, c + u"2 of 4"_s, c + u"3 of 4"_s}
                          << Completed;
    QTest::newRow("rename, name taken, Yes")
        << false << u"taken"_s << int(mrYes) << QStringList{Before, r + u"1 of 4"_s, Incomplete, Incomplete}
        << Incomplete;
    QTest::newRow("copy, source gone, Yes")
        << true << u"gone"_s << int(mrYes) << QStringList{Before, c + u"1 of 4"_s, Incomplete, Incomplete}
        << Incomplete;
    // The same file once more under the next index: one step more, and the run completes.
    QTest::newRow("copy, name taken, No")
        << true << u"taken"_s << int(mrNo)
        << QStringList{Before, c + u"1 of 4"_s, Incomplete, Incomplete, Incomplete} << Completed;
}

void TestEngine::captionWhileRunning()
{
    QFETCH(bool, copyRun);
    QFETCH(QString, obstacle);
    QFETCH(int, answer);
    QFETCH(QStringList, seen);
    QFETCH(QString, label);
    QVERIFY(make(src, {u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s, u"d.jpg"_s}));
    list(src);
    if (obstacle == u"taken"_s)
        QVERIFY(make(copyRun ? dest : src, {u"Trip002.jpg=blocker"_s}));
    else if (obstacle == u"gone"_s)
        QVERIFY(QFile::remove(src + u"/b.jpg"_s));
    prepare(u"Trip"_s, u"001"_s);
    ScriptedMessages messages;
    messages.answer({answer});
    QStringList labels; // the label as each step begins
    LongRun busy;
    const LongRun::StepHook before = LongRun::setStepHook([&](int done) {
        if (done >= 0)
            labels.append(MainForm->Label2->Caption());
    });

    if (copyRun)
        CopyAndRenameFiles(src + u"/a.jpg"_s, dest);
    else
        RenameFiles(src + u"/a.jpg"_s);

    LongRun::setStepHook(before);
    QCOMPARE(messages.asked().size(), obstacle.isEmpty() ? 0 : 1);
    QCOMPARE(labels, seen);
    QCOMPARE(MainForm->Label2->Caption(), label);
}

// Clearing the name field disables the save options; typing a name enables them again, and in
// copy mode "&Destination" with them.
void TestEngine::saveOptionsFollowTheName_data()
{
    QTest::addColumn<bool>("copyMode");
    QTest::newRow("rename mode") << false;
    QTest::newRow("copy mode") << true;
}

void TestEngine::saveOptionsFollowTheName()
{
    QFETCH(bool, copyMode);
    QVERIFY(make(src, {u"a.jpg"_s}));
    ScriptedOpenDialog open;
    open.answer(src + u"/a.jpg"_s);
    MainForm->Edit1->SetText(u"Trip"_s);
    MainForm->Button1->click();
    QVERIFY(MainForm->Button2->isEnabled());
    if (copyMode)
        MainForm->Save_new_F->SetChecked(true);
    QCOMPARE(MainForm->Button3->isEnabled(), copyMode);

    MainForm->Edit1->SetText(QString());
    QVERIFY(!MainForm->GroupBox2->Enabled());
    const QList<std::pair<const char *, QWidget *>> options{{"Save_ren", MainForm->Save_ren},
                                                            {"Save_new_F", MainForm->Save_new_F},
                                                            {"Button2", MainForm->Button2},
                                                            {"Button3", MainForm->Button3}};
    for (const auto &[name, w] : options)
        QVERIFY2(!w->isEnabled(), name);
    QVERIFY(!MainForm->Label2->isVisibleTo(MainForm));

    MainForm->Edit1->SetText(u"New"_s);
    QVERIFY(MainForm->GroupBox2->Enabled());
    for (const auto &[name, w] : options)
        QVERIFY2(w->isEnabled() == (w != MainForm->Button3 || copyMode), name);
    QVERIFY(MainForm->Label2->isVisibleTo(MainForm));
    QCOMPARE(MainForm->Save_new_F->Checked(), copyMode);
}

// Asked to end while a run goes on (a signal, or the main window's close box), the run stops after
// the step in progress: the files before it have their new names (also the copies still waiting
// for theirs), the others are untouched, and the main window stays until the program ends.
void TestEngine::endRequestStopsTheRun_data()
{
    QTest::addColumn<bool>("copyRun");
    QTest::addColumn<QString>("how");
#ifdef Q_OS_WIN
    const QStringList ways{u"close box"_s};
#else
    const QStringList ways{u"TERM"_s, u"INT"_s, u"HUP"_s, u"close box"_s};
#endif
    for (bool copy : {false, true})
        for (const QString &how : ways)
            QTest::addRow("%s run, %s", copy ? "copy" : "rename", qPrintable(how)) << copy << how;
}

void TestEngine::endRequestStopsTheRun()
{
    QFETCH(bool, copyRun);
    QFETCH(QString, how);
    static const bool installed = (installRunSafeguards(), true);
    Q_UNUSED(installed);
    QVERIFY(make(src, {u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s, u"d.jpg"_s}));
    list(src);
    prepare(u"Trip"_s, u"001"_s);
    ScriptedMessages messages;
    // The clock stands still: however long the machine takes, the step in progress is never
    // taken for a stalled one.
    SafeguardsTesting::setClock([] { return 0LL; });
    const auto forget = qScopeGuard([] {
        SafeguardsTesting::setClock({});
        SafeguardsTesting::forgetEndRequest();
        // The end request ended the event loops to come as well: one loop of our own takes that.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    });
    QVERIFY(!endRequested());
    LongRun busy;
    const LongRun::StepHook before = LongRun::setStepHook([&](int done) {
        if (done != 2)
            return;
#ifndef Q_OS_WIN
        if (how != u"close box"_s) {
            ::raise(how == u"TERM"_s ? SIGTERM : how == u"INT"_s ? SIGINT : SIGHUP);
            return;
        }
#endif
        MainForm->close();
    });

    if (copyRun)
        CopyAndRenameFiles(src + u"/a.jpg"_s, dest);
    else
        RenameFiles(src + u"/a.jpg"_s);

    LongRun::setStepHook(before);
    QVERIFY(endRequested());
    QCOMPARE(messages.asked().size(), 0);
    if (copyRun)
        QCOMPARE(contentsOf(dest), (QStringList{u"Trip001.jpg=a.jpg"_s, u"Trip002.jpg=b.jpg"_s}));
    else
        QCOMPARE(contentsOf(src), (QStringList{u"Trip001.jpg=a.jpg"_s, u"Trip002.jpg=b.jpg"_s,
                                               u"c.jpg=c.jpg"_s, u"d.jpg=d.jpg"_s}));
    QCOMPARE(MainForm->Label2->Caption(), Incomplete);
    QVERIFY(!Application->Terminated());
}

// A step that never returns (a file on a share that went away) does not keep the program from
// ending: asked to end, the run gives the stalled step up once the grace has passed, and returns.
// Nothing of the stalled copy is left or named, no later file is copied, and every copy the run
// had accepted is either in the folder, whole, or told as not named.
void TestEngine::endDuringAStallGivesTheStepUp()
{
#ifdef Q_OS_WIN
    QSKIP("the runs here make each step in the calling thread: there is no stalled step to give up");
#endif
    static const bool installed = (installRunSafeguards(), true);
    Q_UNUSED(installed);
    QVERIFY(make(src, {u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s}));
    list(src);
    prepare(u"Trip"_s, u"001"_s);
    ScriptedMessages messages;
    // The second copy stalls on the run's thread until the test lets it go, after the run; the
    // end is asked for from there, as a signal would come.
    struct Stall {
        std::mutex mutex;
        std::condition_variable changed;
        int copies = 0;
        bool released = false, left = false;
    };
    const auto stall = std::make_shared<Stall>();
    FileOpsTesting::setBeforeStep([stall](const char *stage) {
        std::unique_lock<std::mutex> lock(stall->mutex);
        if (std::strcmp(stage, "copy") != 0 || ++stall->copies != 2)
            return;
#ifdef Q_OS_WIN
        MainForm->close();
#else
        ::raise(SIGTERM);
#endif
        stall->changed.wait(lock, [&] { return stall->released; });
        stall->left = true;
        stall->changed.notify_all();
    });
    // Every look at the clock comes a second after the one before: the grace passes after a few
    // looks, whatever the machine's speed.
    long long clock = 0;
    SafeguardsTesting::setClock([&clock] { return clock += 1000; });
    const auto restore = qScopeGuard([&] {
        {
            std::unique_lock<std::mutex> lock(stall->mutex);
            stall->released = true;
            stall->changed.notify_all();
            if (stall->copies >= 2)
                stall->changed.wait(lock, [&] { return stall->left; });
        }
        FileOpsTesting::setBeforeStep({});
        SafeguardsTesting::setClock({});
        SafeguardsTesting::forgetEndRequest();
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    });

    CopyAndRenameFiles(src + u"/a.jpg"_s, dest);

    QVERIFY(endRequested());
    QCOMPARE(stall->copies, 2);
    QCOMPARE(MainForm->Label2->Caption(), Incomplete);
    QStringList accounted = contentsOf(dest);
    QVERIFY2(accounted.isEmpty() || accounted == QStringList{u"Trip001.jpg=a.jpg"_s},
             qPrintable(accounted.join(u' ')));
    for (const MessageBoxRequest &r : messages.asked()) {
        QVERIFY2(r.text.startsWith(u"Copying of\na.jpg\nas Trip001.jpg\nfailed:\n"_s), qPrintable(r.text));
        accounted << u"told"_s;
    }
    QCOMPARE(accounted.size(), 1);
}

#ifndef Q_OS_WIN

// A copy that fails for another cause than a taken name asks nothing about a taken name and does
// not try the next index: the user is told the system's words and says whether to go on with the
// next file. Nothing of the failed copy is left, and the run ends incomplete.
void TestEngine::copyFailureAsksToGoOn_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("answer");
    const QList<std::pair<const char *, QString>> causes{
        {"file size limit", QString::fromLocal8Bit(std::strerror(EFBIG))},
        {"no descriptors", QString::fromLocal8Bit(std::strerror(EMFILE))},
        {"258-byte name", QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))},
        {"gone", QString::fromLocal8Bit(std::strerror(ENOENT))},
        {"unreadable", QString::fromLocal8Bit(std::strerror(EACCES))},
        {"pipe", u"Not a regular file"_s}};
    for (const auto &[obstacle, cause] : causes)
        for (int answer : {int(mrYes), int(mrNo), int(mrCancel)})
            QTest::addRow("%s, %s", obstacle,
                          answer == mrYes  ? "Yes"
                          : answer == mrNo ? "No"
                                           : "closed")
                << QString::fromLatin1(obstacle) << cause << answer;
}

void TestEngine::copyFailureAsksToGoOn()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, cause);
    QFETCH(int, answer);
    if (obstacle == u"unreadable"_s && ::geteuid() == 0)
        QSKIP("root reads every file");
    // b's name ends in an extension of 251 bytes: "Trip002" and it make 258.
    const QString b = obstacle == u"258-byte name"_s ? u"b."_s + QString(251, u'e') : u"b.jpg"_s;
    QVERIFY(make(src, {u"a.jpg"_s, b + u"="_s + QString(300000, u'b'), u"c.jpg"_s}));
    list(src);
    if (obstacle == u"gone"_s)
        QVERIFY(QFile::remove(src + u'/' + b));
    else if (obstacle == u"pipe"_s)
        QVERIFY(QFile::remove(src + u'/' + b) &&
                ::mkfifo(QFile::encodeName(src + u'/' + b).constData(), 0600) == 0);
    else if (obstacle == u"unreadable"_s)
        QVERIFY(QFile::setPermissions(src + u'/' + b, {}));
    prepare(u"Trip"_s, u"001"_s);
    ScriptedMessages messages;
    messages.answer({answer});
    BeepCounter beeps;
    AskContext context(beeps);
    struct rlimit sizes = {}, files = {};
    ::getrlimit(RLIMIT_FSIZE, &sizes);
    ::getrlimit(RLIMIT_NOFILE, &files);
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // The obstacle comes while the first copy is made, so that it meets the second; it is gone
    // once the user is asked, so that the third meets none.
    FileOpsTesting::setDuringCopy([&](qint64) {
        if (obstacle == u"file size limit"_s) {
            struct rlimit small = sizes;
            small.rlim_cur = 100000;
            ::setrlimit(RLIMIT_FSIZE, &small);
        } else if (obstacle == u"no descriptors"_s) {
            struct rlimit none = files;
            none.rlim_cur = 3;
            ::setrlimit(RLIMIT_NOFILE, &none);
        }
    });
    context.during = [&] {
        FileOpsTesting::setDuringCopy({});
        ::setrlimit(RLIMIT_FSIZE, &sizes);
        ::setrlimit(RLIMIT_NOFILE, &files);
    };

    CopyAndRenameFiles(src + u"/a.jpg"_s, dest);

    FileOpsTesting::setDuringCopy({});
    ::setrlimit(RLIMIT_FSIZE, &sizes);
    ::setrlimit(RLIMIT_NOFILE, &files);
    std::signal(SIGXFSZ, oldHandler);
    const QString newName = u"Trip002"_s + ExtractFileExt(b);
    checkQuestions(messages, context, beeps, {copyFailure(b, newName, cause)}, true);
    QStringList expected{u"Trip001.jpg=a.jpg"_s};
    if (answer == mrYes)
        expected << u"Trip003.jpg=c.jpg"_s; // the next file, under the next index
    QCOMPARE(contentsOf(dest), expected);
    QCOMPARE(MainForm->Label2->Caption(), Incomplete);
}

// Another user plants a link among the photos of a folder that everybody may write to, pointing
// at a file of a private folder: the run copies nothing of that file and says why.
void TestEngine::copyRunRefusesALinkPlantedByAnotherUser()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to act as another user");
    const QString secret = top + u"/private/secret.jpg"_s;
    QVERIFY(make(top, {u"private/"_s}));
    QVERIFY(writeFile(secret, "secret"));
    QCOMPARE(::chmod(QFile::encodeName(top + u"/private"_s).constData(), 0700), 0);
    QVERIFY(make(src, {u"a.jpg"_s, u"c.jpg"_s}));
    QCOMPARE(::chmod(QFile::encodeName(src).constData(), 0777), 0);
    QCOMPARE(::chmod(QFile::encodeName(top).constData(), 0711), 0); // the way to src, for the planter
    QProcess planter;
    planter.start(u"setpriv"_s, {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"ln"_s,
                                 u"-s"_s, secret, src + u"/b.jpg"_s});
    QVERIFY(planter.waitForFinished(60000));
    QCOMPARE(planter.exitCode(), 0);
    list(src);
    QCOMPARE(MainForm->FileListBox1->Items().Count(), 3);
    prepare(u"Trip"_s, u"001"_s);
    ScriptedMessages messages;
    BeepCounter beeps;
    AskContext context(beeps);

    CopyAndRenameFiles(src + u"/a.jpg"_s, dest);

    checkQuestions(messages, context, beeps,
                   {copyFailure(u"b.jpg"_s, u"Trip002.jpg"_s, QString::fromLocal8Bit(std::strerror(EACCES)))},
                   true);
    QCOMPARE(contentsOf(dest), QStringList{u"Trip001.jpg=a.jpg"_s});
    QCOMPARE(MainForm->Label2->Caption(), Incomplete);
}

bool shimLoaded()
{
    return ::dlsym(RTLD_DEFAULT, "qv_fsshim_present") != nullptr;
}

// Names that might not survive a power cut are not "completed": where the folder's sync at the
// end fails, both runs end incomplete.
void TestEngine::runEndsIncompleteWhenTheFolderSyncFails_data()
{
    QTest::addColumn<bool>("copyRun");
    QTest::newRow("rename") << false;
    QTest::newRow("copy") << true;
}

void TestEngine::runEndsIncompleteWhenTheFolderSyncFails()
{
    QFETCH(bool, copyRun);
    if (!shimLoaded())
        QSKIP("needs the preloaded fsshim: see tst_engine_shim");
    QVERIFY(make(src, {u"a.jpg"_s, u"b.jpg"_s}));
    list(src);
    prepare(u"Trip"_s, u"001"_s);
    ScriptedMessages messages;
    const QByteArray before = qgetenv("QV_FSSHIM");
    qputenv("QV_FSSHIM", before + ",dirfsyncfails");

    if (copyRun)
        CopyAndRenameFiles(src + u"/a.jpg"_s, dest);
    else
        RenameFiles(src + u"/a.jpg"_s);

    qputenv("QV_FSSHIM", before);
    QCOMPARE(messages.asked().size(), 0);
    QCOMPARE(namesIn(copyRun ? dest : src), (QStringList{u"Trip001.jpg"_s, u"Trip002.jpg"_s}));
    QCOMPARE(MainForm->Label2->Caption(), Incomplete);
}

// Copies accepted by the run whose batch then fails its sync never get their names: the user is
// told of them in one box, by the first copy's source and name and how many more, with the
// system's words. While the run goes on the box asks whether to go on; at its end it has an OK.
// Either way the run ends incomplete, and none of those names is in the folder.
void TestEngine::unnamedCopiesAreTold_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("failsToTheEnd"); // else the syncs work again once the user is asked
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("asked");
    const QString eio = QString::fromLocal8Bit(std::strerror(EIO));
    const QString ask = u"\nDo you want Continue?"_s;
    const QString one = u"Copying of\na.jpg\nas Trip001.jpg\nfailed:\n"_s + eio;
    // A taken name makes the run name the copies made before it, which then fail together.
    const QString three = u"Copying of\na.jpg\nas Trip001.jpg\nand 2 more files\nfailed:\n"_s + eio + ask;
    const QStringList abcd{u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s, u"d.jpg"_s};
    QTest::newRow("one copy, at the end") << QStringList{u"a.jpg"_s} << true << QList<int>()
                                          << QStringList{u"Trip004.jpg=old"_s} << QStringList{one};
    QTest::newRow("three, Yes, then No at the taken name")
        << abcd << false << QList<int>{mrYes, mrNo}
        << QStringList{u"Trip004.jpg=old"_s, u"Trip005.jpg=d.jpg"_s}
        << QStringList{three, copyQuestion(u"Trip004.jpg"_s)};
    QTest::newRow("three, No") << abcd << false << QList<int>{mrNo} << QStringList{u"Trip004.jpg=old"_s}
                               << QStringList{three};
    QTest::newRow("three, closed") << abcd << false << QList<int>{mrCancel}
                                   << QStringList{u"Trip004.jpg=old"_s} << QStringList{three};
    QTest::newRow("three, then the last one at the end")
        << abcd << true << QList<int>{mrYes, mrNo} << QStringList{u"Trip004.jpg=old"_s}
        << QStringList{three, copyQuestion(u"Trip004.jpg"_s),
                       u"Copying of\nd.jpg\nas Trip005.jpg\nfailed:\n"_s + eio};
}

void TestEngine::unnamedCopiesAreTold()
{
    QFETCH(QStringList, files);
    QFETCH(bool, failsToTheEnd);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, asked);
    if (!shimLoaded())
        QSKIP("needs the preloaded fsshim: see tst_engine_shim");
    QVERIFY(make(src, files));
    QVERIFY(make(dest, {u"Trip004.jpg=old"_s}));
    list(src);
    prepare(u"Trip"_s, u"001"_s);
    ScriptedMessages messages;
    answerInTurn(messages, answers);
    BeepCounter beeps;
    AskContext context(beeps);
    const QByteArray before = qgetenv("QV_FSSHIM");
    const auto restore = qScopeGuard([&] { qputenv("QV_FSSHIM", before); });
    qputenv("QV_FSSHIM", before + ",datasyncfails");
    if (!failsToTheEnd)
        context.during = [&] { qputenv("QV_FSSHIM", before); };

    CopyAndRenameFiles(src + u"/a.jpg"_s, dest);

    checkQuestions(messages, context, beeps, asked, true);
    QCOMPARE(contentsOf(dest), expected);
    QCOMPARE(MainForm->Label2->Caption(), Incomplete);
}

#endif

QTEST_MAIN(TestEngine)
#include "tst_engine.moc"
