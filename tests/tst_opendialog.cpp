// The open-file dialog: one existing file, every file reachable under its single "*.*" entry, and
// each showing starting from the file chosen last; through the test presenter and the real dialog.
#include "opendialog.h"
#include "testwidgets.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

bool lists(QDialog *d, const QString &name)
{
    auto *view = d->findChild<QListView *>(u"listView"_s);
    QAbstractItemModel *m = view ? view->model() : nullptr;
    return m && !m->match(m->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly).isEmpty();
}

} // namespace

class TestOpenDialog : public QObject
{
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

private:
    std::unique_ptr<TOpenDialog> dialog;

private slots:
    void init()
    {
        dialog = std::make_unique<TOpenDialog>();
        dialog->SetOptions({TOpenDialog::ofHideReadOnly, TOpenDialog::ofPathMustExist,
                            TOpenDialog::ofFileMustExist, TOpenDialog::ofEnableSizing});
        dialog->SetFilter(u"*.*"_s);
    }
    void cleanup() { dialog.reset(); }

    void keepsFileNameBetweenCalls();
    void realDialogChoosesAndStartsFromLastFile();
    void realDialogRefusesMissingFile();
    void droppedPathCountsOnce();
};

void TestOpenDialog::keepsFileNameBetweenCalls()
{
    ScriptedOpenDialog scripted;
    scripted.answer(u"/data/a.jpg"_s);
    scripted.answer(QString()); // Cancel
    scripted.answer(u"/data/b.png"_s);
    QVERIFY(dialog->Execute());
    QCOMPARE(dialog->FileName(), u"/data/a.jpg"_s);
    QVERIFY(!dialog->Execute());
    QCOMPARE(dialog->FileName(), u"/data/a.jpg"_s);
    QVERIFY(dialog->Execute());
    QCOMPARE(dialog->FileName(), u"/data/b.png"_s);
    QCOMPARE(scripted.startedFrom(), (QStringList{QString(), u"/data/a.jpg"_s, u"/data/a.jpg"_s}));
}

void TestOpenDialog::realDialogChoosesAndStartsFromLastFile()
{
    QTemporaryDir tmp;
    QVERIFY(writeFile(tmp.filePath(u"README"_s)));
    QVERIFY(writeFile(tmp.filePath(u"a.txt"_s)));

    // First showing: type the path of a file without a dot in its name.
    QStringList entries;
    RealModalDriver<QDialog> first([&](QDialog *d) {
        auto *types = d->findChild<QComboBox *>(u"fileTypeCombo"_s);
        for (int i = 0; types && i < types->count(); ++i)
            entries.append(types->itemText(i));
        typeAndEnter(d, tmp.filePath(u"README"_s));
    });
    QVERIFY(dialog->Execute());
    QCOMPARE(dialog->FileName(), QDir::toNativeSeparators(tmp.filePath(u"README"_s)));
    QCOMPARE(entries, QStringList{u"*.*"_s});

    // Second showing: it opens in that file's folder with its name ready, and lists every file
    // under "*.*", also the one without a dot. Cancel keeps the file name.
    QString startFolder, startName;
    bool listsReadme = false, listsTxt = false;
    bool listsFolder = false;
    QVERIFY(QDir(tmp.path()).mkdir(u"sub"_s));
    RealModalDriver<QDialog> second([&](QDialog *d) {
        startFolder = d->findChild<QLineEdit *>(u"lookInEdit"_s)->text();
        startName = d->findChild<QLineEdit *>(u"fileNameEdit"_s)->text();
        listsReadme = lists(d, u"README"_s);
        listsTxt = lists(d, u"a.txt"_s);
        listsFolder = lists(d, u"sub"_s);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QVERIFY(!dialog->Execute());
    QCOMPARE(startFolder, QDir::toNativeSeparators(QDir(tmp.path()).absolutePath()));
    QCOMPARE(startName, u"README"_s);
    QVERIFY(listsReadme);
    QVERIFY(listsTxt);
    QVERIFY(listsFolder);
    QCOMPARE(dialog->FileName(), QDir::toNativeSeparators(tmp.filePath(u"README"_s)));

    // A typed folder name opens that folder; a name typed then is taken in it.
    QVERIFY(writeFile(tmp.filePath(u"sub/b.txt"_s)));
    QString afterFolder;
    RealModalDriver<QDialog> third([&](QDialog *d) {
        typeAndEnter(d, u"sub"_s);
        afterFolder = d->findChild<QLineEdit *>(u"lookInEdit"_s)->text();
        typeAndEnter(d, u"b.txt"_s);
    });
    QVERIFY(dialog->Execute());
    QCOMPARE(afterFolder, QDir::toNativeSeparators(tmp.filePath(u"sub"_s)));
    QCOMPARE(dialog->FileName(), QDir::toNativeSeparators(tmp.filePath(u"sub/b.txt"_s)));
}

void TestOpenDialog::realDialogRefusesMissingFile()
{
    QTemporaryDir tmp;
    QVERIFY(writeFile(tmp.filePath(u"a.txt"_s)));
    bool warned = false, stayedOpen = false;
    RealModalDriver<QDialog> answer([&](QDialog *d) {
        RealModalDriver<QMessageBox> warning([&](QMessageBox *box) {
            warned = true;
            box->accept();
        });
        typeAndEnter(d, tmp.filePath(u"missing.txt"_s));
        stayedOpen = d->isVisible();
        typeAndEnter(d, tmp.filePath(u"a.txt"_s));
    });
    QVERIFY(dialog->Execute());
    QVERIFY(warned);
    QVERIFY(stayedOpen);
    QCOMPARE(dialog->FileName(), QDir::toNativeSeparators(tmp.filePath(u"a.txt"_s)));
}

// A dropped file answers the next Execute without a showing; a dropped folder is where that one
// showing starts; anything else changes nothing. Either way the showing after is as before.
void TestOpenDialog::droppedPathCountsOnce()
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(u"pics"_s);
    const QString file = folder + u"/a.jpg"_s;
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(file));
    dialog->SetFileName(u"/data/last.txt"_s);

    QStringList shownIn; // the dropped folder (or "-") at each showing
    const TOpenDialog::Presenter previous = TOpenDialog::setPresenter([&](const TOpenDialog &d) {
        shownIn.append(d.DroppedFolder().isEmpty() ? u"-"_s : d.DroppedFolder());
        return QString(); // Cancel
    });

    dialog->SetDropped(file);
    QVERIFY(dialog->Execute());
    QCOMPARE(dialog->FileName(), file);
    QVERIFY(shownIn.isEmpty());
    QVERIFY(!dialog->Execute());

    dialog->SetDropped(folder);
    QVERIFY(!dialog->Execute());
    QVERIFY(!dialog->Execute());

    dialog->SetDropped(tmp.filePath(u"gone.jpg"_s));
    QVERIFY(!dialog->Execute());
    TOpenDialog::setPresenter(previous);

    QCOMPARE(shownIn, (QStringList{u"-"_s, folder, u"-"_s, u"-"_s}));
    QCOMPARE(dialog->FileName(), file);
}

QTEST_MAIN(TestOpenDialog)
#include "tst_opendialog.moc"
