#pragma once

#include <QString>
#include <functional>
#include <memory>

// File operations that never lose a byte.

// A name a file may have inside its folder: not empty, not "." or "..", no path separator and no
// NUL in it. A path's last part that is not such a name makes RenameFile and CopyFileA fail.
bool isValidFileName(const QString &name);

// Renames a file inside its folder. Never replaces anything: an existing file, folder or link of the
// new name makes it fail (the check and the rename are one system call). Where the file system
// does not know that call, the new name is first taken by an empty file of our own, which the
// rename then replaces; a file put at either name by another program is never removed. Renaming a
// file to the name it already has succeeds and changes nothing. A new path in another folder, or a
// last part that is no valid file name, fails: nothing leaves its folder.
bool RenameFile(const QString &OldName, const QString &NewName);

// Copies into an unnamed file in the destination folder (a hidden named one where the file system
// has no unnamed files), carrying over the source's permission bits and times where the file
// system keeps them, makes the bytes durable and only then publishes the copy: with FailIfExists
// under a name that is never replaced, otherwise by an atomic rename over the old file. On any
// failure nothing is left behind, so a destination name never holds a half-written file, not even
// after a power cut, and a failed replacement leaves the old file whole. Answers non-zero on
// success; inside a FolderRun for the destination, see there.
int CopyFileA(const QString &ExistingFileName, const QString &NewFileName, bool FailIfExists);

// One run's writes into one folder, from construction to finish() (or the end of its scope).
// While it is open, copies into that folder with FailIfExists are made durable together in
// batches, each copy getting its name only once its batch is on disk; a copy that fails, a
// replacing copy and finish() publish what waits first. finish() then syncs the folder's entries
// once, so that every name published is on disk, and removes the hidden temporary files that
// killed earlier runs of this program left there, where they provably are such. It answers false
// when something of this run did not end durably under its name: a waiting copy that could not be
// published (the name taken meanwhile, a disk error), a temporary file of this run that could not
// be removed, or a failed sync.
class FolderRun
{
public:
    explicit FolderRun(const QString &folder);
    ~FolderRun();
    FolderRun(const FolderRun &) = delete;
    FolderRun &operator=(const FolderRun &) = delete;
    bool finish();

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// Called between the chunks of a long copy, where the window may be served. Set by the layer that
// runs the window (its long runs); the file operations themselves know no window.
void setCopyBreather(void (*breathe)());

// Seams for the tests of the failure paths; the program never sets them.
namespace FileOpsTesting {
// Called once a copy's content, mode and times are complete and durable, just before it gets its
// name, with a path through which it can be read.
void setBeforePublish(std::function<void(const QString &temporaryPath)> hook);
// Called where a rename without the no-replace call has taken the new name with its empty file
// and is about to rename over it.
void setNameReserved(std::function<void(const QString &newPath)> hook);
} // namespace FileOpsTesting
