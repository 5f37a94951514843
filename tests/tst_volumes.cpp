// SPDX-License-Identifier: MIT
// The volume table: the Linux mount table and which of its mounts are volumes of what kind, the
// system's volumes, how a volume is shown, the volume a folder lies on and the folder a volume
// opens on.
#include "testfiles.h"
#include "core/sysutils.h"
#include "core/volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

#ifndef Q_OS_WIN
// What is wrong with the system's volume list, or nothing. The suites that run beside this one
// mount and unmount meanwhile: a root that is gone must be gone from the table too. Gone means
// that its mount point is no more; a mount point this user may not reach (under a folder of
// another user) or whose file system fails (shut down after an error) is still mounted, whatever
// a look at it says.
QString systemTableProblem()
{
    const QList<Volume> system = mountedVolumes();
    // The empty test comes first, so that system[0] is read only from a list that has an entry.
    if (system.isEmpty() || system[0].drive != u"/"_s)
        return u"the root is not the first volume"_s;
    for (const Volume &v : system) {
        // The slash added on both sides makes the match end at a name: "/dev" and "/dev/shm" are
        // caught, a drive at "/devices" is not.
        for (const char *internal : {"/proc", "/sys", "/dev", "/run/user"})
            if ((v.drive + u'/').startsWith(QLatin1String(internal) + u'/'))
                return u"a system folder is listed: "_s + v.drive;
        struct stat st;
        // errno is read only after stat has failed. ENOENT and ENOTDIR alone say that the path is
        // no more; with another error, such as EACCES or EIO, the volume counts as mounted and the
        // loop goes on.
        if (::stat(QFile::encodeName(v.root).constData(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR))
            continue;
        // The first list may have been taken just before an unmount, so a missing mount point
        // proves nothing by itself. Only a root that a list read after the failed look still holds
        // is a problem.
        const QList<Volume> now = mountedVolumes();
        if (std::any_of(now.begin(), now.end(), [&](const Volume &n) { return n.root == v.root; }))
            return u"a volume whose mount point is gone is listed: "_s + v.root;
    }
    if (volumeOf(QDir::currentPath()).isEmpty())
        return u"no volume holds the current folder"_s;
    // An empty text means no problem; the callers test it with isEmpty().
    return {};
}

// The volume list as the user nobody sees it, in a child of this process (so in its mount
// namespace, and without running a program of the build tree, which that user may not reach):
// the table's problem, then a line for each volume: its drive and kind.
bool systemTableAsNobody(QString *problem, QStringList *volumes)
{
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        return false;
    // getpwnam hands out a record in static storage that a later lookup may overwrite, so both
    // numbers are copied out, and before the fork, where the child can use them.
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    int out[2];
    if (::pipe(out) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    // The child leaves through _exit on all its paths, so it does not return into the test run,
    // run exit handlers or write out stdio buffers copied from the parent.
    if (child == 0) {
        ::close(out[0]);
        // The order matters: groups and group id can be changed only while the process is still
        // root, so setuid comes last. A failure ends in status 125, which the parent turns into
        // false.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(125);
        // The problem is the first line even when it is empty, since a line break goes before each
        // volume. With no problem and one fixed root the text is "\n/ 1".
        QByteArray text = systemTableProblem().toUtf8();
        for (const Volume &v : mountedVolumes())
            text += '\n' + QFile::encodeName(v.drive) + ' ' + QByteArray::number(int(v.kind));
        const char *p = text.constData();
        // write may take less than it was offered, so the pointer and the rest move on by what it
        // took until nothing is left.
        for (qsizetype left = text.size(); left > 0;) {
            const ssize_t n = ::write(out[1], p, size_t(left));
            if (n <= 0)
                ::_exit(124);
            p += n;
            left -= n;
        }
        ::_exit(0);
    }
    ::close(out[1]);
    // The pipe is emptied before the child is waited for: a child with more text than the pipe
    // holds would block in write and not exit. The parent's own write end is closed by now, as
    // otherwise read would not report the end.
    QByteArray text;
    char buffer[4096];
    // read gives 0 once the child has gone, which ends the loop. A read broken off by a signal
    // (EINTR) is tried again; another error ends the reading, and the child's status then decides.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            text.append(buffer, n);
        else if (errno != EINTR)
            break;
    ::close(out[0]);
    int status = 0;
    // Repeated when a signal breaks the wait off, so that the child is collected and status is
    // filled in before it is looked at.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Status 124 (write failed), 125 (the user could not be changed) and death by a signal all end
    // here, with the caller's two results left as they were.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    // split gives at least one element even for an empty text, so takeFirst has something to take;
    // what stays is one "drive kind" line per volume.
    QStringList lines = QFile::decodeName(text).split(u'\n');
    *problem = lines.takeFirst();
    *volumes = lines;
    return true;
}

// Runs a program to its end and tells whether it finished within two minutes with exit code 0.
// `error` is written on failure only, so after a success it still holds what an earlier call left
// there.
bool runTool(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess p;
    // With both channels merged, the one readAll below also gets what the program wrote to its
    // error output.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    // A program that could not be started makes waitForFinished fail too, so a tool that is not
    // installed is reported like one that failed. After a timeout the destructor of `p` kills the
    // program.
    if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    *error = program + u' ' + arguments.join(u' ') + u": "_s + QString::fromLocal8Bit(p.readAll()).trimmed() +
             p.errorString();
    return false;
}
#endif

} // namespace

// Qt Test runs the slots in the order they are declared. systemVolumes comes before the tests that
// call unshare and so sees the mount namespace the process started in; nothing switches back, so
// the slots after those tests run in the new one.
class TestVolumes : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and each data row, failed ones too, so that a volume list set
    // by one test is not what the next one reads.
    void cleanup() { setVolumeSource({}); }

#ifndef Q_OS_WIN
    void mountTable_data();
    void mountTable();
    void drivesOfTheTable_data();
    void drivesOfTheTable();
    void systemVolumes();
    void systemVolumesBesideUnreachableMounts_data();
    void systemVolumesBesideUnreachableMounts();
    void volumesInOwnNamespace();
    void silentNetworkShare();
    void volumeAndTreeRoot_data();
    void volumeAndTreeRoot();
    void volumeOpensOnItsFolder();
#endif
    void volumeTexts_data();
    void volumeTexts();
};

