// The renaming engine: the index counter and both runs, on real folders, with scripted answers to
// the runs' boxes. Every file holds its own original name, so the tests see where each one went.
#include "Unit1.h"
#include "Unit2.h"
#include "fileops.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Completed = QStringLiteral("Action completed");
const QString Incomplete = QStringLiteral("Renaming Incomplete");
const QString Before = QStringLiteral("You are about to rename Files");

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
    return QStringLiteral("Renaming of \n") + newName +
           QStringLiteral("\nfailed. \nCheck selected files!\nDo you want Continue?");
}

QString copyQuestion(const QString &newName)
{
    return QStringLiteral("Destination Folder already contains File\n\n\t") + newName +
           QStringLiteral("\n\nOverwrite?");
}

// The question each run asks about a new name, for each name.
QStringList questionsAbout(const QStringList &newNames, bool copyRun)
{
    QStringList texts;
    for (const QString &name : newNames)
        texts.append(copyRun ? copyQuestion(name) : renameQuestion(name));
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
        MainForm->FileListBox1->SetMask(QStringLiteral("*.*"));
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
            QCOMPARE(r.caption, copyRun ? QStringLiteral("Warning") : QStringLiteral("Error"));
            QCOMPARE(r.icon, copyRun ? QMessageBox::Warning : QMessageBox::Critical);
            QCOMPARE(r.buttons.size(), 2);
            QCOMPARE(r.buttons.at(0).caption, QStringLiteral("&Yes"));
            QCOMPARE(r.buttons.at(1).caption, QStringLiteral("&No"));
            QCOMPARE(r.defaultResult, int(mrYes));
            QCOMPARE(r.escapeResult, int(mrNo));
            QCOMPARE(context.label2.at(i), Incomplete);
            QCOMPARE(context.initIndex.at(i), QStringLiteral("001"));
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
        src = top + QStringLiteral("/src");
        dest = top + QStringLiteral("/dest");
        QVERIFY(QDir(top).mkdir("src"));
        QVERIFY(QDir(top).mkdir("dest"));
    }
    void cleanup()
    {
        FileOpsTesting::setBeforePublish({});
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
};

void TestEngine::counter_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("texts");
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve.append(QStringLiteral("%1").arg(i, 3, 10, QChar(u'0')));
    QTest::newRow("001, twelve steps") << "001" << twelve;
    QTest::newRow("999 passes 999") << "999" << QStringList{"999", "1000", "1001"};
    QTest::newRow("998, four steps") << "998" << QStringList{"998", "999", "1000", "1001"};
    QTest::newRow("0") << "0" << QStringList{"000", "001"};
    QTest::newRow("000") << "000" << QStringList{"000"};
    QTest::newRow("099 carries twice") << "099" << QStringList{"099", "100", "101"};
    QTest::newRow("009 carries once") << "009" << QStringList{"009", "010", "011"};
    QTest::newRow("42 padded") << "42" << QStringList{"042"};
    QTest::newRow("-5 counts up through zero")
        << "-5" << QStringList{"00-5", "00-4", "00-3", "00-2", "00-1", "000", "001", "002"};
}

