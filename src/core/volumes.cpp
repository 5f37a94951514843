// SPDX-License-Identifier: MIT
#include "core/volumes.h"
#include "core/volumes_p.h"

#include "core/folderreader.h"
#include "core/sysutils.h"

#include <QDir>
#include <QHash>
#include <QSet>

namespace {

VolumeSource &volumeSource()
{
    static VolumeSource source;
    return source;
}

// The folder the program was last in, per volume, the start-up folder's volume included.
QHash<QString, QString> &driveFolders()
{
    static QHash<QString, QString> folders;
    return folders;
}

} // namespace

namespace VolumesPrivate {

// Is path the folder root or inside it?
bool isInside(const QString &path, const QString &root)
{
    if (root.endsWith(u'/'))
        return path.startsWith(root, Qt::CaseSensitive) || path == root.chopped(1);
    return path == root || path.startsWith(root + u'/');
}

} // namespace VolumesPrivate

using namespace VolumesPrivate;

VolumeSource setVolumeSource(VolumeSource source)
{
    VolumeSource previous = std::move(volumeSource());
    volumeSource() = std::move(source);
    return previous;
}

QList<Volume> mountedVolumes()
{
    return volumeSource() ? volumeSource()() : systemVolumes();
}

bool sameDrive(const QString &a, const QString &b)
{
    return driveKey(a) == driveKey(b);
}

QString driveCurrentFolder(const QString &drive)
{
    const auto it = driveFolders().constFind(driveKey(drive));
    if (it != driveFolders().constEnd())
        return it.value();
    QString current = currentFolder();
    if (sameDrive(volumeOf(current), drive))
        return current;
    for (const Volume &v : mountedVolumes())
        if (sameDrive(v.drive, drive))
            return v.root;
    return driveFallbackFolder(drive);
}

void setDriveCurrentFolder(const QString &drive, const QString &folder)
{
    driveFolders().insert(driveKey(drive), folder);
}

void setDriveStartFolder(const QString &drive, const QString &folder)
{
    if (!driveFolders().contains(driveKey(drive)))
        driveFolders().insert(driveKey(drive), folder);
}

QString volumeText(const Volume &volume)
{
    // A mount point or name that is no valid UTF-8 is shown with replacement characters.
    QString text = displayName(driveText(volume.drive));
    if (volume.name.isEmpty() || volume.kind == Volume::Removable)
        return text;
    // The box shows names in small letters, a network volume's share as it is named, in brackets
    // the label of any other.
    const QString name = displayName(volume.name).toLower();
    if (volume.kind == Volume::Network)
        return text + u' ' + name;
    return text + QStringLiteral(" [") + name + u']';
}

static QByteArray unescapeMountField(const QByteArray &field)
{
    // The kernel writes space, tab, newline and backslash as \ooo.
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code > 0 && code < 256) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

QList<MountEntry> parseMountInfo(const QByteArray &text)
{
    QList<MountEntry> mounts;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mount-point options [optional fields] - type source options
        const int separator = int(fields.indexOf("-", 6));
        if (fields.size() < 7 || separator < 0 || separator + 2 >= fields.size())
            continue;
        MountEntry m;
        const QByteArray mountPoint = unescapeMountField(fields[4]);
        // A mount point that is no valid UTF-8 keeps its bytes, so that it can be opened by it.
        m.mountPoint = fromSystemName(mountPoint);
        m.device = fields[2];
        m.root = fromSystemName(unescapeMountField(fields[3]));
        m.fsType = fromSystemName(unescapeMountField(fields[separator + 1]));
        m.source = fromSystemName(unescapeMountField(fields[separator + 2]));
        mounts.append(m);
    }
    return mounts;
}

