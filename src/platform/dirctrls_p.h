// SPDX-License-Identifier: MIT
#pragma once

#include "platform/dirctrls.h"

#include <QList>
#include <QString>
#include <QStringList>

// Internal to the folder and drive controls: what the shared part (dirctrls.cpp) and the part for
// each system (dirctrls_unix.cpp, dirctrls_win.cpp) both use.
namespace DirCtrlsPrivate {

// Shared. The text of a folder's failure, as the folder reader words it: "Cannot read the folder
// <folder>: <the system's message>".
QString folderErrorMessage(const QString &folder, int error);

// Each system's.
void enterFolder(const QString &folder);
// A tree's root as the folder list writes it, given in native separators.
QString shownRoot(const QString &nativeRoot);

} // namespace DirCtrlsPrivate