#ifndef Q_OS_WIN
void TestVolumes::mountTable_data()
{
    QTest::addColumn<QByteArray>("line");
    // Given to volumeKindOf as the answer to whether the device is removable, so that the rows do
    // not depend on the disks of the machine they run on.
    QTest::addColumn<bool>("removableDevice");
    QTest::addColumn<QString>("mountPoint");
    // A number and not the enumeration, since -1 stands for a mount that is no volume at all.
    QTest::addColumn<int>("kind");

    struct Row {
        const char *tag, *line;
        bool removable;
        const char *at;
        int kind;
    };
    // Each line has the form of /proc/self/mountinfo, where " - " ends a varying number of
    // optional fields before type and source. Blanks and backslashes in a path are octal escapes:
    // "MY\040STICK" is read as "MY STICK", since octal 40 is 32, the blank. That row and
    // "/media/usb" expect Removable although the device is said not to be: there the mount point
    // decides. The CD-ROM row is the reverse, where the file system type goes before a removable
    // device.
    const Row rows[] = {
        {"root on overlay", "1 0 0:1 / / rw - overlay overlay rw,lowerdir=/x", false, "/", Volume::Fixed},
        {"root on ext4", "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw", false, "/", Volume::Fixed},
        {"proc", "22 28 0:21 / /proc rw,relatime - proc proc rw", false, "/proc", -1},
        {"sysfs", "23 28 0:22 / /sys rw - sysfs sysfs rw", false, "/sys", -1},
        {"cgroup", "33 32 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu", false, "/sys/fs/cgroup/cpu",
         -1},
        {"devpts", "27 24 0:25 / /dev/pts rw - devpts devpts rw", false, "/dev/pts", -1},
        {"shared memory", "26 24 0:24 / /dev/shm rw - tmpfs tmpfs rw", false, "/dev/shm", -1},
        {"run folder", "30 28 0:26 / /run/user/1000 rw - tmpfs tmpfs rw", false, "/run/user/1000", -1},
        {"desktop fuse", "31 30 0:27 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw", false,
         "/run/user/1000/gvfs", -1},
        {"container internals", "40 28 0:40 / /var/lib/docker/overlay2/ab12/merged rw - overlay overlay rw",
         false, "/var/lib/docker/overlay2/ab12/merged", -1},
        {"overlay elsewhere", "41 28 0:41 / /mnt/layer rw - overlay overlay rw", false, "/mnt/layer", -1},
        {"snap", "42 28 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro", false, "/snap/core/1", -1},
        {"boot partition", "43 28 8:1 / /boot/efi rw - vfat /dev/sda1 rw", false, "/boot/efi", -1},
        {"RAM disk", "44 28 0:44 / /tmp rw shared:5 - tmpfs tmpfs rw", false, "/tmp", Volume::RamDisk},
        {"mount point that is no UTF-8, its bytes kept",
         "45 28 8:17 / /mnt/bad\xffname rw - ext4 /dev/sdb1 rw", false, "/mnt/bad\xffname", Volume::Fixed},
        {"second disk, optional fields", "45 28 8:3 / /home rw shared:1 master:2 - ext4 /dev/sda3 rw", false,
         "/home", Volume::Fixed},
        {"stick with a blank", "46 28 8:17 / /run/media/anna/MY\\040STICK rw - vfat /dev/sdb1 rw", false,
         "/run/media/anna/MY STICK", Volume::Removable},
        {"stick under media", "47 28 8:33 / /media/usb rw - exfat /dev/sdc1 rw", false, "/media/usb",
         Volume::Removable},
        {"removable device", "48 28 179:1 / /mnt/card rw - ext4 /dev/mmcblk0p1 rw", true, "/mnt/card",
         Volume::Removable},
        {"CD-ROM", "49 28 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro", true, "/media/cdrom", Volume::CDRom},
        {"NFS share", "50 28 0:50 / /mnt/share rw - nfs4 server:/export rw", false, "/mnt/share",
         Volume::Network},
        {"SMB share", "51 28 0:51 / /mnt/smb rw - cifs //srv/Public rw", false, "/mnt/smb", Volume::Network},
        {"ZFS dataset", "52 28 0:52 / /tank rw - zfs tank/data rw", false, "/tank", Volume::Fixed},
        {"unknown virtual", "53 28 0:53 / /mnt/v rw - fuse.lxcfs lxcfs rw", false, "/mnt/v", -1},
        {"escape at the very end", "54 28 8:49 / /mnt/end\\134 rw - ext4 /dev/sdd1 rw", false, "/mnt/end\\",
         Volume::Fixed},
        {"ramfs", "55 28 0:55 / /mnt/ram rw - ramfs none rw", false, "/mnt/ram", Volume::RamDisk},
    };
    for (const Row &r : rows)
        QTest::newRow(r.tag) << QByteArray(r.line) << r.removable << fromSystemName(r.at) << r.kind;
}

