// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// What the drive box offers. On Windows a volume is a drive letter; on Linux it is a mounted file
// system a user would pick: the root first, then the real mount points (no pseudo file systems,
// no system run folders, no container internals).
struct Volume {
    enum Kind { Removable, Fixed, CDRom, RamDisk, Network };
    QString drive; // Linux: the mount point; Windows: the drive letter, in small letters
    QString root;  // the folder the volume starts at ("/media/usb", "c:\")
    Kind kind = Fixed;
    QString name; // the volume label, or for a network volume its share; may be empty
};

// The volumes present now, in the drive box's order. A test may replace where they come from;
// an empty source restores the system's table. Returns the previous source.
using VolumeSource = std::function<QList<Volume>()>;
VolumeSource setVolumeSource(VolumeSource source);
QList<Volume> mountedVolumes();

// The volume a folder lies on: the volume whose root holds it, the deepest one when roots nest
// (Windows: the path's drive letter). Empty when no volume holds it.
QString volumeOf(const QString &path);
bool sameDrive(const QString &a, const QString &b);

// The root a folder's tree path starts at when the folder list shows it on a drive: the drive's
// own root where the folder lies in it, also below a volume mounted inside that drive; else the
// root of the volume that holds it.
QString treeRootOf(const QString &path, const QString &drive);

// The folder a volume opens on: the folder the program was last in on that volume (at first the
// start-up folder on its volume), its root if it has not been there.
QString driveCurrentFolder(const QString &drive);
// The program is now in folder on drive.
void setDriveCurrentFolder(const QString &drive, const QString &folder);
// The start-up folder: its volume's current folder until the program has been elsewhere on it.
void setDriveStartFolder(const QString &drive, const QString &folder);

// How a volume is shown in the drive box: its drive, then its name where it has one.
QString volumeText(const Volume &volume);

// The Linux mount table (/proc/self/mountinfo), for the system's volume source.
struct MountEntry {
    QString mountPoint;
    QString fsType;
    QString source;
    QByteArray device; // "major:minor"
    QString root;      // the folder of its file system that is mounted: "/" unless a bind of a folder
};
QList<MountEntry> parseMountInfo(const QByteArray &text);
// The kind of volume a mount is, or -1 when the drive box leaves it out. removableDevice: the
// block device behind it reports removable media.
int volumeKindOf(const MountEntry &mount, bool removableDevice);
// The mounts of the table the drive box lists, in the table's order, each with its kind: those
// volumeKindOf takes, less a mount covered by a later one at the same place, and one file system
// once: a second mount of the same device, or a bind of one of its folders, is no drive of its own.
struct DriveMount {
    MountEntry mount;
    int kind;
};
QList<DriveMount> driveMounts(const QList<MountEntry> &mounts,
                              const std::function<int(const MountEntry &)> &kindOf);
