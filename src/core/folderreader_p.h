// SPDX-License-Identifier: MIT
#pragma once

#include "core/folderreader.h"

// Internal to the folder reading: what the shared part (folderreader.cpp) and the part for each
// system (folderreader_unix.cpp, folderreader_win.cpp) both use.
namespace FolderReaderPrivate {

// The system's text for the error number of a folder reading.
QString readErrorMessage(int err);
EInOutError readError(const QString &folder, int err);

} // namespace FolderReaderPrivate
