// SPDX-License-Identifier: MIT
// The runs on real file systems where it matters: a power cut on an ext4 image (the file system
// shut down without writing its journal) right after and during a run, a kill in the middle of a
// copy, and a FUSE file system that behaves as FAT does (no RENAME_NOREPLACE, no hard links, no
// unnamed files, no mode bits). Mounting needs root: the tests skip with a message where it is
// refused. Everything is mounted in a mount namespace of this process only.
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "core/fileops.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

#ifndef FS_IOC_GOINGDOWN
#define FS_IOC_GOINGDOWN _IOR('X', 125, __u32)
#endif
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

constexpr __u32 GoingDownNoLogFlush = 0x2; // EXT4_GOING_FLAGS_NOLOGFLUSH: like pulling the plug

QString s_isolationProblem; // empty when this process has mount namespace of its own

QString isolateMounts()
{
    if (::geteuid() != 0)
        return u"mounting needs root"_s;
    if (::unshare(CLONE_NEWNS) != 0)
        return u"no mount namespace of our own: %1"_s.arg(QString::fromLocal8Bit(strerror(errno)));
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return u"mounts cannot be made private: %1"_s.arg(QString::fromLocal8Bit(strerror(errno)));
    return QString();
}

bool runTool(const QString &program, const QStringList &arguments, QString *error = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && error)
        *error = program + u' ' + arguments.join(u' ') + u": "_s +
                 QString::fromLocal8Bit(p.readAll()).trimmed() + p.errorString();
    return ok;
}

bool isMountPoint(const QString &folder)
{
    QFile info(u"/proc/self/mountinfo"_s);
    if (!info.open(QIODevice::ReadOnly))
        return false;
    const QByteArray needle = ' ' + QFile::encodeName(folder) + ' ';
    return info.readAll().contains(needle);
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(gen.generate() & 0xff);
    return data;
}

// Source files of various sizes, the empty one included; the content of each by its name.
QMap<QString, QByteArray> makeSources(const QString &folder, int count)
{
    QMap<QString, QByteArray> files;
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString name = u"p%1.jpg"_s.arg(i, 3, 10, QChar(u'0'));
        const QByteArray content = randomBytes(i == 0 ? 0 : (i * 7919) % 300000, quint32(i + 1));
        if (!writeFile(folder + u'/' + name, content))
            return {};
        files.insert(name, content);
    }
    return files;
}

// A file system (ext4 unless told otherwise) in an image file on a loop device.
class DiskImage
{
public:
    explicit DiskImage(const QString &type = u"ext4"_s) : m_type(type) {}
    bool create(QString *error, int mib = 256, const QString &options = QString())
    {
        m_options = options;
        if (!m_dir.isValid())
            return false;
        m_image = m_dir.path() + u"/disk.img"_s;
        m_mountPoint = m_dir.path() + u"/mnt"_s;
        QFile image(m_image);
        if (!QDir().mkdir(m_mountPoint) || !image.open(QIODevice::WriteOnly) ||
            !image.resize(qint64(mib) << 20))
            return false;
        image.close();
        const QStringList force = m_type == u"ext4"_s ? QStringList{u"-F"_s} : QStringList{u"-f"_s};
        return runTool(u"mkfs."_s + m_type, QStringList{u"-q"_s} + force + QStringList{m_image}, error) &&
               mount(error);
    }
    bool mount(QString *error = nullptr)
    {
        const QString options = m_options.isEmpty() ? u"loop"_s : u"loop,"_s + m_options;
        m_mounted = runTool(u"mount"_s, {u"-o"_s, options, m_image, m_mountPoint}, error);
        return m_mounted;
    }
    // The file system stops at once: what it had not written to the disk is lost, its journal
    // is not flushed.
    bool cut()
    {
        const int fd = ::open(QFile::encodeName(m_mountPoint).constData(), O_RDONLY | O_DIRECTORY);
        __u32 flags = GoingDownNoLogFlush;
        const bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GOINGDOWN, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        return ok;
    }
    // Power back: the journal is replayed on mounting again.
    bool remount()
    {
        if (::umount2(QFile::encodeName(m_mountPoint).constData(), 0) != 0)
            return false;
        m_mounted = false;
        return mount();
    }
    ~DiskImage()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
    }
    QString path(const QString &name) const { return m_mountPoint + u'/' + name; }

