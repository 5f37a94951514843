// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// File operations that never lose a byte.
//
// What holds where:
// - Everywhere: a rename never replaces anything; a copy is complete and durable before any name
//   points at it, and a replacing copy swaps the old file for the whole new one in one step; on a
//   failure nothing of the step is left; a new name never leaves its folder; the program removes
//   only files it created itself, in the same run.
// - Unix only: copies into a run's folder wait for a common sync in batches (sized to the
//   descriptors at hand) and get their names when their batch is on disk; the run syncs its
//   folder once at its end. A run with a breather makes no call on the user's files on the calling
//   thread: every step's work goes to threads of its own (a copying one and a syncing one), and
//   the calling thread breathes meanwhile; idle threads end with the run, one stuck in a call
//   that never returns is left behind.
//   A copy is of the source as it was opened (its size at that moment; a
//   source that changed meanwhile fails the step), with the source's permission bits less the
//   umask (never setuid, setgid or sticky), holes kept as holes and the file system's clones used
//   where it has them; a listed link another user could have planted is not followed. Where the
//   file system has no unnamed files, a copy under way has a hidden name in the destination
//   folder; the run removes it on every path it controls, but a kill or a power cut leaves it.
// - Windows: every copy is written through and published on its own; there is no batching.
//
// A copy's stages, and the thread of each (with a breather set; without one, all of them but the
// batch's sync and names are done on the calling thread, and with no thread to be had, all):
//   calling thread   copy() checks the name, hands the step over, then only waits: serving the
//                    window every few ms and asking giveUp (true: the step fails with ECANCELED
//                    at once and is left to its thread, which names nothing)
//   "qv-copying"     opens the folder (first step) and the source (a read lease where one can be
//                    had), creates the unnamed file, copies (clone, copy_file_range, or reads and
//                    writes), checks the source; a copy that waits ends here, complete, unnamed;
//                    a replacing copy, a rename, or a copy through a named file is also synced
//                    and named here
//   "qv-syncing"     a batch of waiting copies: one syncfs (or each file's fdatasync), then
//                    linkat of each in order; at the end, the removal of leftovers and the
//                    folder's sync
//   calling thread   reads a batch's outcome once it is done: a copy named counts as made, one
//                    that is not is listed (unnamedCopies) with the first cause

// A name a file may have inside its folder: not empty, not "." or "..", no path separator and no
// NUL in it.
bool isValidFileName(const QString &name);

// One run's renames or copies into one folder, held for the length of the run. Every new name is
// a bare file name in that folder: one that is no valid file name fails, so nothing ever leaves
// the folder. The end (finish(), or the end of the object's scope) gives the waiting copies their
// names and syncs the folder's entries once, so that every name made is on disk.
class FolderRun
{
public:
    explicit FolderRun(const QString &folder);
    ~FolderRun();
    FolderRun(const FolderRun &) = delete;
    FolderRun &operator=(const FolderRun &) = delete;

    // Renames a file of the folder. Never replaces anything: an existing file, folder or link of
    // the new name makes it fail (the check and the rename are one system call; where the file
    // system does not know that call, the new name is first taken by an empty file of our own,
    // which the rename then replaces). Renaming a file to the name it already has succeeds and
    // changes nothing.
    bool rename(const QString &oldName, const QString &newName);

    // Copies a file (a path anywhere) into the folder under newName. With failIfExists a taken
    // name fails the copy and is never replaced; without it the old file is swapped for the
    // complete copy in one step. Answers true when the copy is complete and durable; with
    // failIfExists it may then still wait for its batch to get its name (a later failure of that
    // shows in finish()).
    bool copy(const QString &source, const QString &newName, bool failIfExists);

    // Why the last rename() or copy() failed: nameTaken() when the new name was taken (by a file,
    // folder or link), otherwise the system's message in errorString().
    bool nameTaken() const;
    QString errorString() const;

    // Called between the pieces of a long copy and every few milliseconds while the run waits for
    // its threads, always on the thread that called the run: there the window may be served.
    void setBreather(std::function<void()> breathe);

    // Asked, on the thread that called the run, while it waits for a step on the run's threads:
    // true gives the step up (the program is to end). The step under way is abandoned, nothing of
    // it published or left behind, and the call fails with ECANCELED.
    void setGiveUp(std::function<bool()> giveUp);

    // The copies that copy() accepted but that did not get their names durably (their batch's
    // sync or naming failed), by new name in the order they were made, and the system's message
    // for the first such failure. They grow as batches end and are complete after finish().
    QStringList unnamedCopies() const;
    QString unnamedError() const;

    // The end of the run. Answers false when something of this run did not end durably under its
    // name: a waiting copy that could not be published, a temporary file of this run that could
    // not be removed, or a failed sync of the folder.
    bool finish();

    // For an end of the program that cannot return to the run (the display gone): the waiting
    // copies get their names, the temporary file of a copy under way goes, the folder is synced.
    void abandon();

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// The platform's operations, each a run of one step. RenameFile fails for paths in two folders.
// CopyFileA answers non-zero once the copy has its name and is on disk.
bool RenameFile(const QString &OldName, const QString &NewName);
int CopyFileA(const QString &ExistingFileName, const QString &NewFileName, bool FailIfExists);

// Seams for the tests of the failure paths; the program never sets them.
namespace FileOpsTesting {
// Called once a copy's content, mode and times are complete and durable, just before it gets its
// name, with a path through which it can be read.
void setBeforePublish(std::function<void(const QString &temporaryPath)> hook);
// Called where a rename without the no-replace call has taken the new name with its empty file
// and is about to rename over it.
void setNameReserved(std::function<void(const QString &newPath)> hook);
// Called between the pieces of every copy, with the bytes copied so far.
void setDuringCopy(std::function<void(qint64 copied)> hook);
// Called where the work of a step begins, on the thread that does it, with its stage: "open
// folder", "copy", "rename", "batch" (the sync and names of waiting copies), "named copy" (a
// waiting copy named through a named file), "folder sync" (the run's end).
void setBeforeStep(std::function<void(const char *stage)> hook);
// While set, a run starts no thread and does all its work where it is called, as where the system
// has no thread to give.
void setThreadsRefused(bool refused);
} // namespace FileOpsTesting
