// SPDX-License-Identifier: MIT
#include "app/Unit2.h"

#include "app/Unit1.h"
#include "platform/dialogs.h"
#include "core/fileops.h"
#include "core/runlimits.h"
#include "platform/longrun.h"
#include "app/safeguards.h"
#include "core/sysutils.h"

#include <QHash>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int IndexHundreds = 0;
int IndexTens = 0;
int IndexUnits = 0;
QString IndexText;

QString WorkDir;
QString CurrentExt;
QString NewPath;

namespace {
// Folder + separator + alias must leave room for the index and the extension: this many bytes or
// more are refused.
constexpr int MaxPathBeforeIndex = 254 - 6;

// The length the guards measure: folder, separator and alias, in bytes of the file-system encoding.
bool tooLong(const QString &folder)
{
    return fileSystemLength(folder + PathDelim() + MainForm->Edit1->Text()) >= MaxPathBeforeIndex;
}

// A file in a folder. The root already ends with its separator; no second one is added.
QString joinPath(const QString &folder, const QString &name)
{
    return IncludeTrailingPathDelimiter(folder) + name;
}

const QString ActionCompleted = QStringLiteral("Action completed");
const QString RenamingIncomplete = QStringLiteral("Renaming Incomplete");
} // namespace

void LoadInitialIndex()
{
    const int n = StrToInt(MainForm->InitIndex->Text());
    MainForm->InitIndex->SetText(QStringLiteral("001"));
    // Truncating division, the remainder with the dividend's sign: a negative start counts up
    // through "00-1" to "000".
    IndexHundreds = n / 100;
    const int r = n - IndexHundreds * 100;
    IndexTens = r / 10;
    IndexUnits = r % 10;
}

void NextIndexText()
{
    if (IndexUnits >= 10) {
        IndexUnits = 0;
        ++IndexTens;
    }
    if (IndexTens >= 10) {
        IndexTens = 0;
        ++IndexHundreds;
    }
    IndexText = QString::number(IndexHundreds) + QString::number(IndexTens) + QString::number(IndexUnits);
    ++IndexUnits;
}

namespace {
// The run in progress, for an end of the program that never returns to it (the display gone,
// where the window system's library ends the program from inside the event loop).
FolderRun *s_runInProgress = nullptr;

void abandonRunInProgress()
{
    if (s_runInProgress)
        s_runInProgress->abandon();
}

// The engine's hold on a run's folder for the length of the run.
class RunHold
{
public:
    explicit RunHold(const QString &folder) : m_run(folder)
    {
        static const bool registered = std::atexit(abandonRunInProgress) == 0;
        Q_UNUSED(registered);
        m_run.setBreather(&LongRun::breathe);
        // A step that waits for a file that never answers is given up once the program is to end.
        m_run.setGiveUp(&giveUpStalledStep);
        m_outer = s_runInProgress;
        s_runInProgress = &m_run;
    }
    ~RunHold() { s_runInProgress = m_outer; }
    RunHold(const RunHold &) = delete;
    RunHold &operator=(const RunHold &) = delete;
    FolderRun *operator->() { return &m_run; }

private:
    FolderRun m_run;
    FolderRun *m_outer = nullptr;
};

// While a run goes on the status label tells how far it is; its end caption comes only once it
// has ended and its folder is on disk.
void showProgress(const QString &what, int step, int total)
{
    MainForm->Label2->SetCaption(what + QString::number(step) + QStringLiteral(" of ") +
                                 QString::number(total));
}
} // namespace