private:
    QTemporaryDir m_dir{QDir::tempPath() + u"/qv-ext4-XXXXXX"_s};
    QString m_type, m_image, m_mountPoint, m_options;
    bool m_mounted = false;
};

// The disk of the power cuts: an image holding 150 source files in src/.
class PowerCutDisk : public DiskImage
{
public:
    using DiskImage::DiskImage;
    // Why the image cannot be had here (the test is skipped then); empty once it is mounted. XFS
    // needs 300 MiB at least.
    QString mountProblem(const QString &options = QString(), int mib = 256)
    {
        if (!s_isolationProblem.isEmpty())
            return s_isolationProblem;
        QString error;
        return create(&error, mib, options) ? QString() : u"no image could be mounted: "_s + error;
    }
    // Writes the sources and, for a copy run, dest/ with a file "old" under a name the run takes;
    // then all of it is on the disk, the run's own writes are not yet. False when a step failed.
    bool fill(const QString &taken = QString())
    {
        sources = makeSources(path(u"src"_s), 150);
        if (sources.size() != 150)
            return false;
        if (!taken.isEmpty() &&
            (!QDir().mkdir(path(u"dest"_s)) || !writeFile(path(u"dest/"_s + taken), "old")))
            return false;
        ::sync();
        return true;
    }
    QMap<QString, QByteArray> sources;
};

// tests/support/fatfs.py over a backing folder.
class FatLikeMount
{
public:
    bool start(QString *error)
    {
        const QString script = QStringLiteral(QV_SOURCE_DIR "/tests/support/fatfs.py");
        if (!QFileInfo::exists(u"/dev/fuse"_s)) {
            *error = u"no /dev/fuse"_s;
            return false;
        }
        if (!runTool(u"/usr/bin/python3"_s, {u"-c"_s, u"import fusepy"_s})) {
            *error = u"python3-fusepy is not installed"_s;
            return false;
        }
        backing = m_dir.path() + u"/backing"_s;
        mountPoint = m_dir.path() + u"/mnt"_s;
        QDir().mkdir(backing);
        QDir().mkdir(mountPoint);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(u"/usr/bin/python3"_s, {script, backing, mountPoint});
        QDeadlineTimer deadline(20000);
        while (!isMountPoint(mountPoint) && !deadline.hasExpired() &&
               m_server.state() != QProcess::NotRunning)
            m_server.waitForReadyRead(50);
        if (!isMountPoint(mountPoint)) {
            *error = u"the FUSE file system did not mount: "_s + QString::fromLocal8Bit(m_server.readAll());
            return false;
        }
        return true;
    }
    ~FatLikeMount()
    {
        ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
        m_server.waitForFinished(5000);
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    QString backing, mountPoint;

private:
    QTemporaryDir m_dir;
    QProcess m_server;
};

const QString Completed = u"Action completed"_s;
const QString Incomplete = u"Renaming Incomplete"_s;

} // namespace

class TestDurability : public QObject
{
    Q_OBJECT
    std::unique_ptr<AppUnderTest> app;

    void list(const QString &folder)
    {
        MainForm->FileListBox1->SetMask(u"*.*"_s);
        MainForm->FileListBox1->ApplyFilePath(folder);
        MainForm->FileListBox1->Update();
    }
    void prepare(const QString &alias)
    {
        MainForm->Edit1->SetText(alias);
        MainForm->InitIndex->SetText(u"001"_s);
        MainForm->Label2->SetCaption(u"You are about to rename Files"_s);
    }
    // The set-up of a power cut: the disk filled (PowerCutDisk::fill), its sources listed in the
    // window and the alias Trip given. False when a step failed.
    bool setUpPowerCut(PowerCutDisk &disk, const QString &taken = QString())
    {
        if (!disk.fill(taken))
            return false;
        list(disk.path(u"src"_s));
        prepare(u"Trip"_s);
        return true;
    }
    // ext4 in its two journal modes (in writeback mode the journal does not write a file's data
    // before its name), and XFS, where the copies are clones.
    static void powerCutDisks()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("options");
        QTest::newRow("ext4") << u"ext4"_s << QString();
        QTest::newRow("ext4, data=writeback") << u"ext4"_s << u"data=writeback"_s;
        QTest::newRow("xfs") << u"xfs"_s << QString();
    }
    static QString newName(int i) { return u"Trip%1.jpg"_s.arg(i + 1, 3, 10, QChar(u'0')); }