void TestVolumes::mountTable()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, removableDevice);
    QFETCH(QString, mountPoint);
    QFETCH(int, kind);
    // The line before the row's own cannot be parsed: it must be left out without taking the good
    // line with it, so exactly one entry is expected.
    const QList<MountEntry> mounts = parseMountInfo("garbage line\n" + line + "\n");
    // A failed comparison leaves the function, so mounts[0] below is read only when there is an
    // entry.
    QCOMPARE(mounts.size(), 1);
    QCOMPARE(mounts[0].mountPoint, mountPoint);
    QCOMPARE(volumeKindOf(mounts[0], removableDevice), kind);
}

// Which mounts of a whole table are drives: one per file system, covered ones left out.
void TestVolumes::drivesOfTheTable_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("drives");
    // Mount 28 on device 254:0; the lines added to it name 28 as their parent mount, and device
    // numbers tell which mounts show the same file system.
    const QByteArray root = "28 1 254:0 / / rw - ext4 /dev/vda rw\n";
    // The fourth field, /home/anna/src, is the folder of the file system that is mounted. The
    // device is 254:0 again, already listed as "/", so no second drive comes of it.
    QTest::newRow("bind of a folder of the root's disk")
        << root + "60 28 254:0 /home/anna/src /srv/src rw - ext4 /dev/vda rw\n"
        << QStringList{u"/"_s};
    QTest::newRow("the root's disk mounted a second time")
        << root + "60 28 254:0 / /mnt/again rw - ext4 /dev/vda rw\n"
        << QStringList{u"/"_s};
    // Device 8:3 is mounted whole at /home and by its folder /anna at /mnt/anna; the whole mount
    // is the drive.
    QTest::newRow("a separate partition and a bind of it")
        << root +
               "61 28 8:3 / /home rw - ext4 /dev/sda3 rw\n62 28 8:3 /anna /mnt/anna rw - ext4 /dev/sda3 rw\n"
        << QStringList{u"/"_s, u"/home"_s};
    // The same two lines the other way round: the mount of the whole file system has to win over
    // the bind, not the one that comes first.
    QTest::newRow("bind listed before the file system's own mount")
        << root +
               "62 28 8:3 /anna /mnt/anna rw - ext4 /dev/sda3 rw\n61 28 8:3 / /home rw - ext4 /dev/sda3 rw\n"
        << QStringList{u"/"_s, u"/home"_s};
    // Device 254:1 is seen only through its folder /srv/data, with no mount of the whole file
    // system, so it gives no drive at all.
    QTest::newRow("a container's view of a host folder")
        << QByteArray(
               "1 0 0:1 / / rw - overlay overlay rw\n70 1 254:1 /srv/data /data rw - ext4 /dev/vdb rw\n")
        << QStringList{u"/"_s};
    // Here no mount shows "/" of its file system, yet subvolumes count: device 0:31 gives one
    // drive, its first mount "/", and /home on the same device is left out, while 0:40 gives
    // /data.
    QTest::newRow("btrfs subvolumes of one file system")
        << QByteArray(
               "28 1 0:31 /@ / rw - btrfs /dev/sda2 rw\n29 28 0:31 /@home /home rw - btrfs /dev/sda2 rw\n"
               "30 28 0:40 /@data /data rw - btrfs /dev/sdb1 rw\n")
        << QStringList{u"/"_s, u"/data"_s};
    // Five different devices give five drives, in the order of the table; sorting by name is not
    // done at this stage.
    QTest::newRow("RAM disks, a stick, a share")
        << root +
               "63 28 0:63 / /mnt/tmp rw - tmpfs tmpfs rw\n64 28 0:64 / /mnt/ram rw - ramfs none rw\n"
               "65 28 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n66 28 0:66 / /mnt/share rw - nfs4 srv:/x rw\n"
        << QStringList{u"/"_s, u"/mnt/tmp"_s, u"/mnt/ram"_s, u"/media/usb"_s, u"/mnt/share"_s};
    // Mount 67 has mount 63 as its parent and the same mount point, so it hides the RAM disk. proc
    // is no volume either, so nothing is listed for /mnt/tmp.
    QTest::newRow("a pseudo file system over a volume")
        << root + "63 28 0:63 / /mnt/tmp rw - tmpfs tmpfs rw\n67 63 0:67 / /mnt/tmp rw - proc proc rw\n"
        << QStringList{u"/"_s};
    // Mount 68 lies over mount 63 at the same place, and the path must be listed once, not twice.
    QTest::newRow("a volume over a volume") << root + "63 28 0:63 / /mnt/x rw - tmpfs tmpfs rw\n"
                                                      "68 63 8:17 / /mnt/x rw - ext4 /dev/sdb1 rw\n"
                                            << QStringList{u"/"_s, u"/mnt/x"_s};
}

