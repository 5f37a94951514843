#pragma once

#include "dirctrls.h"

#include <QList>
#include <QString>
#include <QStringList>

// Internal to the folder and drive controls: what the shared part (dirctrls.cpp) and the part for
// each system (dirctrls_unix.cpp, dirctrls_win.cpp) both use.
namespace DirCtrlsPrivate {

// Shared.
QString systemMessage(int error);
// Is path the folder root or inside it?
bool isInside(const QString &path, const QString &root);

// Each system's.
// The key a drive's remembered folder is kept under.
QString driveKey(const QString &drive);
// The volumes as the system reports them.
QList<TVolume> systemVolumes();
QString volumeRootOf(const QString &path);
QString treeRootOf(const QString &path, const QString &drive);
void enterFolder(const QString &folder);
// A drive's folder when neither a remembered one nor a volume gives one.
QString driveFallbackFolder(const QString &drive);
// A drive as the drive box writes it.
QString driveText(const QString &drive);
// A tree's root as the folder list writes it, given in native separators.
QString shownRoot(const QString &nativeRoot);

} // namespace DirCtrlsPrivate