private slots:
    void init() { app = std::make_unique<AppUnderTest>(); }
    void cleanup()
    {
        app.reset();
        setMessageBoxPresenter({});
    }

    void powerCutAfterCopyRun_data();
    void powerCutAfterCopyRun();
    void powerCutAfterRenameRun_data();
    void powerCutAfterRenameRun();
    void powerCutDuringCopyRun();
    void killDuringCopy_data();
    void killDuringCopy();
    void runsOnFatLikeFileSystem();
    void copyRunEndsIncompleteWhenACopyCouldNotBePublished();
    void sparseSourceOntoASmallDisk();
    void copiesAreClonesWhereTheFileSystemHasThem_data();
    void copiesAreClonesWhereTheFileSystemHasThem();
    void cloneRunSyncsOnceBeforeTheNames_data();
    void cloneRunSyncsOnceBeforeTheNames();
    void copyRunOntoAFailingDisk();
};

// After "Action completed" every copy is on disk under its name, whatever the power does next; a
// file replaced after Yes holds the new content.
void TestDurability::powerCutAfterCopyRun_data()
{
    powerCutDisks();
}

void TestDurability::powerCutAfterCopyRun()
{
    QFETCH(QString, type);
    QFETCH(QString, options);
    PowerCutDisk disk(type);
    if (const QString problem = disk.mountProblem(options, type == u"xfs"_s ? 512 : 256); !problem.isEmpty())
        QSKIP(qPrintable(problem));
    QVERIFY(setUpPowerCut(disk, u"Trip005.jpg"_s));
    ScriptedMessages messages;
    messages.answer({mrYes});

    CopyAndRenameFiles(disk.path(u"src/p000.jpg"_s), disk.path(u"dest"_s));
    QCOMPARE(MainForm->Label2->Caption(), Completed);
    QVERIFY(disk.cut());
    QVERIFY(disk.remount());

    QStringList expected;
    for (int i = 0; i < 150; ++i)
        expected.append(newName(i));
    QCOMPARE(namesIn(disk.path(u"dest"_s)), expected);
    const QStringList names = disk.sources.keys();
    for (int i = 0; i < 150; ++i)
        QVERIFY2(readFile(disk.path(u"dest/"_s + newName(i))) == disk.sources.value(names.at(i)),
                 qPrintable(newName(i)));
    QCOMPARE(messages.asked().size(), 1);
}

void TestDurability::powerCutAfterRenameRun_data()
{
    powerCutDisks();
}

void TestDurability::powerCutAfterRenameRun()
{
    QFETCH(QString, type);
    QFETCH(QString, options);
    PowerCutDisk disk(type);
    if (const QString problem = disk.mountProblem(options, type == u"xfs"_s ? 512 : 256); !problem.isEmpty())
        QSKIP(qPrintable(problem));
    QVERIFY(setUpPowerCut(disk));
    const QString folder = disk.path(u"src"_s);

    RenameFiles(folder + u"/p000.jpg"_s);
    QCOMPARE(MainForm->Label2->Caption(), Completed);
    QVERIFY(disk.cut());
    QVERIFY(disk.remount());

    QStringList expected;
    for (int i = 0; i < 150; ++i)
        expected.append(newName(i));
    QCOMPARE(namesIn(folder), expected);
    const QStringList names = disk.sources.keys();
    for (int i = 0; i < 150; ++i)
        QVERIFY2(readFile(folder + u'/' + newName(i)) == disk.sources.value(names.at(i)),
                 qPrintable(newName(i)));
}

