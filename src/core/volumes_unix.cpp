// SPDX-License-Identifier: MIT
#include "core/volumes.h"
#include "core/volumes_p.h"

#include "core/sysutils.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStorageInfo>
#include <algorithm>
#include <sys/stat.h>

namespace VolumesPrivate {

QString driveKey(const QString &drive)
{
    return drive;
}

// Does the block device behind a mount report removable media? Partitions inherit their disk's flag.
bool isRemovableDevice(const QString &source)
{
    if (!source.startsWith(QLatin1String("/dev/")))
        return false;
    const QString device = QFileInfo(source).canonicalFilePath();
    if (device.isEmpty())
        return false;
    const QString sys =
        QFileInfo(QStringLiteral("/sys/class/block/") + QFileInfo(device).fileName()).canonicalFilePath();
    if (sys.isEmpty())
        return false;
    for (const QString &folder : {sys, QFileInfo(sys).path()}) {
        QFile flag(folder + QStringLiteral("/removable"));
        if (flag.open(QIODevice::ReadOnly))
            return flag.readAll().trimmed() == "1";
    }
    return false;
}

// From the mount table itself, not QStorageInfo::mountedVolumes(): that asks every mount for its
// size, so a network share whose server does not answer would hold the drive box up, and it leaves
// out ramfs, which has no size. Nor does it tell removable media.
QList<Volume> systemVolumes()
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    QByteArray text;
    if (table.open(QIODevice::ReadOnly))
        text = table.readAll();
    QMap<QString, Volume> byMountPoint;
    const QList<DriveMount> drives = driveMounts(parseMountInfo(text), [](const MountEntry &m) {
        const int kind = volumeKindOf(m, isRemovableDevice(m.source));
        if (kind >= 0 && kind != Volume::Network) {
            // Containers mount single files (hosts, resolv.conf) too; only folders are volumes. A
            // network share is not asked: its server may not answer.
            struct stat st;
            if (::stat(toSystemName(m.mountPoint).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
                return -1;
        }
        return kind;
    });
    for (const DriveMount &d : drives) {
        const MountEntry &m = d.mount;
        Volume v;
        v.drive = m.mountPoint;
        v.root = m.mountPoint;
        v.kind = Volume::Kind(d.kind);
        if (v.kind == Volume::Network)
            v.name = m.source;
        else if (v.kind != Volume::Removable)
            v.name = QStorageInfo(m.mountPoint).name();
        byMountPoint.insert(m.mountPoint, v);
    }
    Volume root = byMountPoint.take(QStringLiteral("/"));
    root.drive = root.root = QStringLiteral("/");
    QList<Volume> volumes = byMountPoint.values();
    const QCollator collator = nameCollator();
    std::stable_sort(volumes.begin(), volumes.end(), [&](const Volume &a, const Volume &b) {
        return collator.compare(a.drive, b.drive) < 0;
    });
    volumes.prepend(root);
    return volumes;
}

QString volumeRootOf(const QString &path)
{
    QString best;
    for (const Volume &v : mountedVolumes())
        if (isInside(path, v.root) && v.root.size() > best.size())
            best = v.root;
    return best.isEmpty() ? QStringLiteral("/") : best;
}

QString driveFallbackFolder(const QString &drive)
{
    return drive;
}

QString driveText(const QString &drive)
{
    return drive;
}

} // namespace VolumesPrivate

using namespace VolumesPrivate;

QString volumeOf(const QString &path)
{
    const QString p = QDir::fromNativeSeparators(path);
    QString drive;
    int depth = -1;
    for (const Volume &v : mountedVolumes())
        if (isInside(p, v.root) && v.root.size() > depth) {
            drive = v.drive;
            depth = int(v.root.size());
        }
    return drive;
}

QString treeRootOf(const QString &path, const QString &drive)
{
    for (const Volume &v : mountedVolumes())
        if (sameDrive(v.drive, drive) && isInside(path, v.root))
            return v.root;
    return volumeRootOf(path);
}