void TestVolumes::drivesOfTheTable()
{
    QFETCH(QByteArray, table);
    QFETCH(QStringList, drives);
    QStringList listed;
    // The kind is asked with "not removable" for each mount, so no device is looked at; the stick
    // at /media/usb is still found by its place.
    for (const DriveMount &d :
         driveMounts(parseMountInfo(table), [](const MountEntry &m) { return volumeKindOf(m, false); }))
        listed << d.mount.mountPoint;
    QCOMPARE(listed, drives);
}

// The system's table in a mount namespace of this process: RAM disks of both kinds, a folder
// bound elsewhere, a pseudo file system over a volume, a mount point with an escaped character at
// its end; the drives in name order after the root.
void TestVolumes::volumesInOwnNamespace()
{
    if (::geteuid() != 0)
        QSKIP("mounting needs root");
    // unshare copies the mount table for this process, but copied mounts may still pass changes on
    // to the originals. Making all of them private, down from "/", keeps the mounts made below
    // from showing up in the rest of the system.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        QSKIP(qPrintable(u"no mount namespace of our own: "_s + QString::fromLocal8Bit(strerror(errno))));
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The mount table holds resolved paths, so with a symbolic link in the temporary path the
    // comparisons below would find nothing.
    const QString base = QFileInfo(tmp.path()).canonicalFilePath();
    for (const char *sub : {"b-tmpfs", "a-ramfs", "c-bound", "source", "d-covered", "e-end "})
        QVERIFY(QDir().mkpath(base + u'/' + QLatin1String(sub)));
    auto mountAt = [&](const char *source, const char *at, const char *type, unsigned long flags) {
        const QByteArray where = QFile::encodeName(base + u'/' + QLatin1String(at));
        return ::mount(source, where.constData(), type, flags, nullptr) == 0;
    };
    // Kept in a variable of its own, so that the bytes live as long as the pointer handed to
    // mount.
    const QByteArray bindSource = QFile::encodeName(base + u"/source"_s);
    // b-tmpfs is mounted before a-ramfs, so the name order expected below cannot come from the
    // mount order. proc has to go over d-covered after its tmpfs to hide it. The chain stops at
    // the first failure.
    if (!mountAt("scratch", "b-tmpfs", "tmpfs", 0) || !mountAt("none", "a-ramfs", "ramfs", 0) ||
        !mountAt("covered", "d-covered", "tmpfs", 0) || !mountAt("ends", "e-end ", "tmpfs", 0) ||
        !mountAt(bindSource.constData(), "c-bound", nullptr, MS_BIND) ||
        !mountAt("proc", "d-covered", "proc", 0))
        QSKIP(qPrintable(u"cannot mount: "_s + QString::fromLocal8Bit(strerror(errno))));
    QStringList seen;
    // Other drives of the machine are passed over, since their number is not known here. For "/"
    // mid() starts beyond the end and gives an empty name, hence the entry " 1" below.
    for (const Volume &v : mountedVolumes())
        if (v.drive == u"/"_s || v.drive.startsWith(base + u'/'))
            seen << u"%1 %2"_s.arg(v.drive.mid(base.size() + 1)).arg(int(v.kind));
    ::umount2(QFile::encodeName(base).constData(), MNT_DETACH);
    for (const char *sub : {"b-tmpfs", "a-ramfs", "c-bound", "d-covered", "e-end "})
        ::umount2(QFile::encodeName(base + u'/' + QLatin1String(sub)).constData(), MNT_DETACH);
    const QString ram = QString::number(Volume::RamDisk);
    // c-bound is missing as a bind of a mere folder and d-covered because proc hides its RAM disk.
    // "e-end  " has two blanks: one ends the name, the other separates the kind.
    QCOMPARE(seen, (QStringList{u" 1"_s, u"a-ramfs "_s + ram, u"b-tmpfs "_s + ram, u"e-end  "_s + ram}));
}