// The power goes while the run asks about a taken name: every name there is then absent, the old
// file whole, or a complete copy; never a short or empty one.
void TestDurability::powerCutDuringCopyRun()
{
    PowerCutDisk disk;
    if (const QString problem = disk.mountProblem(); !problem.isEmpty())
        QSKIP(qPrintable(problem));
    QVERIFY(setUpPowerCut(disk, u"Trip090.jpg"_s));
    bool cut = false;
    setMessageBoxPresenter([&](const MessageBoxRequest &) {
        // Another program syncs a file of its own: the journal commits the names made so far,
        // without writing anybody else's data. Then the power goes.
        const int other = ::open(QFile::encodeName(disk.path(u"other"_s)).constData(),
                                 O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const bool synced = other >= 0 && ::write(other, "x", 1) == 1 && ::fsync(other) == 0;
        if (other >= 0)
            ::close(other);
        cut = synced && disk.cut();
        return int(mrCancel);
    });

    CopyAndRenameFiles(disk.path(u"src/p000.jpg"_s), disk.path(u"dest"_s));
    QVERIFY(cut);
    QCOMPARE(MainForm->Label2->Caption(), Incomplete);
    QVERIFY(disk.remount());

    const QStringList names = disk.sources.keys();
    const QStringList present = namesIn(disk.path(u"dest"_s));
    QVERIFY(present.contains(u"Trip090.jpg"_s));
    for (const QString &name : present) {
        const QByteArray content = readFile(disk.path(u"dest/"_s + name));
        if (name == u"Trip090.jpg"_s) {
            QCOMPARE(content, QByteArray("old"));
            continue;
        }
        const int index = name.mid(4, 3).toInt() - 1;
        QVERIFY2(name.startsWith(u"Trip"_s) && index >= 0 && index < 89, qPrintable(name));
        QVERIFY2(content == disk.sources.value(names.at(index)), qPrintable(name));
    }
}

// The program killed in the middle of a large copy. On ext4 the copy has no name yet and nothing
// stays; on a FAT-like file system its hidden temporary file stays: nobody can tell it from a
// file of the user's, so the next run in that folder leaves it alone too.
void TestDurability::killDuringCopy_data()
{
    QTest::addColumn<bool>("fatLike");
    QTest::newRow("ext4, unnamed file") << false;
    QTest::newRow("FAT-like, named temporary file") << true;
}

void TestDurability::killDuringCopy()
{
    QFETCH(bool, fatLike);
    if (!s_isolationProblem.isEmpty())
        QSKIP(qPrintable(s_isolationProblem));
    QString error;
    DiskImage disk;
    FatLikeMount fat;
    if (!fat.start(&error) || (!fatLike && !disk.create(&error)))
        QSKIP(qPrintable(u"cannot mount: "_s + error));
    const QString dest = fatLike ? fat.mountPoint : disk.path(u"dest"_s);
    const QString seenIn = fatLike ? fat.backing : dest;
    QDir().mkpath(dest);
    // The source is read through the FUSE file system in both rows, slowly enough to be caught
    // in the middle; it is written straight into its backing folder.
    const QString source = fat.mountPoint + u"/src/big.dat"_s;
    QVERIFY(QDir().mkpath(fat.backing + u"/src"_s));
    {
        QFile big(fat.backing + u"/src/big.dat"_s);
        QVERIFY(big.open(QIODevice::WriteOnly));
        const QByteArray block = randomBytes(1 << 20, 7);
        for (int i = 0; i < 64; ++i)
            QCOMPARE(big.write(block), qint64(block.size()));
    }

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        CopyFileA(source, dest + u"/Trip001.dat"_s, true);
        ::_exit(0);
    }
    // In the middle of the copy: its file is open in the child, unnamed or under a hidden name.
    const QString fdFolder = u"/proc/%1/fd"_s.arg(child);
    const auto copying = [&] {
        for (const QString &fd :
             QDir(fdFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFile::symLinkTarget(fdFolder + u'/' + fd);
            struct stat st;
            // A regular file: the source's folder, held open a moment while the source is opened,
            // is under the mount point too.
            if (target.startsWith(dest + u'/') && target != source && !target.endsWith(u"/Trip001.dat"_s) &&
                ::stat(QFile::encodeName(fdFolder + u'/' + fd).constData(), &st) == 0 && S_ISREG(st.st_mode))
                return st.st_size > 0;
        }
        return false;
    };
    struct Reaper { // a failed check must not leave the child copying
        pid_t pid;
        ~Reaper()
        {
            if (pid > 0 && ::kill(pid, SIGKILL) == 0)
                ::waitpid(pid, nullptr, 0);
        }
    } reaper{child};
    QTRY_VERIFY_WITH_TIMEOUT(copying(), 20000);
    QCOMPARE(::kill(child, SIGSTOP), 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, WUNTRACED), child);
    const bool stillCopying = copying();
    QCOMPARE(::kill(child, SIGKILL), 0);
    QCOMPARE(::waitpid(child, &status, 0), child);
    reaper.pid = 0;
    QVERIFY2(stillCopying, "the copy ended before the kill");

    const QStringList left = fatLike ? namesIn(seenIn).filter(u".qv-"_s) : namesIn(seenIn);
    if (fatLike) {
        QCOMPARE(left.size(), 1);
        QVERIFY2(left.first().startsWith(u".qv-"_s), qPrintable(left.first()));
        FolderRun next(dest);
        QVERIFY(writeFile(fat.backing + u"/src/small.dat"_s, "small"));
        QVERIFY(next.copy(source.left(source.lastIndexOf(u'/')) + u"/small.dat"_s, u"Trip002.dat"_s, true));
        QVERIFY(next.finish());
        QCOMPARE(namesIn(seenIn), (QStringList{left.first(), u"Trip002.dat"_s, u"src"_s}));
        return;
    }
    QCOMPARE(namesIn(seenIn), QStringList());
}

