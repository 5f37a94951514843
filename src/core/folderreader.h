// SPDX-License-Identifier: MIT
#pragma once

#include "core/filenames.h"
#include "core/sysutils.h"

#include <QString>
#ifndef Q_OS_WIN
#include <ctime>
#include <sys/types.h>
#endif

// Reading a folder's entries for the lists and dialogs that show them.

// What a reading collects, and how it tells of a failure.
struct FolderReading {
    // Regular files, a link to one as that file; never devices, pipes, sockets or dangling links.
    bool files = false;
    // Sub-folders, a link to one as that folder.
    bool folders = false;
    // Hidden entries too (never "." and ".."): the open dialog shows them when asked to.
    bool hidden = false;
};

// How a folder stood when it was read, and whether a later look at it can tell that a new reading
// would give the same entries.
struct FolderStamp {
    bool comparable = false;
#ifndef Q_OS_WIN
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    timespec ctime{};
#endif
};

// A folder's entries as the disk gave them, in directory order.
struct FolderEntries {
    FileNames files;
    FileNames folders;
    // A link's target can change without its folder changing.
    bool hasLinks = false;
};

// Reads the entries the reading asks for, and the folder's stamp when asked for. Never "." and
// "..", no hidden entries unless asked for (a leading "." here, the hidden or system attribute on
// Windows). A name whose bytes are no valid UTF-8 is read as fromSystemName gives it, so that it goes
// back to the system unchanged. Raises EInOutError ("Cannot read the folder <folder>: <the system's
// message>", the folder as displayName shows it) when the folder cannot be read, also when the
// reading breaks off: a part of the entries never passes for all of them.
FolderEntries readFolder(const QString &folder, const FolderReading &what, FolderStamp *stamp = nullptr);
// Whether the folder still stands as when the stamp was taken.
bool unchangedSince(const QString &folder, const FolderStamp &s);
// The error a reading of the files would raise, without reading the entries.
void checkReadable(const QString &folder);
// The process's current folder, also where its path is no valid UTF-8 (QDir::currentPath would
// change such a path into another one); empty when the system cannot tell it.
QString currentFolder();

// The sub-folders and the files matching the mask of one folder, as the file list reads and
// orders them (hidden entries only when asked for), for the open dialog. Raises EInOutError when it
// cannot be read.
void readFolderEntries(const QString &folder, const QString &mask, FileNames &folders, FileNames &files,
                       bool hidden = false);
