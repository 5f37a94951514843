#pragma once

#include <QString>

// File operations that never lose a byte.
//
// RenameFile never replaces anything: an existing file, folder or link of the new name makes it
// fail. Renaming a file to the name it already has succeeds and changes nothing. A new name that
// would leave the old file's folder (a separator in it, "." or "..") is refused.
bool RenameFile(const QString &OldName, const QString &NewName);

// Copies through a temporary file in the destination folder, carrying over the source's permission
// bits and modification time, then publishes it: with FailIfExists by a rename that never
// replaces, otherwise by an atomic rename over the old file. A destination name never holds a
// half-written file, and a failed replacement leaves the old file whole. Answers non-zero on
// success.
int CopyFileA(const QString &ExistingFileName, const QString &NewFileName, bool FailIfExists);