// Neither the no-replace flag nor hard links nor unnamed files nor mode bits. Both runs
// still do their work, replace nothing without Yes and leave nothing behind.
void TestDurability::runsOnFatLikeFileSystem()
{
    if (!s_isolationProblem.isEmpty())
        QSKIP(qPrintable(s_isolationProblem));
    FatLikeMount fat;
    QString error;
    if (!fat.start(&error))
        QSKIP(qPrintable(u"cannot mount: "_s + error));
    const QString mnt = fat.mountPoint;
    // It is what it claims to be.
    QVERIFY(writeFile(mnt + u"/probe"_s, "probe"));
    const QByteArray probe = QFile::encodeName(mnt + u"/probe"_s);
    const QByteArray other = QFile::encodeName(mnt + u"/other"_s);
    QCOMPARE(::renameat2(AT_FDCWD, probe.constData(), AT_FDCWD, other.constData(), RENAME_NOREPLACE), -1);
    QCOMPARE(errno, EINVAL);
    QCOMPARE(::link(probe.constData(), other.constData()), -1);
    QCOMPARE(errno, EPERM);
    QCOMPARE(::open(QFile::encodeName(mnt).constData(), O_TMPFILE | O_WRONLY, 0600), -1);
    QCOMPARE(::unlink(probe.constData()), 0);

    // The copy run into it, with a taken name answered No, then one answered Yes.
    const QMap<QString, QByteArray> sources = makeSources(mnt + u"/src"_s, 20);
    QCOMPARE(sources.size(), 20);
    QVERIFY(QDir().mkdir(mnt + u"/dest"_s));
    QVERIFY(writeFile(mnt + u"/dest/Trip003.jpg"_s, "old 3"));
    QVERIFY(writeFile(mnt + u"/dest/Trip010.jpg"_s, "old 10"));
    list(mnt + u"/src"_s);
    QCOMPARE(MainForm->FileListBox1->Items().Count(), 20); // entries of unknown type are listed
    prepare(u"Trip"_s);
    ScriptedMessages messages;
    messages.answer({mrNo, mrYes});
    CopyAndRenameFiles(mnt + u"/src/p000.jpg"_s, mnt + u"/dest"_s);
    QCOMPARE(MainForm->Label2->Caption(), Completed);
    QCOMPARE(messages.asked().size(), 2);
    const QStringList names = sources.keys();
    QStringList expected{u"Trip003.jpg"_s};
    for (int i = 0; i < 21; ++i)
        if (i != 2)
            expected.append(newName(i));
    expected.sort();
    QCOMPARE(namesIn(fat.backing + u"/dest"_s), expected);
    QCOMPARE(readFile(mnt + u"/dest/Trip003.jpg"_s), QByteArray("old 3"));
    QCOMPARE(readFile(mnt + u"/dest/Trip004.jpg"_s), sources.value(names.at(2)));
    QCOMPARE(readFile(mnt + u"/dest/Trip010.jpg"_s), sources.value(names.at(8)));
    QCOMPARE(readFile(mnt + u"/dest/Trip021.jpg"_s), sources.value(names.at(19)));

    // The rename run in it, with one taken name: that file is left as it is.
    const QString folder = mnt + u"/src"_s;
    QVERIFY(writeFile(folder + u"/Ren005.jpg"_s, "taken"));
    list(folder);
    prepare(u"Ren"_s);
    messages.clear();
    messages.answer({mrYes});
    RenameFiles(folder + u"/p000.jpg"_s);
    QCOMPARE(MainForm->Label2->Caption(), Incomplete);
    QCOMPARE(messages.asked().size(), 1);
    // The taken file, listed last, was renamed in its own turn; the file that failed kept its name.
    const QStringList after = namesIn(fat.backing + u"/src"_s);
    QCOMPARE(after.size(), 21);
    QVERIFY(after.contains(u"p004.jpg"_s));
    QVERIFY(!after.contains(u"Ren005.jpg"_s));
    QCOMPARE(readFile(folder + u"/Ren021.jpg"_s), QByteArray("taken"));
    QCOMPARE(readFile(folder + u"/p004.jpg"_s), sources.value(names.at(4)));
    QCOMPARE(readFile(folder + u"/Ren001.jpg"_s), sources.value(names.at(0)));
    QCOMPARE(readFile(folder + u"/Ren020.jpg"_s), sources.value(names.at(19)));
}

