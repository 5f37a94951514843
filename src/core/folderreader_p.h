// SPDX-License-Identifier: MIT
#pragma once

#include "core/folderreader.h"

// Internal to the folder reading: what the shared part (folderreader.cpp) and the part for each
// system (folderreader_unix.cpp, folderreader_win.cpp) both use.
namespace FolderReaderPrivate {

// The system's text for the error number of a folder reading.
QString readErrorMessage(int err);
EInOutError readError(const QString &folder, int err);

#ifndef Q_OS_WIN
// Whether a folder whose times are these, read at now, can be compared later: its last change lies
// far enough back that a new change would move its times.
bool timesSettled(const timespec &mtime, const timespec &ctime, const timespec &now);
#endif

} // namespace FolderReaderPrivate