void RenameFiles(const QString &FileName)
{
    WorkDir = ExtractFileDir(FileName);
    if (tooLong(WorkDir)) {
        MessageBeep(0xFFFF);
        MessageDlg(QStringLiteral("The Name of the File is too Long"), mtError, {mbOK}, 0);
        return;
    }
    LoadInitialIndex();
    RunHold run(WorkDir); // the folder's entries go to disk once, at the end
    bool failed = false;
    for (int i = 0; i < MainForm->FileListBox1->Items().Count() && i < MaxFilesPerRun; ++i) {
        const int total = std::min(MainForm->FileListBox1->Items().Count(), MaxFilesPerRun);
        LongRun::progress(i, total);
        if (endRequested()) {
            failed = true;
            break;
        }
        if (!failed)
            showProgress(QStringLiteral("Renaming "), i + 1, total);
        NextIndexText();
        const QString name = MainForm->FileListBox1->Items()[i];
        const QString oldPath = joinPath(WorkDir, name);
        CurrentExt = ExtractFileExt(oldPath);
        const QString newName = MainForm->Edit1->Text() + IndexText + CurrentExt;
        NewPath = joinPath(WorkDir, newName);
        // The run refuses a new name with a separator in it: the file stays in its folder.
        if (!run->rename(name, newName)) {
            failed = true;
            MainForm->Label2->SetCaption(RenamingIncomplete);
            if (endRequested()) { // the program is to end: nobody to ask
                run->finish();
                return;
            }
            MessageBeep(0xFFFF);
            const int answer = MessageDlg(
                QStringLiteral("Renaming of \n") + newName + QStringLiteral("\nfailed. ") +
                    QStringLiteral("\nCheck selected files!") + QStringLiteral("\nDo you want Continue?"),
                mtError, {mbYes, mbNo}, 0);
            if (answer != mrYes || endRequested()) {
                run->finish();
                return;
            }
        }
    }
    // Renames that may not survive a power cut are not "completed".
    const bool durable = run->finish();
    MainForm->Label2->SetCaption(failed || !durable ? RenamingIncomplete : ActionCompleted);
}

namespace {
// The question after a copy that failed for another cause than a taken name: the cause, and
// whether to go on with the next file.
QString copyFailedQuestion(const QString &name, const QString &newName, const QString &cause)
{
    return QStringLiteral("Copying of\n") + name + QStringLiteral("\nas ") + newName +
           QStringLiteral("\nfailed:\n") + cause + QStringLiteral("\nDo you want Continue?");
}

// Copies the run had accepted but that did not get their names: the first by its source and new
// name, the others counted.
QString unnamedCopiesText(const QString &name, const QString &newName, int more, const QString &cause)
{
    QString text = QStringLiteral("Copying of\n") + name + QStringLiteral("\nas ") + newName;
    if (more > 0)
        text += QStringLiteral("\nand ") + QString::number(more) +
                (more == 1 ? QStringLiteral(" more file") : QStringLiteral(" more files"));
    return text + QStringLiteral("\nfailed:\n") +
           (cause.isEmpty() ? QStringLiteral("The copy could not be given its name") : cause);
}
} // namespace