// A copy that waited for its batch and then found its name taken by another program: the user is
// told in one box, and the run's end caption says that not everything was done. Whether the batch
// ends while later copies are still to come (then the box asks whether to go on, answered Yes) or
// only at the run's end (then it has an OK alone) is the syncing thread's pace; either way every
// other copy is made and the other program's file stays.
void TestDurability::copyRunEndsIncompleteWhenACopyCouldNotBePublished()
{
    QTemporaryDir tmp;
    const QString src = tmp.path() + u"/src"_s, dest = tmp.path() + u"/dest"_s;
    const QMap<QString, QByteArray> sources = makeSources(src, 10);
    QVERIFY(QDir().mkdir(dest));
    list(src);
    prepare(u"Trip"_s);
    ScriptedMessages messages;
    messages.answer({mrYes});
    int publishing = 0;
    FileOpsTesting::setBeforePublish([&](const QString &) {
        if (++publishing == 5)
            writeFile(dest + u"/Trip005.jpg"_s, "another program's");
    });

    CopyAndRenameFiles(src + u"/p000.jpg"_s, dest);
    FileOpsTesting::setBeforePublish({});

    QCOMPARE(messages.asked().size(), 1);
    QVERIFY2(messages.asked().first().text.startsWith(u"Copying of\np004.jpg\nas Trip005.jpg\nfailed:\n"_s),
             qPrintable(messages.asked().first().text));
    const int buttons = int(messages.asked().first().buttons.size());
    QVERIFY2(buttons == 1 || buttons == 2, qPrintable(QString::number(buttons)));
    QCOMPARE(MainForm->Label2->Caption(), Incomplete);
    QCOMPARE(readFile(dest + u"/Trip005.jpg"_s), QByteArray("another program's"));
    QCOMPARE(namesIn(dest).size(), 10);
}

// A sparse source of 20 GiB with 2 MiB of data is copied onto a disk of 256 MiB: its holes stay
// holes, and the copy is whole.
void TestDurability::sparseSourceOntoASmallDisk()
{
    if (!s_isolationProblem.isEmpty())
        QSKIP(qPrintable(s_isolationProblem));
    DiskImage disk;
    QString error;
    if (!disk.create(&error))
        QSKIP(qPrintable(u"cannot mount: "_s + error));
    QTemporaryDir tmp;
    const QString src = tmp.path() + u"/src"_s;
    QVERIFY(QDir().mkdir(src));
    const QByteArray block = randomBytes(1 << 20, 3);
    {
        QFile f(src + u"/disk.img"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(block), qint64(block.size()));
        QVERIFY(f.seek(qint64(10) << 30));
        QCOMPARE(f.write(block), qint64(block.size()));
        QVERIFY(f.resize(qint64(20) << 30));
    }
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(src + u"/disk.img"_s).constData(), &st), 0);
    if (st.st_blocks * 512 > (qint64(16) << 20))
        QSKIP("the temporary folder's file system keeps no holes");
    const QString dest = disk.path(u"dest"_s);
    QVERIFY(QDir().mkdir(dest));
    list(src);
    prepare(u"Big"_s);
    ScriptedMessages messages;

    CopyAndRenameFiles(src + u"/disk.img"_s, dest);

    QCOMPARE(messages.asked().size(), 0);
    QCOMPARE(MainForm->Label2->Caption(), Completed);
    struct stat copy = {};
    QCOMPARE(::stat(QFile::encodeName(dest + u"/Big001.img"_s).constData(), &copy), 0);
    QCOMPARE(copy.st_size, st.st_size);
    QVERIFY(copy.st_blocks * 512 < (qint64(16) << 20));
    QFile f(dest + u"/Big001.img"_s);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.read(block.size()), block);
    QVERIFY(f.seek(qint64(10) << 30));
    QCOMPARE(f.read(block.size()), block);
    QVERIFY(f.seek((qint64(20) << 30) - 4096));
    QCOMPARE(f.read(4096), QByteArray(4096, '\0'));
}