void TestVolumes::systemVolumes()
{
    const QString problem = systemTableProblem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// Mounts of other programs that a look at fails on: one under a folder only root may enter, seen
// by another user, and an xfs shut down after an error (every look at it fails with an I/O error),
// seen by root and by another user. Neither is a volume that is gone, and both stay drives.
void TestVolumes::systemVolumesBesideUnreachableMounts_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("under a folder of root's") << u"tmpfs"_s;
    QTest::newRow("shut-down xfs") << u"xfs"_s;
}

void TestVolumes::systemVolumesBesideUnreachableMounts()
{
    QFETCH(QString, type);
    if (::geteuid() != 0)
        QSKIP("mounting needs root");
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        QSKIP(qPrintable(u"no mount namespace of our own: "_s + QString::fromLocal8Bit(strerror(errno))));
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Others may enter the temporary folder itself, as they may enter /tmp.
    QCOMPARE(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const QString base = QFileInfo(tmp.path()).canonicalFilePath();
    QString at, error;
    int kind = -1;
    if (type == u"tmpfs"_s) {
        QVERIFY(QDir().mkpath(base + u"/locked/inner"_s));
        // Only root may pass this folder now, so a stat by nobody of the mount inside fails with
        // EACCES, which systemTableProblem must not take for a volume that is gone.
        QCOMPARE(::chmod(QFile::encodeName(base + u"/locked"_s).constData(), 0700), 0);
        at = base + u"/locked/inner"_s;
        if (::mount("scratch", QFile::encodeName(at).constData(), "tmpfs", 0, nullptr) != 0)
            QSKIP(qPrintable(u"cannot mount: "_s + QString::fromLocal8Bit(strerror(errno))));
        kind = Volume::RamDisk;
    } else {
        at = base + u"/xfs"_s;
        const QString image = base + u"/xfs.img"_s;
        QVERIFY(QDir().mkdir(at));
        QFile file(image);
        // The least xfs takes; sparse, so only what it writes takes room.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(320) << 20));
        file.close();
        // mount runs as a child of this process and so works in its mount namespace. It is tried
        // only when mkfs.xfs succeeded, and `error` tells of the one that failed.
        if (!runTool(u"mkfs.xfs"_s, {u"-q"_s, image}, &error) ||
            !runTool(u"mount"_s, {u"-o"_s, u"loop"_s, image, at}, &error))
            QSKIP(qPrintable(u"no xfs image could be mounted: "_s + error));
        const bool down = runTool(u"xfs_io"_s, {u"-x"_s, u"-c"_s, u"shutdown"_s, at}, &error);
        struct stat st;
        const int looked = ::stat(QFile::encodeName(at).constData(), &st);
        // Saved at once, since the calls that follow may overwrite errno. It means something only
        // when stat failed, and the comparison with EIO is reached only then.
        const int lookError = errno;
        if (!down || looked == 0) {
            // The skip below leaves the function, so the mount has to go first. A umount that
            // succeeds does not touch `error`, which then still tells why xfs_io failed.
            runTool(u"umount"_s, {at}, &error);
            QSKIP(qPrintable(down ? u"a shut-down xfs still answers here"_s
                                  : u"cannot shut xfs down: "_s + error));
        }
        QCOMPARE(lookError, EIO);
        kind = Volume::Fixed;
    }
    // Everything is collected while the mount stands and checked after it is taken away: a failed
    // check leaves the function and would leave the mount behind in the temporary folder.
    const QString asRoot = systemTableProblem();
    const QList<Volume> rootSees = mountedVolumes();
    QString asNobody;
    QStringList nobodySees;
    const bool ranAsNobody = systemTableAsNobody(&asNobody, &nobodySees);
    if (type == u"xfs"_s)
        runTool(u"umount"_s, {at}, &error);
    else
        ::umount2(QFile::encodeName(at).constData(), MNT_DETACH);

    QVERIFY2(asRoot.isEmpty(), qPrintable(asRoot));
    QVERIFY(std::any_of(rootSees.begin(), rootSees.end(),
                        [&](const Volume &v) { return v.drive == at && v.kind == kind; }));
    // Asked after the checks of root's view, so that those count even where the list cannot be run
    // as nobody.
    if (!ranAsNobody)
        QSKIP("cannot run the list as the user nobody");
    QVERIFY2(asNobody.isEmpty(), qPrintable(asNobody));
    // The line is put together as the child writes it, the path, a blank and the number of the
    // kind, so both path and kind have to match.
    QVERIFY2(nobodySees.contains(u"%1 %2"_s.arg(at).arg(kind)), qPrintable(nobodySees.join(u'\n')));
}

// A network share whose server does not answer: the drive box lists it, named by its share, without
// asking it anything (a question would wait for the server). The share is a FUSE mount whose
// server never reads its requests, in a mount namespace of this process.
void TestVolumes::silentNetworkShare()
{
    if (::geteuid() != 0)
        QSKIP("mounting needs root");
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        QSKIP(qPrintable(u"no mount namespace of our own: "_s + QString::fromLocal8Bit(strerror(errno))));
    const int server = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (server < 0)
        QSKIP("no FUSE device");
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString share = QFileInfo(tmp.path()).canonicalFilePath();
    // fd ties the mount to the device opened above, whose requests nobody reads. rootmode is
    // octal: 40000 is the file type bits of a folder.
    const QByteArray options = "fd=" + QByteArray::number(server) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("anna@server:/home", QFile::encodeName(share).constData(), "fuse.sshfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        ::close(server);
        QSKIP(qPrintable(u"no FUSE mount: "_s + QString::fromLocal8Bit(strerror(errno))));
    }
    // Read on a second thread, so that a list that blocks can be noticed. The thread is started
    // after unshare by the thread that called it, and so sees the same mounts.
    auto listed = std::async(std::launch::async, [] { return mountedVolumes(); });
    const bool answered = listed.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Gone, the server lets every question waiting for it fail.
    ::umount2(QFile::encodeName(share).constData(), MNT_DETACH);
    ::close(server);
    // A failure returns from here, and the destructor of a future from std::async waits for its
    // thread. With the mount and its server already gone, a blocked look has failed by then and
    // the wait can end.
    QVERIFY2(answered, "the volume list waited for the share's server");
    const QList<Volume> volumes = listed.get();
    const auto it =
        std::find_if(volumes.begin(), volumes.end(), [&](const Volume &v) { return v.drive == share; });
    QVERIFY(it != volumes.end());
    QCOMPARE(int(it->kind), int(Volume::Network));
    // The name is the mount's source as given to mount, which can be had from the table without
    // asking the server.
    QCOMPARE(it->name, u"anna@server:/home"_s);
}

// The volumes "/" (unless left out), /data, /data/mnt mounted inside it, and /media/usb.
void TestVolumes::volumeAndTreeRoot_data()
{
    QTest::addColumn<bool>("withRoot");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("liesOn"); // the volume
    QTest::addColumn<QString>("drive");  // the drive it is shown on
    QTest::addColumn<QString>("treeRoot");

    QTest::newRow("the root") << true << "/"
                              << "/"
                              << "/"
                              << "/";
    QTest::newRow("on the root volume") << true << "/home/anna"
                                        << "/"
                                        << "/"
                                        << "/";
    QTest::newRow("a volume's root") << true << "/data"
                                     << "/data"
                                     << "/data"
                                     << "/data";
    QTest::newRow("inside a volume") << true << "/data/x/y"
                                     << "/data"
                                     << "/data"
                                     << "/data";
    // "/database/x" begins with the letters of "/data" but does not lie in it; the comparison has
    // to end at a slash.
    QTest::newRow("a name the root only begins with") << true << "/database/x"
                                                      << "/"
                                                      << "/"
                                                      << "/";
    // "/", "/data" and "/data/mnt" all hold this path, and the longest root wins.
    QTest::newRow("nested: the deepest") << true << "/data/mnt/z"
                                         << "/data/mnt"
                                         << "/data/mnt"
                                         << "/data/mnt";
    // The drive shown, /data, holds the path as well, so the tree stays rooted there although the
    // path lies on the volume mounted inside it.
    QTest::newRow("nested, shown on the outer drive") << true << "/data/mnt/z"
                                                      << "/data/mnt"
                                                      << "/data"
                                                      << "/data";
    // /data does not hold this path, so the tree takes the root of the volume the path lies on
    // instead.
    QTest::newRow("shown on a drive that does not hold it") << true << "/media/usb/a"
                                                            << "/media/usb"
                                                            << "/data"
                                                            << "/media/usb";
    // With neither a volume for the path nor a drive that holds it, volumeOf gives an empty text
    // and the tree root falls back to "/".
    QTest::newRow("no volume holds it") << false << "/etc"
                                        << ""
                                        << "/data"
                                        << "/";
}

void TestVolumes::volumeAndTreeRoot()
{
    QFETCH(bool, withRoot);
    QFETCH(QString, path);
    QFETCH(QString, liesOn);
    QFETCH(QString, drive);
    QFETCH(QString, treeRoot);
    // /data stands before /data/mnt, and "/" before both, so a search that took the first volume
    // holding the path would fail the nested rows.
    QList<Volume> volumes = {testVolume(u"/data"_s, Volume::Fixed),
                             testVolume(u"/data/mnt"_s, Volume::RamDisk),
                             testVolume(u"/media/usb"_s, Volume::Removable)};
    if (withRoot)
        volumes.prepend(testVolume(u"/"_s, Volume::Fixed));
    setVolumeSource([volumes] { return volumes; });
    QCOMPARE(volumeOf(path), liesOn);
    QCOMPARE(treeRootOf(path, drive), treeRoot);
}

// A volume opens on the folder the program was last in on it; before that on the current folder
// where that lies on it, else on its root.
void TestVolumes::volumeOpensOnItsFolder()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // QDir::currentPath gives a resolved path, so the volume roots have to be resolved as well for
    // the current folder to be found on them.
    const QString base = QFileInfo(tmp.path()).canonicalFilePath();
    const QString va = base + u"/va"_s, vb = base + u"/vb"_s;
    // Only va and its folder x are made. vb is not on the disk, and its folders are expected back
    // all the same, as the list and the recorded folders decide.
    QVERIFY(QDir().mkpath(va + u"/x"_s));
    const QList<Volume> volumes = {testVolume(u"/"_s, Volume::Fixed), testVolume(va, Volume::Fixed),
                                   testVolume(vb, Volume::Removable)};
    setVolumeSource([volumes] { return volumes; });
    const QString startFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(va + u"/x"_s));
    const QString inVa = QDir::currentPath();
    // Nothing is recorded for va yet, and the current folder va/x lies on it.
    QCOMPARE(driveCurrentFolder(va), inVa);
    QCOMPARE(driveCurrentFolder(vb), vb);
    // Not a volume of the list: the path comes back as it was given.
    QCOMPARE(driveCurrentFolder(u"/nowhere"_s), u"/nowhere"_s);

    // The start-up folder counts until the program has been elsewhere on the volume.
    setDriveStartFolder(vb, vb + u"/y"_s);
    // The recorded start folder now goes before the volume's root, which was the answer above.
    QCOMPARE(driveCurrentFolder(vb), vb + u"/y"_s);
    // A second start folder does not replace the first, so y is still the answer;
    // setDriveCurrentFolder below does replace it.
    setDriveStartFolder(vb, vb + u"/z"_s);
    QCOMPARE(driveCurrentFolder(vb), vb + u"/y"_s);
    setDriveCurrentFolder(vb, vb + u"/z"_s);
    QCOMPARE(driveCurrentFolder(vb), vb + u"/z"_s);
    // Where the program was last on a volume counts before the current folder.
    setDriveCurrentFolder(va, va);
    // The current folder is still va/x, so this answer can come only from the record.
    QCOMPARE(driveCurrentFolder(va), va);
    // The current folder is one for the whole process: later tests should not depend on it, and
    // the temporary folder is about to be removed.
    QVERIFY(QDir::setCurrent(startFolder));
}
#endif