void TestEngine::counter()
{
    QFETCH(QString, start);
    QFETCH(QStringList, texts);
    MainForm->InitIndex->SetText(start);
    LoadInitialIndex();
    QCOMPARE(MainForm->InitIndex->Text(), QStringLiteral("001"));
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
    QTest::newRow("empty") << "";
    QTest::newRow("letters") << "abc";
    QTest::newRow("digit and letter") << "1a";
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
        QCOMPARE(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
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
    const QStringList abc{"a.jpg", "b.jpg", "c.jpg"};
    QTest::newRow("empty list") << QStringList() << QStringList() << QStringList() << QList<int>()
                                << QStringList() << QStringList() << Completed;
    QTest::newRow("no step fails") << abc << QStringList() << QStringList() << QList<int>()
                                   << QStringList{"Trip001.jpg=a.jpg", "Trip002.jpg=b.jpg",
                                                  "Trip003.jpg=c.jpg"}
                                   << QStringList() << Completed;
    QTest::newRow("name taken outside the list, Yes")
        << abc << QStringList{"Trip002.jpg=blocker"} << QStringList() << QList<int>{mrYes}
        << QStringList{"Trip001.jpg=a.jpg", "Trip002.jpg=blocker", "Trip003.jpg=c.jpg", "b.jpg=b.jpg"}
        << QStringList{"Trip002.jpg"} << Incomplete;
    QTest::newRow("two failures, each Yes") << abc << QStringList{"Trip001.jpg=blocker", "Trip003.jpg/"}
                                            << QStringList() << QList<int>{mrYes, mrYes}
                                            << QStringList{"Trip001.jpg=blocker", "Trip002.jpg=b.jpg",
                                                           "Trip003.jpg/", "a.jpg=a.jpg", "c.jpg=c.jpg"}
                                            << QStringList{"Trip001.jpg", "Trip003.jpg"} << Incomplete;
    QTest::newRow("failure answered No")
        << abc << QStringList{"Trip002.jpg=blocker"} << QStringList() << QList<int>{mrNo}
        << QStringList{"Trip001.jpg=a.jpg", "Trip002.jpg=blocker", "b.jpg=b.jpg", "c.jpg=c.jpg"}
        << QStringList{"Trip002.jpg"} << Incomplete;
    QTest::newRow("failure closed") << abc << QStringList{"Trip002.jpg=blocker"} << QStringList()
                                    << QList<int>{mrCancel}
                                    << QStringList{"Trip001.jpg=a.jpg", "Trip002.jpg=blocker", "b.jpg=b.jpg",
                                                   "c.jpg=c.jpg"}
                                    << QStringList{"Trip002.jpg"} << Incomplete;
    QTest::newRow("listed file gone, Yes")
        << abc << QStringList() << QStringList{"b.jpg"} << QList<int>{mrYes}
        << QStringList{"Trip001.jpg=a.jpg", "Trip003.jpg=c.jpg"} << QStringList{"Trip002.jpg"} << Incomplete;
    QTest::newRow("name of a later entry, Yes")
        << QStringList{"a.jpg", "b.jpg", "Trip001.jpg"} << QStringList() << QStringList() << QList<int>{mrYes}
        << QStringList{"Trip002.jpg=b.jpg", "Trip003.jpg=Trip001.jpg", "a.jpg=a.jpg"}
        << QStringList{"Trip001.jpg"} << Incomplete;
#ifdef Q_OS_WIN
    // A leading dot is an ordinary name here; a name cannot end in a dot.
    QTest::newRow("own extensions") << QStringList{"README", "a.tar.gz", ".profile"} << QStringList()
                                    << QStringList() << QList<int>()
                                    << QStringList{"Trip001.profile=.profile", "Trip002.gz=a.tar.gz",
                                                   "Trip003=README"}
                                    << QStringList() << Completed;
#else
    // .profile is hidden: never listed, never renamed.
    QTest::newRow("own extensions") << QStringList{"README", "a.tar.gz", "name.", ".profile"} << QStringList()
                                    << QStringList() << QList<int>()
                                    << QStringList{".profile=.profile", "Trip001.gz=a.tar.gz",
                                                   "Trip002.=name.", "Trip003=README"}
                                    << QStringList() << Completed;
    // A byte-order mark at a name's start is part of the name, not to be dropped on the way.
    const QString marked = QChar(0xFEFF) + QStringLiteral("a.jpg");
    QTest::newRow("name starting with a byte-order mark")
        << QStringList{QStringLiteral("a.jpg"), marked + QStringLiteral("=marked")} << QStringList()
        << QStringList() << QList<int>()
        << QStringList{QStringLiteral("Trip001.jpg=a.jpg"), QStringLiteral("Trip002.jpg=marked")}
        << QStringList() << Completed;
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
    prepare(QStringLiteral("Trip"), QStringLiteral("001"));
    ScriptedMessages messages;
    answerInTurn(messages, answers);
    BeepCounter beeps;
    AskContext context(beeps);
    const QString selected = src + u'/' + files.value(0, QStringLiteral("a.jpg"));

    RenameFiles(selected);

    QCOMPARE(contentsOf(src), expected);
    checkQuestions(messages, context, beeps, questionsAbout(asked, false), false);
    QCOMPARE(MainForm->Label2->Caption(), label);
    QCOMPARE(MainForm->InitIndex->Text(), QStringLiteral("001"));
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
    const QStringList abc{"a.jpg", "b.jpg", "c.jpg"};
    QTest::newRow("empty list") << QStringList() << QStringList() << false << QList<int>() << QStringList()
                                << QStringList() << Completed;
    QTest::newRow("no failure") << abc << QStringList() << false << QList<int>()
                                << QStringList{"Trip001.jpg=a.jpg", "Trip002.jpg=b.jpg", "Trip003.jpg=c.jpg"}
                                << QStringList() << Completed;
    QTest::newRow("Yes replaces") << abc << QStringList{"Trip001.jpg=old"} << false << QList<int>{mrYes}
                                  << QStringList{"Trip001.jpg=a.jpg", "Trip002.jpg=b.jpg",
                                                 "Trip003.jpg=c.jpg"}
                                  << QStringList{"Trip001.jpg"} << Completed;
    QTest::newRow("No takes the next index")
        << abc << QStringList{"Trip001.jpg=old"} << false << QList<int>{mrNo}
        << QStringList{"Trip001.jpg=old", "Trip002.jpg=a.jpg", "Trip003.jpg=b.jpg", "Trip004.jpg=c.jpg"}
        << QStringList{"Trip001.jpg"} << Completed;
    QTest::newRow("No, No, then Yes")
        << abc << QStringList{"Trip001.jpg=old1", "Trip002.jpg=old2", "Trip003.jpg=old3"} << false
        << QList<int>{mrNo, mrNo, mrYes}
        << QStringList{"Trip001.jpg=old1", "Trip002.jpg=old2", "Trip003.jpg=a.jpg", "Trip004.jpg=b.jpg",
                       "Trip005.jpg=c.jpg"}
        << QStringList{"Trip001.jpg", "Trip002.jpg", "Trip003.jpg"} << Completed;
    QTest::newRow("question closed") << abc << QStringList{"Trip002.jpg=old"} << false << QList<int>{mrCancel}
                                     << QStringList{"Trip001.jpg=a.jpg", "Trip002.jpg=old"}
                                     << QStringList{"Trip002.jpg"} << Incomplete;
    QTest::newRow("Yes, but the replacement fails")
        << abc << QStringList{"Trip002.jpg/"} << false << QList<int>{mrYes}
        << QStringList{"Trip001.jpg=a.jpg", "Trip002.jpg/", "Trip003.jpg=c.jpg"} << QStringList{"Trip002.jpg"}
        << Incomplete;
    QTest::newRow("destination missing, No asks again, then closed")
        << abc << QStringList() << true << QList<int>{mrNo, mrCancel} << QStringList()
        << QStringList{"Trip001.jpg", "Trip002.jpg"} << Incomplete;
    QTest::newRow("destination missing, Yes to each")
        << abc << QStringList() << true << QList<int>{mrYes, mrYes, mrYes} << QStringList()
        << QStringList{"Trip001.jpg", "Trip002.jpg", "Trip003.jpg"} << Incomplete;
#ifdef Q_OS_WIN
    QTest::newRow("own extensions") << QStringList{"README", "a.tar.gz", ".profile"} << QStringList() << false
                                    << QList<int>()
                                    << QStringList{"Trip001.profile=.profile", "Trip002.gz=a.tar.gz",
                                                   "Trip003=README"}
                                    << QStringList() << Completed;
#else
    QTest::newRow("own extensions") << QStringList{"README", "a.tar.gz", "name."} << QStringList() << false
                                    << QList<int>()
                                    << QStringList{"Trip001.gz=a.tar.gz", "Trip002.=name.", "Trip003=README"}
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
    prepare(QStringLiteral("Trip"), QStringLiteral("001"));
    ScriptedMessages messages;
    answerInTurn(messages, answers);
    BeepCounter beeps;
    AskContext context(beeps);
    // The label is written at the run's end only: while copying, it shows what it showed before
    // or, once a step has failed, "Renaming Incomplete".
    QStringList labelWhilePublishing;
    FileOpsTesting::setBeforePublish([&](const QString &) {
        labelWhilePublishing.append(
            MainForm->Label2->Caption() +
            (messages.asked().isEmpty() ? QString() : QStringLiteral(" after a question")));
    });

    CopyAndRenameFiles(src + u'/' + files.value(0, QStringLiteral("a.jpg")), dest);

    QCOMPARE(contentsOf(dest), expected);
    QCOMPARE(contentsOf(src), sources);
    checkQuestions(messages, context, beeps, questionsAbout(asked, true), true);
    QCOMPARE(MainForm->Label2->Caption(), label);
    QCOMPARE(MainForm->InitIndex->Text(), QStringLiteral("001"));
    for (const QString &seen : labelWhilePublishing)
        QVERIFY2(seen == Before || seen == Incomplete + QStringLiteral(" after a question"),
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
    const QString title = QStringLiteral("Quorvantel");
    for (bool copy : {false, true}) {
        const char *run = copy ? "copy" : "rename";
        const QString guardText = copy ? QStringLiteral("The File Path or the Name of the File is Too Long")
                                       : QStringLiteral("The Name of the File is too Long");
        QTest::addRow("%s: guard, field kept", run) << copy << longAlias << "7" << guardText << "Error" << 1;
        QTest::addRow("%s: guard before the index is read", run)
            << copy << longAlias << "" << guardText << "Error" << 1;
        QTest::addRow("%s: empty index", run) << copy << "Trip"
                                              << ""
                                              << "'' is not a valid integer value." << title << 0;
        QTest::addRow("%s: index no number", run) << copy << "Trip"
                                                  << "abc"
                                                  << "'abc' is not a valid integer value." << title << 0;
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
    QVERIFY(make(src, {"a.jpg", "b.jpg"}));
    QVERIFY(make(dest, {"Trip001.jpg=old"}));
    list(src);
    prepare(alias, index);
    IndexText = QStringLiteral("untouched");
    ScriptedMessages messages;
    BeepCounter beepCount;

    // As the Apply command runs it: through the dispatch point, which shows what escapes.
    dispatchEvent([&] {
        if (copyRun)
            CopyAndRenameFiles(src + QStringLiteral("/a.jpg"), dest);
        else
            RenameFiles(src + QStringLiteral("/a.jpg"));
    });

    QCOMPARE(messages.asked().size(), 1);
    const MessageBoxRequest &r = messages.asked().first();
    QCOMPARE(r.text, box);
    QCOMPARE(r.caption, caption);
    QCOMPARE(r.icon, QMessageBox::Critical);
    QCOMPARE(r.buttons.size(), 1);
    QCOMPARE(r.buttons.first().caption, QStringLiteral("OK"));
    QCOMPARE(beepCount.count(), beeps);
    QCOMPARE(contentsOf(src), (QStringList{"a.jpg=a.jpg", "b.jpg=b.jpg"}));
    QCOMPARE(contentsOf(dest), QStringList{"Trip001.jpg=old"});
    QCOMPARE(MainForm->Label2->Caption(), Before);
    QCOMPARE(MainForm->InitIndex->Text(), index);
    QCOMPARE(IndexText, QStringLiteral("untouched"));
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
    QVERIFY(make(source, {"a.jpg"}));
    list(source);
    const QString measured = copyRun ? dest : source;
    const QString alias = aliasOfBytes(length - fileSystemLength(measured) - 1);
#ifndef Q_OS_WIN // in a single-byte ANSI code page characters and bytes are one
    QVERIFY(alias.size() < fileSystemLength(alias));
#endif
    QCOMPARE(fileSystemLength(measured + u'/' + alias), length);
    prepare(alias, QStringLiteral("5"));
    ScriptedMessages messages;
    BeepCounter beeps;

    if (copyRun)
        CopyAndRenameFiles(source + QStringLiteral("/a.jpg"), dest);
    else
        RenameFiles(source + QStringLiteral("/a.jpg"));

    const QString newName = alias + QStringLiteral("005.jpg");
    if (runs) {
        QCOMPARE(messages.asked().size(), 0);
        QCOMPARE(beeps.count(), 0);
        QCOMPARE(namesIn(copyRun ? dest : source), QStringList{newName});
        QCOMPARE(MainForm->Label2->Caption(), Completed);
        QCOMPARE(MainForm->InitIndex->Text(), QStringLiteral("001"));
    } else {
        QCOMPARE(messages.asked().size(), 1);
        QCOMPARE(messages.asked().first().text,
                 copyRun ? QStringLiteral("The File Path or the Name of the File is Too Long")
                         : QStringLiteral("The Name of the File is too Long"));
        QCOMPARE(beeps.count(), 1);
        QCOMPARE(namesIn(source), QStringList{"a.jpg"});
        QCOMPARE(namesIn(dest), QStringList());
        QCOMPARE(MainForm->Label2->Caption(), Before);
        QCOMPARE(MainForm->InitIndex->Text(), QStringLiteral("5"));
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
        files.append(QStringLiteral("f%1.dat").arg(i, 4, 10, QChar(u'0')));
    QVERIFY(make(src, files));
    list(src);
    QCOMPARE(MainForm->FileListBox1->Items().Count(), 1001);
    prepare(QStringLiteral("T"), QStringLiteral("999"));
    ScriptedMessages messages;
    BeepCounter beeps;

    if (copyRun)
        CopyAndRenameFiles(src + QStringLiteral("/f0000.dat"), dest);
    else
        RenameFiles(src + QStringLiteral("/f0000.dat"));

    QCOMPARE(messages.asked().size(), 0);
    QCOMPARE(beeps.count(), 0);
    QCOMPARE(IndexText, QStringLiteral("1998"));
    QCOMPARE(MainForm->Label2->Caption(), Completed);
    QStringList expected;
    for (int i = 999; i <= 1998; ++i)
        expected.append(QStringLiteral("T%1.dat").arg(i));
    expected.sort();
    const QString out = copyRun ? dest : src;
    QStringList names = namesIn(out);
    if (!copyRun)
        QVERIFY(names.removeOne(QStringLiteral("f1000.dat")));
    QCOMPARE(names, expected);
    QCOMPARE(readFile(out + QStringLiteral("/T999.dat")), QByteArray("f0000.dat"));
    QCOMPARE(readFile(out + QStringLiteral("/T1998.dat")), QByteArray("f0999.dat"));
    if (copyRun)
        QCOMPARE(namesIn(src), files);
}

// No destination chosen: the copies land beside their sources; only the names listed when the run
// began are copied, and Yes replaces a source file that has the new name.
void TestEngine::copyIntoTheSourceFolder()
{
    QVERIFY(make(src, {"a.jpg", "b.jpg", "x002.jpg"}));
    list(src);
    prepare(QStringLiteral("x"), QStringLiteral("001"));
    ScriptedMessages messages;
    messages.answer({mrYes});
    BeepCounter beeps;
    AskContext context(beeps);

    CopyAndRenameFiles(src + QStringLiteral("/a.jpg"), src);

    QCOMPARE(contentsOf(src), (QStringList{"a.jpg=a.jpg", "b.jpg=b.jpg", "x001.jpg=a.jpg", "x002.jpg=b.jpg",
                                           "x003.jpg=b.jpg"}));
    checkQuestions(messages, context, beeps, {copyQuestion("x002.jpg")}, true);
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
        QTest::addRow("rename, %s, Yes", alias)
            << false << alias << QList<int>{mrYes}
            << QStringList{QString::fromLatin1(alias) + QStringLiteral("001.jpg")};
        QTest::addRow("copy, %s, Yes", alias)
            << true << alias << QList<int>{mrYes}
            << QStringList{QString::fromLatin1(alias) + QStringLiteral("001.jpg")};
        QTest::addRow("copy, %s, No then closed", alias)
            << true << alias << QList<int>{mrNo, mrCancel}
            << QStringList{QString::fromLatin1(alias) + QStringLiteral("001.jpg"),
                           QString::fromLatin1(alias) + QStringLiteral("002.jpg")};
    }
}

void TestEngine::aliasCannotLeaveTheFolder()
{
    QFETCH(bool, copyRun);
    QFETCH(QString, alias);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, asked);
    QVERIFY(make(src, {"a.jpg", "sub/"}));
    QVERIFY(make(dest, {"sub/"}));
    list(src);
    prepare(alias, QStringLiteral("001"));
    ScriptedMessages messages;
    answerInTurn(messages, answers);
    BeepCounter beeps;
    AskContext context(beeps);

    if (copyRun)
        CopyAndRenameFiles(src + QStringLiteral("/a.jpg"), dest);
    else
        RenameFiles(src + QStringLiteral("/a.jpg"));

    QCOMPARE(contentsOf(src), (QStringList{"a.jpg=a.jpg", "sub/"}));
    QCOMPARE(namesIn(src + QStringLiteral("/sub")), QStringList());
    QCOMPARE(namesIn(dest), QStringList{"sub"});
    QCOMPARE(namesIn(dest + QStringLiteral("/sub")), QStringList());
    QCOMPARE(namesIn(top), (QStringList{"dest", "src"}));
    checkQuestions(messages, context, beeps, questionsAbout(asked, copyRun), copyRun);
    QCOMPARE(MainForm->Label2->Caption(), Incomplete);
}

// Apply twice with the same alias and index: every file already has its new name, which is no
// failure.
void TestEngine::secondApplyWithTheSameNamesIsQuiet()
{
    QVERIFY(make(src, {"a.jpg", "b.jpg"}));
    list(src);
    ScriptedMessages messages;
    BeepCounter beeps;
    prepare(QStringLiteral("Trip"), QStringLiteral("001"));
    RenameFiles(src + QStringLiteral("/a.jpg"));
    MainForm->FileListBox1->Update();
    prepare(QStringLiteral("Trip"), QStringLiteral("001"));

    RenameFiles(src + QStringLiteral("/Trip001.jpg"));

    QCOMPARE(contentsOf(src), (QStringList{"Trip001.jpg=a.jpg", "Trip002.jpg=b.jpg"}));
    QCOMPARE(messages.asked().size(), 0);
    QCOMPARE(beeps.count(), 0);
    QCOMPARE(MainForm->Label2->Caption(), Completed);
}

// The run asks the list for its count and item, and the name field for the alias, before every
// step: a list that shrinks while a question is open ends the run early instead of stepping past its
// end, and a changed alias names the next file.
void TestEngine::listAndAliasAreReadAfreshEachStep()
{
    QVERIFY(make(src, {"a.jpg", "b.jpg", "c.jpg"}));
    list(src);
    QVERIFY(make(src, {"Trip001.jpg=blocker"}));
    prepare(QStringLiteral("Trip"), QStringLiteral("001"));
    ScriptedMessages messages;
    messages.answer({mrYes});
    BeepCounter beeps;
    AskContext context(beeps);
    context.during = [&] {
        QFile::remove(src + QStringLiteral("/b.jpg"));
        QFile::remove(src + QStringLiteral("/c.jpg"));
        MainForm->FileListBox1->Update(); // now a.jpg, Trip001.jpg
        MainForm->Edit1->SetText(QStringLiteral("New"));
    };

    RenameFiles(src + QStringLiteral("/a.jpg"));

    QCOMPARE(contentsOf(src), (QStringList{"New002.jpg=blocker", "a.jpg=a.jpg"}));
    checkQuestions(messages, context, beeps, {renameQuestion("Trip001.jpg")}, false);
}

// The runs on the real Qt box: the answer a user gives there is the one the run acts on.
void TestEngine::realBoxAnswersARun_data()
{
    QTest::addColumn<bool>("copyRun");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("expected"); // of the folder written to
    QTest::addColumn<QString>("label");
    QTest::newRow("rename, No") << false << "&No"
                                << QStringList{"Trip001.jpg=blocker", "a.jpg=a.jpg", "b.jpg=b.jpg"}
                                << Incomplete;
    QTest::newRow("rename, Yes") << false << "&Yes"
                                 << QStringList{"Trip001.jpg=blocker", "Trip002.jpg=b.jpg", "a.jpg=a.jpg"}
                                 << Incomplete;
    QTest::newRow("copy, No") << true << "&No"
                              << QStringList{"Trip001.jpg=blocker", "Trip002.jpg=a.jpg", "Trip003.jpg=b.jpg"}
                              << Completed;
    QTest::newRow("copy, closed") << true << "close" << QStringList{"Trip001.jpg=blocker"} << Incomplete;
}

void TestEngine::realBoxAnswersARun()
{
    QFETCH(bool, copyRun);
    QFETCH(QString, action);
    QFETCH(QStringList, expected);
    QFETCH(QString, label);
    QVERIFY(make(src, {"a.jpg", "b.jpg"}));
    list(src);
    const QString out = copyRun ? dest : src;
    QVERIFY(make(out, {"Trip001.jpg=blocker"}));
    prepare(QStringLiteral("Trip"), QStringLiteral("001"));
    BeepCounter beeps;
    RealMessageBoxDriver driver([&](QMessageBox *box) {
        if (action == "close")
            RealMessageBoxDriver::closeByFrame(box);
        else if (QAbstractButton *b = RealMessageBoxDriver::button(box, action))
            b->click();
    });

    if (copyRun)
        CopyAndRenameFiles(src + QStringLiteral("/a.jpg"), dest);
    else
        RenameFiles(src + QStringLiteral("/a.jpg"));

    QVERIFY(driver.found);
    QCOMPARE(driver.text, copyRun ? copyQuestion("Trip001.jpg") : renameQuestion("Trip001.jpg"));
    QCOMPARE(driver.title, copyRun ? QStringLiteral("Warning") : QStringLiteral("Error"));
    QCOMPARE(contentsOf(out), expected);
    QCOMPARE(MainForm->Label2->Caption(), label);
    QCOMPARE(beeps.count(), 1);
}

QTEST_MAIN(TestEngine)
#include "tst_engine.moc"