int volumeKindOf(const MountEntry &mount, bool removableDevice)
{
    const QString &at = mount.mountPoint;
    const QString &type = mount.fsType;
    if (at.isEmpty())
        return -1;
    if (at == QLatin1String("/"))
        return Volume::Fixed;
    auto under = [&at](const char *folder) { return isInside(at, QLatin1String(folder)); };
    // The system's own folders: kernel interfaces, run-time state, boot files, snaps and the
    // internals of container engines.
    if (under("/proc") || under("/sys") || under("/dev") || under("/var/run") || under("/var/lock") ||
        under("/var/lib") || under("/snap") || under("/boot") || (under("/run") && !under("/run/media")))
        return -1;
    static const QSet<QString> pseudo = {
        QStringLiteral("proc"),        QStringLiteral("sysfs"),       QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),     QStringLiteral("devpts"),      QStringLiteral("devtmpfs"),
        QStringLiteral("mqueue"),      QStringLiteral("debugfs"),     QStringLiteral("tracefs"),
        QStringLiteral("securityfs"),  QStringLiteral("pstore"),      QStringLiteral("bpf"),
        QStringLiteral("configfs"),    QStringLiteral("fusectl"),     QStringLiteral("hugetlbfs"),
        QStringLiteral("autofs"),      QStringLiteral("binfmt_misc"), QStringLiteral("efivarfs"),
        QStringLiteral("rpc_pipefs"),  QStringLiteral("nsfs"),        QStringLiteral("selinuxfs"),
        QStringLiteral("overlay"),     QStringLiteral("aufs"),        QStringLiteral("squashfs"),
        QStringLiteral("rootfs"),      QStringLiteral("nfsd"),        QStringLiteral("fuse.gvfsd-fuse"),
        QStringLiteral("fuse.portal"), QStringLiteral("fuse.lxcfs"),  QStringLiteral("fuse.snapfuse"),
    };
    if (pseudo.contains(type))
        return -1;
    static const QSet<QString> network = {
        QStringLiteral("nfs"),   QStringLiteral("nfs4"),       QStringLiteral("cifs"),
        QStringLiteral("smb3"),  QStringLiteral("smbfs"),      QStringLiteral("ncpfs"),
        QStringLiteral("afs"),   QStringLiteral("ceph"),       QStringLiteral("glusterfs"),
        QStringLiteral("9p"),    QStringLiteral("fuse.sshfs"), QStringLiteral("fuse.rclone"),
        QStringLiteral("davfs"),
    };
    if (network.contains(type))
        return Volume::Network;
    if (type == QLatin1String("iso9660") || type == QLatin1String("udf") ||
        mount.source.startsWith(QLatin1String("/dev/sr")) ||
        mount.source.startsWith(QLatin1String("/dev/cdrom")))
        return Volume::CDRom;
    if (type == QLatin1String("tmpfs") || type == QLatin1String("ramfs"))
        return Volume::RamDisk;
    if (removableDevice || under("/media") || under("/run/media"))
        return Volume::Removable;
    static const QSet<QString> local = {QStringLiteral("zfs"), QStringLiteral("btrfs")};
    if (mount.source.startsWith(QLatin1String("/dev/")) || local.contains(type))
        return Volume::Fixed;
    return -1;
}

QList<DriveMount> driveMounts(const QList<MountEntry> &mounts,
                              const std::function<int(const MountEntry &)> &kindOf)
{
    // Later lines mount over earlier ones at the same place; a mount left out there still hides
    // the one it covers.
    QList<DriveMount> shown;
    for (const MountEntry &m : mounts) {
        shown.removeIf([&m](const DriveMount &d) { return d.mount.mountPoint == m.mountPoint; });
        const int kind = kindOf(m);
        if (kind >= 0)
            shown.append({m, kind});
    }
    // One entry per file system: the root's, else the mount of the file system's own root, else
    // (btrfs subvolumes, which all show a folder as their root) the first. A bind of a folder of a
    // file system that is not mounted whole anywhere is a container's or sandbox's view of the
    // host, not a drive.
    auto isOwnRoot = [](const DriveMount &d) { return d.mount.root == QLatin1String("/"); };
    auto subvolumes = [](const DriveMount &d) { return d.mount.fsType == QLatin1String("btrfs"); };
    QList<DriveMount> drives;
    QSet<QByteArray> taken;
    auto take = [&](const DriveMount &d) {
        if (!d.mount.device.isEmpty())
            taken.insert(d.mount.device);
        drives.append(d);
    };
    for (const DriveMount &d : shown)
        if (d.mount.mountPoint == QLatin1String("/"))
            take(d);
    for (const DriveMount &d : shown)
        if (d.mount.mountPoint != QLatin1String("/") && isOwnRoot(d) && !taken.contains(d.mount.device))
            take(d);
    for (const DriveMount &d : shown)
        if (d.mount.mountPoint != QLatin1String("/") && !isOwnRoot(d) && subvolumes(d) &&
            !taken.contains(d.mount.device))
            take(d);
    // Back in the table's order.
    QList<DriveMount> ordered;
    for (const DriveMount &d : shown)
        for (const DriveMount &kept : drives)
            if (kept.mount.mountPoint == d.mount.mountPoint)
                ordered.append(d);
    return ordered;
}