// Does every extent of the file share its blocks with another file?
bool allExtentsShared(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    constexpr int count = 64;
    std::vector<char> buffer(sizeof(fiemap) + count * sizeof(fiemap_extent));
    auto *map = reinterpret_cast<fiemap *>(buffer.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = count;
    const bool read = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0;
    ::close(fd);
    if (!read || map->fm_mapped_extents == 0)
        return false;
    for (__u32 i = 0; i < map->fm_mapped_extents; ++i)
        if (!(map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED))
            return false;
    return true;
}

// Where the file system shares extents, a copy on the same disk is a clone: it takes no room of
// its own, and it is whole.
void TestDurability::copiesAreClonesWhereTheFileSystemHasThem_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("xfs") << u"xfs"_s;
    QTest::newRow("btrfs") << u"btrfs"_s;
}

void TestDurability::copiesAreClonesWhereTheFileSystemHasThem()
{
    QFETCH(QString, type);
    if (!s_isolationProblem.isEmpty())
        QSKIP(qPrintable(s_isolationProblem));
    DiskImage disk(type);
    QString error;
    if (!disk.create(&error, 512))
        QSKIP(qPrintable(u"cannot mount: "_s + error));
    const QMap<QString, QByteArray> sources = makeSources(disk.path(u"src"_s), 4);
    QVERIFY(writeFile(disk.path(u"src/p004.jpg"_s), randomBytes(8 << 20, 9)));
    QVERIFY(QDir().mkdir(disk.path(u"dest"_s)));
    ::sync();
    list(disk.path(u"src"_s));
    prepare(u"Trip"_s);
    ScriptedMessages messages;

    CopyAndRenameFiles(disk.path(u"src/p000.jpg"_s), disk.path(u"dest"_s));

    QCOMPARE(messages.asked().size(), 0);
    QCOMPARE(MainForm->Label2->Caption(), Completed);
    QCOMPARE(namesIn(disk.path(u"dest"_s)).size(), 5);
    QCOMPARE(readFile(disk.path(u"dest/Trip005.jpg"_s)), readFile(disk.path(u"src/p004.jpg"_s)));
    QCOMPARE(readFile(disk.path(u"dest/Trip002.jpg"_s)), sources.value(u"p001.jpg"_s));
    QVERIFY(allExtentsShared(disk.path(u"dest/Trip005.jpg"_s)));
}

// Where every copy of a run is a clone, the run that fits in one batch syncs once, before the
// names, not once whenever the syncing thread is free: there is next to nothing to write, and each
// sync costs about the same. Every copy still gets its name whole.
void TestDurability::cloneRunSyncsOnceBeforeTheNames_data()
{
    copiesAreClonesWhereTheFileSystemHasThem_data();
}

void TestDurability::cloneRunSyncsOnceBeforeTheNames()
{
    QFETCH(QString, type);
    if (!s_isolationProblem.isEmpty())
        QSKIP(qPrintable(s_isolationProblem));
    DiskImage disk(type);
    QString error;
    if (!disk.create(&error, 512))
        QSKIP(qPrintable(u"cannot mount: "_s + error));
    constexpr int files = 60;
    const QMap<QString, QByteArray> sources = makeSources(disk.path(u"src"_s), files);
    QVERIFY(QDir().mkdir(disk.path(u"dest"_s)));
    ::sync();
    std::atomic<int> batches{0};
    struct Unhook {
        ~Unhook() { FileOpsTesting::setBeforeStep({}); }
    } unhook;
    FileOpsTesting::setBeforeStep([&](const char *stage) { batches += qstrcmp(stage, "batch") == 0; });
    {
        FolderRun run(disk.path(u"dest"_s));
        run.setBreather([] {});
        int i = 0;
        for (auto it = sources.cbegin(); it != sources.cend(); ++it, ++i)
            QVERIFY(run.copy(disk.path(u"src/"_s + it.key()), newName(i), true));
        QVERIFY(run.finish());
        QVERIFY(run.unnamedCopies().isEmpty());
    }
    QCOMPARE(batches.load(), 1);
    int i = 0;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it, ++i)
        QCOMPARE(readFile(disk.path(u"dest/"_s + newName(i))), it.value());
    QVERIFY(allExtentsShared(disk.path(u"dest/"_s + newName(files - 1))));
}

