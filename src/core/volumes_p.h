// SPDX-License-Identifier: MIT
#pragma once

#include "core/volumes.h"

#include <QList>
#include <QString>

// Internal to the volume table: what the shared part (volumes.cpp) and the part for each system
// (volumes_unix.cpp, volumes_win.cpp) both use.
namespace VolumesPrivate {

// Shared.
// Is path the folder root or inside it?
bool isInside(const QString &path, const QString &root);

// Each system's.
// The key a drive's remembered folder is kept under.
QString driveKey(const QString &drive);
// The volumes as the system reports them.
QList<Volume> systemVolumes();
QString volumeRootOf(const QString &path);
// A drive's folder when neither a remembered one nor a volume gives one.
QString driveFallbackFolder(const QString &drive);
// A drive as the drive box writes it.
QString driveText(const QString &drive);

} // namespace VolumesPrivate
