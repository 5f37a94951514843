#pragma once

#include <QString>
#include <functional>

// File operations that never lose a byte.

// A name a file may have inside its folder: not empty, not "." or "..", no path separator and no
// NUL in it. A path's last part that is not such a name makes RenameFile and CopyFileA fail.
bool isValidFileName(const QString &name);

// Renames a file inside its folder. Never replaces anything: an existing file, folder or link of the
// new name makes it fail (the check and the rename are one system call). Renaming a file to the name
// it already has succeeds and changes nothing. A new path in another folder, or a last part that is
// no valid file name, fails: nothing leaves its folder.
bool RenameFile(const QString &OldName, const QString &NewName);

// Copies through a hidden temporary file in the destination folder, carrying over the source's
// permission bits and times, then publishes it: with FailIfExists by a rename that never replaces,
// otherwise by an atomic rename over the old file. On any failure the temporary file is removed, so
// a destination name never holds a half-written file and a failed replacement leaves the old file
// whole. Answers non-zero on success.
int CopyFileA(const QString &ExistingFileName, const QString &NewFileName, bool FailIfExists);

// Seams for the tests of the failure paths; the program never sets them.
namespace FileOpsTesting {
// Called with the temporary file's full path once its content, mode and times are complete, just
// before CopyFileA publishes it.
void setBeforePublish(std::function<void(const QString &temporaryPath)> hook);
// Makes the no-replace rename behave as on a file system that refuses the flag.
void setNoReplaceUnsupported(bool on);
} // namespace FileOpsTesting
