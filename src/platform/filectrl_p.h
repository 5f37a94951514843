#pragma once

#include "application.h"
#include "filectrl.h"

#include <vector>
#ifndef Q_OS_WIN
#include <ctime>
#include <sys/types.h>
#endif

// Internal to the file list: what the shared part (filectrl.cpp) and the part for each system
// (filectrl_unix.cpp, filectrl_win.cpp) both use.

// How a folder stood when it was read, and whether a later look at it can tell that a new reading
// would give the same entries (see TFileListBox::Update).
struct TFolderStamp {
    bool comparable = false;
#ifndef Q_OS_WIN
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    timespec ctime{};
#endif
};

// A folder's entries as the disk gave them, in directory order: the files a list may show (never
// hidden ones, never folders) and, when asked for, its sub-folders (never hidden ones either).
struct TRawFolder {
    TFileNames files;
    TFileNames folders;
    // A link's target can change without its folder changing.
    bool hasLinks = false;
};

namespace FileListPrivate {

// The system's text for the error number of a folder reading.
QString readErrorMessage(int err);
EInOutError readError(const QString &folder, int err);

// Reads the folder's entries into out, and its stamp when asked for; throws readError.
void readFolder(const QString &folder, bool wantFolders, TRawFolder &out, TFolderStamp *stamp);
// Whether the folder still stands as when the stamp was taken.
bool unchangedSince(const QString &folder, const TFolderStamp &s);
// The error a reading would raise, without reading the entries.
void checkReadable(const QString &folder);

} // namespace FileListPrivate