// The destination's disk fails during a copy run: its device runs out of room beneath the file
// system (a loop device over an image on a small tmpfs), so its writes fail with EIO and ext4
// turns read-only. Every copy the run accepted then either has its name or is listed without
// one, with the system's cause; nothing is left under a hidden name, and the run's end says it is
// incomplete.
void TestDurability::copyRunOntoAFailingDisk()
{
    if (!s_isolationProblem.isEmpty())
        QSKIP(qPrintable(s_isolationProblem));
    QTemporaryDir tmp(QDir::tempPath() + u"/qv-failing-XXXXXX"_s);
    QVERIFY(tmp.isValid());
    const QString backing = tmp.path() + u"/backing"_s, mnt = tmp.path() + u"/mnt"_s;
    QVERIFY(QDir().mkdir(backing) && QDir().mkdir(mnt));
    const QByteArray backingName = QFile::encodeName(backing), mntName = QFile::encodeName(mnt);
    if (::mount("tmpfs", backingName.constData(), "tmpfs", 0, "size=48m") != 0)
        QSKIP("mounting a tmpfs is not allowed here");
    struct Unmount {
        QByteArray a, b;
        ~Unmount()
        {
            ::umount2(a.constData(), MNT_DETACH);
            ::umount2(b.constData(), MNT_DETACH);
        }
    } unmount{mntName, backingName};
    const QString image = backing + u"/disk.img"_s;
    {
        QFile f(image);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(qint64(256) << 20)); // sparse: 48 MiB below
    }
    QString error;
    if (!runTool(u"mkfs.ext4"_s, {u"-q"_s, u"-F"_s, image}, &error) ||
        !runTool(u"mount"_s, {u"-o"_s, u"loop,errors=remount-ro"_s, image, mnt}, &error))
        QSKIP(qPrintable(u"cannot mount: "_s + error));
    const QString src = tmp.path() + u"/src"_s, dest = mnt + u"/dest"_s;
    QVERIFY(QDir().mkdir(src) && QDir().mkdir(dest));
    constexpr int files = 80; // 80 MiB: more than the device below can hold
    for (int i = 0; i < files; ++i)
        QVERIFY(writeFile(src + u"/p%1"_s.arg(i, 2, 10, QChar(u'0')), randomBytes(1 << 20, quint32(i + 1))));

    QStringList accepted, stepErrors;
    bool finished = true;
    QStringList unnamed;
    QString cause;
    {
        FolderRun run(dest);
        run.setBreather([] {}); // a window to serve, as in the program
        for (int i = 0; i < files; ++i) {
            const QString name = u"Trip%1.jpg"_s.arg(i + 1, 3, 10, QChar(u'0'));
            if (run.copy(src + u"/p%1"_s.arg(i, 2, 10, QChar(u'0')), name, true))
                accepted.append(name);
            else
                stepErrors.append(run.errorString());
        }
        finished = run.finish();
        unnamed = run.unnamedCopies();
        cause = run.unnamedError();
    }
    if (finished && stepErrors.isEmpty())
        QSKIP("the disk did not fail");
    const QStringList present = namesIn(dest);
    for (const QString &name : present)
        QVERIFY2(accepted.contains(name), qPrintable(u"not accepted, yet there: "_s + name));
    for (const QString &name : accepted)
        QVERIFY2(present.contains(name) != unnamed.contains(name),
                 qPrintable(name + (present.contains(name) ? u": there and listed"_s : u": lost untold"_s)));
    QVERIFY(!finished);
    QCOMPARE(unnamed.isEmpty(), cause.isEmpty());
    for (const QString &e : stepErrors)
        QVERIFY(!e.isEmpty());
    qInfo("accepted %lld, named %lld, listed without a name %lld (%s), failed steps %lld (%s)",
          qlonglong(accepted.size()), qlonglong(present.size()), qlonglong(unnamed.size()), qPrintable(cause),
          qlonglong(stepErrors.size()), qPrintable(stepErrors.value(0)));
}

int main(int argc, char *argv[])
{
    // Before any thread starts: a mount namespace can only be entered by a process of one thread.
    s_isolationProblem = isolateMounts();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestDurability test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_durability.moc"