void TestVolumes::volumeTexts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    // Names are expected in small letters and, but for network shares, in brackets; the drive
    // itself keeps its capitals, as "/mnt/Vol" does below.
    QTest::addColumn<QString>("text");

    // "@" stands for the drive as the box shows it.
    QTest::newRow("fixed, named") << int(Volume::Fixed) << "Data Disk"
                                  << "@ [data disk]";
    QTest::newRow("fixed, no name") << int(Volume::Fixed) << ""
                                    << "@";
    QTest::newRow("removable: no name shown") << int(Volume::Removable) << "STICK"
                                              << "@";
    QTest::newRow("CD-ROM") << int(Volume::CDRom) << "Photos_2021"
                            << "@ [photos_2021]";
    QTest::newRow("RAM disk") << int(Volume::RamDisk) << "Scratch"
                              << "@ [scratch]";
#ifdef Q_OS_WIN
    QTest::newRow("network: its share") << int(Volume::Network) << "\\\\Srv\\Public"
                                        << "@ \\\\srv\\public";
#else
    QTest::newRow("network: its share") << int(Volume::Network) << "//Srv/Public"
                                        << "@ //srv/public";
    // The byte C9 followed by a blank is no valid UTF-8. It is shown as the replacement character
    // U+FFFD, while the letters around it still become small.
    QTest::newRow("a label that is no UTF-8")
        << int(Volume::Fixed) << fromSystemName("Caf\xc9 Disk") << u"@ [caf\uFFFD disk]"_s;
#endif
}

void TestVolumes::volumeTexts()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, text);
#ifdef Q_OS_WIN
    // On Windows the drive is the bare letter "d" and its root "d:/"; the text is expected to show
    // it as "d:".
    Volume v = testVolume(u"d:/"_s, Volume::Kind(kind), name);
    v.drive = u"d"_s;
    QCOMPARE(volumeText(v), text.replace(u'@', u"d:"_s));
#else
    QCOMPARE(volumeText(testVolume(u"/mnt/Vol"_s, Volume::Kind(kind), name)),
             text.replace(u'@', u"/mnt/Vol"_s));
#endif
}

// Makes no application object. The tests here need no event loop: runTool waits for its programs
// with a blocking call.
QTEST_APPLESS_MAIN(TestVolumes)
#include "tst_volumes.moc"