void CopyAndRenameFiles(const QString &FileName, const QString &DestFolder)
{
    if (tooLong(DestFolder)) {
        MessageBeep(0xFFFF);
        MessageDlg(QStringLiteral("The File Path or the Name of the File is Too Long"), mtError, {mbOK}, 0);
        return;
    }
    LoadInitialIndex();
    WorkDir = ExtractFileDir(FileName);
    // The copies are made durable in batches and the folder synced once, before the end caption.
    RunHold run(DestFolder);
    // A step failed, or a copy made did not get its name: the run ends incomplete.
    bool failed = false;
    // A question was asked: the label keeps "Renaming Incomplete", no more progress over it.
    bool incompleteShown = false;
    const auto showIncomplete = [&] {
        incompleteShown = true;
        MainForm->Label2->SetCaption(RenamingIncomplete);
        MessageBeep(0xFFFF);
    };
    // The source of each new name, for copies that may still fail to get it.
    QHash<QString, QString> sourceOf;
    int unnamedTold = 0;
    // Copies accepted earlier whose batch could not be named: told once, in one box. During the
    // run the user says whether to go on (true); at its end there is only the OK.
    const auto tellUnnamed = [&](bool atEnd) {
        const QStringList unnamed = run->unnamedCopies();
        if (unnamed.size() <= unnamedTold)
            return true;
        const QString &first = unnamed.at(unnamedTold);
        const int more = int(unnamed.size()) - unnamedTold - 1;
        unnamedTold = int(unnamed.size());
        failed = true;
        showIncomplete();
        const QString text = unnamedCopiesText(sourceOf.value(first), first, more, run->unnamedError());
        if (endRequested()) // the program ends: no box can be answered any more
            std::fprintf(stderr, "quorvantel: %s\n", qPrintable(QString(text).replace(u'\n', u' ')));
        if (atEnd) {
            MessageDlg(text, mtError, {mbOK}, 0);
            return false;
        }
        return MessageDlg(text + QStringLiteral("\nDo you want Continue?"), mtError, {mbYes, mbNo}, 0) ==
                   mrYes &&
               !endRequested();
    };
    // A copy that failed for its own cause (not a taken name): told as it is, and the user says
    // whether to go on with the next file. The next index would fail alike, so it is not tried.
    const auto goOnAfterFailure = [&](const QString &name, const QString &newName) {
        failed = true;
        showIncomplete();
        return MessageDlg(copyFailedQuestion(name, newName, run->errorString()), mtError, {mbYes, mbNo}, 0) ==
                   mrYes &&
               !endRequested();
    };
    const auto stop = [&] {
        run->finish();
        tellUnnamed(true);
    };
    for (int i = 0; i < MainForm->FileListBox1->Items().Count() && i < MaxFilesPerRun; ++i) {
        const int total = std::min(MainForm->FileListBox1->Items().Count(), MaxFilesPerRun);
        LongRun::progress(i, total);
        if (endRequested()) {
            failed = true;
            break;
        }
        if (!incompleteShown)
            showProgress(QStringLiteral("Copying "), i + 1, total);
        NextIndexText();
        const QString name = MainForm->FileListBox1->Items()[i];
        const QString sourcePath = joinPath(WorkDir, name);
        CurrentExt = ExtractFileExt(sourcePath);
        const QString newName = MainForm->Edit1->Text() + IndexText + CurrentExt;
        NewPath = joinPath(DestFolder, newName);
        sourceOf.insert(newName, name);
        // The run refuses a new name that would land outside the destination folder.
        const bool copied = run->copy(sourcePath, newName, true);
        // A failed or replacing step names the copies waiting before it: those that failed first.
        if (!tellUnnamed(false)) {
            stop();
            return;
        }
        if (copied)
            continue;
        if (endRequested()) { // given up, or failed while the program is to end: nobody to ask
            failed = true;
            stop();
            return;
        }
        if (!run->nameTaken()) {
            if (!goOnAfterFailure(name, newName)) {
                stop();
                return;
            }
            continue;
        }
        showIncomplete();
        const int answer = MessageDlg(QStringLiteral("Destination Folder already contains File\n\n\t") +
                                          MainForm->Edit1->Text() + IndexText + CurrentExt +
                                          QStringLiteral("\n\nOverwrite?"),
                                      mtWarning, {mbYes, mbNo}, 0);
        if (endRequested()) {
            stop();
            return;
        }
        if (answer == mrYes) {
            const bool replaced = run->copy(sourcePath, newName, false);
            if (!tellUnnamed(false) || (!replaced && !goOnAfterFailure(name, newName))) {
                stop();
                return;
            }
        } else if (answer == mrNo) {
            --i; // the same file again, under the next index
        } else {
            stop();
            return;
        }
    }
    const bool durable = run->finish();
    tellUnnamed(true);
    // A taken name that the user answered is no failure of the run; anything else is.
    MainForm->Label2->SetCaption(failed || !durable ? RenamingIncomplete : ActionCompleted);
}

void RefreshFileList(const QString &Folder, int Which)
{
    if (MainForm->Select1->Checked())
        MainForm->FileListBox1->SetMask(QStringLiteral("*") + SelectedExt);
    else
        MainForm->FileListBox1->SetMask(QStringLiteral("*.*"));
    if (Which == 0)
        MainForm->FileListBox1->ApplyFilePath(Folder);
    else
        MainForm->FileListBox2->ApplyFilePath(Folder);
    WriteStatusLine();
}

void WriteStatusLine()
{
    MainForm->Label1->SetCaption(QStringLiteral("Files: ") +
                                 QString::number(MainForm->FileListBox1->Items().Count()) +
                                 QStringLiteral("    Ext:  ") + displayName(MainForm->FileListBox1->Mask()));
}

void EnableSaveOptions()
{
    MainForm->GroupBox2->SetEnabled(true);
    MainForm->Save_new_F->SetEnabled(true);
    MainForm->Save_ren->SetEnabled(true);
    MainForm->Label2->SetVisible(true);
    MainForm->Button2->SetEnabled(true);
    if (MainForm->Save_new_F->Checked())
        MainForm->Button3->SetEnabled(true);
}

void DisableSaveOptions()
{
    MainForm->GroupBox2->SetEnabled(false);
    MainForm->Save_new_F->SetEnabled(false);
    MainForm->Save_ren->SetEnabled(false);
    MainForm->Label2->SetVisible(false);
    MainForm->Button2->SetEnabled(false);
    MainForm->Button3->SetEnabled(false);
}
