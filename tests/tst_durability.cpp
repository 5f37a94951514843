// The runs on real file systems where it matters: a power cut on an ext4 image (the file system
// shut down without writing its journal) right after and during a run, a kill in the middle of a
// copy, and a FUSE file system that behaves as FAT does (no RENAME_NOREPLACE, no hard links, no
// unnamed files, no mode bits). Mounting needs root: the tests skip with a message where it is
// refused. Everything is mounted in a mount namespace of this process only.
#include "Unit1.h"
#include "Unit2.h"
#include "fileops.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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
        return QStringLiteral("mounting needs root");
    if (::unshare(CLONE_NEWNS) != 0)
        return QStringLiteral("no mount namespace of our own: %1")
            .arg(QString::fromLocal8Bit(strerror(errno)));
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("mounts cannot be made private: %1")
            .arg(QString::fromLocal8Bit(strerror(errno)));
    return QString();
}

bool runTool(const QString &program, const QStringList &arguments, QString *error = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && error)
        *error = program + u' ' + arguments.join(u' ') + QStringLiteral(": ") +
                 QString::fromLocal8Bit(p.readAll()).trimmed() + p.errorString();
    return ok;
}

bool isMountPoint(const QString &folder)
{
    QFile info(QStringLiteral("/proc/self/mountinfo"));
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

// An ext4 file system in an image file on a loop device.
class Ext4Image
{
public:
    bool create(QString *error, int mib = 256)
    {
        if (!m_dir.isValid())
            return false;
        m_image = m_dir.path() + QStringLiteral("/disk.img");
        m_mountPoint = m_dir.path() + QStringLiteral("/mnt");
        QFile image(m_image);
        if (!QDir().mkdir(m_mountPoint) || !image.open(QIODevice::WriteOnly) ||
            !image.resize(qint64(mib) << 20))
            return false;
        image.close();
        return runTool(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), m_image},
                       error) &&
               mount(error);
    }
    bool mount(QString *error = nullptr)
    {
        m_mounted = runTool(QStringLiteral("mount"),
                            {QStringLiteral("-o"), QStringLiteral("loop"), m_image, m_mountPoint}, error);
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
    ~Ext4Image()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
    }
    QString path(const QString &name) const { return m_mountPoint + u'/' + name; }

private:
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/qv-ext4-XXXXXX")};
    QString m_image, m_mountPoint;
    bool m_mounted = false;
};

// tests/support/fatfs.py over a backing folder.
class FatLikeMount
{
public:
    bool start(QString *error)
    {
        const QString script = QStringLiteral(QV_SOURCE_DIR "/tests/support/fatfs.py");
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
            *error = QStringLiteral("no /dev/fuse");
            return false;
        }
        if (!runTool(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), QStringLiteral("import fusepy")})) {
            *error = QStringLiteral("python3-fusepy is not installed");
            return false;
        }
        backing = m_dir.path() + QStringLiteral("/backing");
        mountPoint = m_dir.path() + QStringLiteral("/mnt");
        QDir().mkdir(backing);
        QDir().mkdir(mountPoint);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(QStringLiteral("/usr/bin/python3"), {script, backing, mountPoint});
        QDeadlineTimer deadline(20000);
        while (!isMountPoint(mountPoint) && !deadline.hasExpired() &&
               m_server.state() != QProcess::NotRunning)
            m_server.waitForReadyRead(50);
        if (!isMountPoint(mountPoint)) {
            *error = QStringLiteral("the FUSE file system did not mount: ") +
                     QString::fromLocal8Bit(m_server.readAll());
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

const QString Completed = QStringLiteral("Action completed");
const QString Incomplete = QStringLiteral("Renaming Incomplete");

} // namespace

class TestDurability : public QObject
{
    Q_OBJECT
    std::unique_ptr<AppUnderTest> app;

    void list(const QString &folder)
    {
        MainForm->FileListBox1->SetMask(QStringLiteral("*.*"));
        MainForm->FileListBox1->ApplyFilePath(folder);
        MainForm->FileListBox1->Update();
    }
    void prepare(const QString &alias)
    {
        MainForm->Edit1->SetText(alias);
        MainForm->InitIndex->SetText(QStringLiteral("001"));
        MainForm->Label2->SetCaption(QStringLiteral("You are about to rename Files"));
    }
    // Source files of various sizes, the empty one included; the content of each by its name.
    QMap<QString, QByteArray> makeSources(const QString &folder, int count)
    {
        QMap<QString, QByteArray> files;
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("p%1.jpg").arg(i, 3, 10, QChar(u'0'));
            const QByteArray content = randomBytes(i == 0 ? 0 : (i * 7919) % 300000, quint32(i + 1));
            if (!writeFile(folder + u'/' + name, content))
                return {};
            files.insert(name, content);
        }
        return files;
    }
    static QString newName(int i) { return QStringLiteral("Trip%1.jpg").arg(i + 1, 3, 10, QChar(u'0')); }

private slots:
    void init() { app = std::make_unique<AppUnderTest>(); }
    void cleanup()
    {
        app.reset();
        setMessageBoxPresenter({});
    }

    void powerCutAfterCopyRun();
    void powerCutAfterRenameRun();
    void powerCutDuringCopyRun();
    void killDuringCopy_data();
    void killDuringCopy();
    void runsOnFatLikeFileSystem();
    void copyRunEndsIncompleteWhenACopyCouldNotBePublished();
};

// After "Action completed" every copy is on disk under its name, whatever the power does next; a
// file replaced after Yes holds the new content.
void TestDurability::powerCutAfterCopyRun()
{
    if (!s_isolationProblem.isEmpty())
        QSKIP(qPrintable(s_isolationProblem));
    Ext4Image disk;
    QString error;
    if (!disk.create(&error))
        QSKIP(qPrintable(QStringLiteral("no ext4 image could be mounted: ") + error));
    const QMap<QString, QByteArray> sources = makeSources(disk.path(QStringLiteral("src")), 150);
    QCOMPARE(sources.size(), 150);
    QVERIFY(QDir().mkdir(disk.path(QStringLiteral("dest"))));
    QVERIFY(writeFile(disk.path(QStringLiteral("dest/Trip005.jpg")), "old"));
    ::sync(); // the set-up is on disk; the run's own writes are not yet
    list(disk.path(QStringLiteral("src")));
    prepare(QStringLiteral("Trip"));
    ScriptedMessages messages;
    messages.answer({mrYes});

    CopyAndRenameFiles(disk.path(QStringLiteral("src/p000.jpg")), disk.path(QStringLiteral("dest")));
    QCOMPARE(MainForm->Label2->Caption(), Completed);
    QVERIFY(disk.cut());
    QVERIFY(disk.remount());

    QStringList expected;
    for (int i = 0; i < 150; ++i)
        expected.append(newName(i));
    QCOMPARE(namesIn(disk.path(QStringLiteral("dest"))), expected);
    const QStringList names = sources.keys();
    for (int i = 0; i < 150; ++i)
        QVERIFY2(readFile(disk.path(QStringLiteral("dest/") + newName(i))) == sources.value(names.at(i)),
                 qPrintable(newName(i)));
    QCOMPARE(messages.asked().size(), 1);
}

void TestDurability::powerCutAfterRenameRun()
{
    if (!s_isolationProblem.isEmpty())
        QSKIP(qPrintable(s_isolationProblem));
    Ext4Image disk;
    QString error;
    if (!disk.create(&error))
        QSKIP(qPrintable(QStringLiteral("no ext4 image could be mounted: ") + error));
    const QString folder = disk.path(QStringLiteral("src"));
    const QMap<QString, QByteArray> sources = makeSources(folder, 150);
    QCOMPARE(sources.size(), 150);
    ::sync();
    list(folder);
    prepare(QStringLiteral("Trip"));

    RenameFiles(folder + QStringLiteral("/p000.jpg"));
    QCOMPARE(MainForm->Label2->Caption(), Completed);
    QVERIFY(disk.cut());
    QVERIFY(disk.remount());

    QStringList expected;
    for (int i = 0; i < 150; ++i)
        expected.append(newName(i));
    QCOMPARE(namesIn(folder), expected);
    const QStringList names = sources.keys();
    for (int i = 0; i < 150; ++i)
        QVERIFY2(readFile(folder + u'/' + newName(i)) == sources.value(names.at(i)), qPrintable(newName(i)));
}

// The power goes while the run asks about a taken name: every name there is then absent, the old
// file whole, or a complete copy; never a short or empty one.
void TestDurability::powerCutDuringCopyRun()
{
    if (!s_isolationProblem.isEmpty())
        QSKIP(qPrintable(s_isolationProblem));
    Ext4Image disk;
    QString error;
    if (!disk.create(&error))
        QSKIP(qPrintable(QStringLiteral("no ext4 image could be mounted: ") + error));
    const QMap<QString, QByteArray> sources = makeSources(disk.path(QStringLiteral("src")), 150);
    QCOMPARE(sources.size(), 150);
    QVERIFY(QDir().mkdir(disk.path(QStringLiteral("dest"))));
    QVERIFY(writeFile(disk.path(QStringLiteral("dest/Trip090.jpg")), "old"));
    ::sync();
    list(disk.path(QStringLiteral("src")));
    prepare(QStringLiteral("Trip"));
    bool cut = false;
    setMessageBoxPresenter([&](const MessageBoxRequest &) {
        // Another program syncs a file of its own: the journal commits the names made so far,
        // without writing anybody else's data. Then the power goes.
        const int other = ::open(QFile::encodeName(disk.path(QStringLiteral("other"))).constData(),
                                 O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const bool synced = other >= 0 && ::write(other, "x", 1) == 1 && ::fsync(other) == 0;
        if (other >= 0)
            ::close(other);
        cut = synced && disk.cut();
        return int(mrCancel);
    });

    CopyAndRenameFiles(disk.path(QStringLiteral("src/p000.jpg")), disk.path(QStringLiteral("dest")));
    QVERIFY(cut);
    QCOMPARE(MainForm->Label2->Caption(), Incomplete);
    QVERIFY(disk.remount());

    const QStringList names = sources.keys();
    const QStringList present = namesIn(disk.path(QStringLiteral("dest")));
    QVERIFY(present.contains(QStringLiteral("Trip090.jpg")));
    for (const QString &name : present) {
        const QByteArray content = readFile(disk.path(QStringLiteral("dest/") + name));
        if (name == QStringLiteral("Trip090.jpg")) {
            QCOMPARE(content, QByteArray("old"));
            continue;
        }
        const int index = name.mid(4, 3).toInt() - 1;
        QVERIFY2(name.startsWith(QStringLiteral("Trip")) && index >= 0 && index < 89, qPrintable(name));
        QVERIFY2(content == sources.value(names.at(index)), qPrintable(name));
    }
}

// The program killed in the middle of a large copy leaves nothing behind. On ext4 the copy
// has no name yet; on a FAT-like file system its hidden temporary file stays, and the next run in
// that folder removes it.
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
    Ext4Image disk;
    FatLikeMount fat;
    if (!fat.start(&error) || (!fatLike && !disk.create(&error)))
        QSKIP(qPrintable(QStringLiteral("cannot mount: ") + error));
    const QString dest = fatLike ? fat.mountPoint : disk.path(QStringLiteral("dest"));
    const QString seenIn = fatLike ? fat.backing : dest;
    QDir().mkpath(dest);
    // The source is read through the FUSE file system in both rows, slowly enough to be caught
    // in the middle; it is written straight into its backing folder.
    const QString source = fat.mountPoint + QStringLiteral("/src/big.dat");
    QVERIFY(QDir().mkpath(fat.backing + QStringLiteral("/src")));
    {
        QFile big(fat.backing + QStringLiteral("/src/big.dat"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        const QByteArray block = randomBytes(1 << 20, 7);
        for (int i = 0; i < 64; ++i)
            QCOMPARE(big.write(block), qint64(block.size()));
    }

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        CopyFileA(source, dest + QStringLiteral("/Trip001.dat"), true);
        ::_exit(0);
    }
    // In the middle of the copy: its file is open in the child, unnamed or under a hidden name.
    const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(child);
    const auto copying = [&] {
        for (const QString &fd :
             QDir(fdFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFile::symLinkTarget(fdFolder + u'/' + fd);
            struct stat st;
            if (target.startsWith(dest + u'/') && target != source &&
                !target.endsWith(QStringLiteral("/Trip001.dat")) &&
                ::stat(QFile::encodeName(fdFolder + u'/' + fd).constData(), &st) == 0)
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

    const QStringList left = fatLike ? namesIn(seenIn).filter(QStringLiteral(".qv-")) : namesIn(seenIn);
    if (fatLike) {
        QCOMPARE(left.size(), 1);
        QVERIFY2(left.first().startsWith(QStringLiteral(".qv-")), qPrintable(left.first()));
        FolderRun next(dest);
        QVERIFY(next.finish());
    }
    QCOMPARE(namesIn(seenIn), fatLike ? QStringList{QStringLiteral("src")} : QStringList());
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
        QSKIP(qPrintable(QStringLiteral("cannot mount: ") + error));
    const QString mnt = fat.mountPoint;
    // It is what it claims to be.
    QVERIFY(writeFile(mnt + QStringLiteral("/probe"), "probe"));
    const QByteArray probe = QFile::encodeName(mnt + QStringLiteral("/probe"));
    const QByteArray other = QFile::encodeName(mnt + QStringLiteral("/other"));
    QCOMPARE(::renameat2(AT_FDCWD, probe.constData(), AT_FDCWD, other.constData(), RENAME_NOREPLACE), -1);
    QCOMPARE(errno, EINVAL);
    QCOMPARE(::link(probe.constData(), other.constData()), -1);
    QCOMPARE(errno, EPERM);
    QCOMPARE(::open(QFile::encodeName(mnt).constData(), O_TMPFILE | O_WRONLY, 0600), -1);
    QCOMPARE(::unlink(probe.constData()), 0);

    // The copy run into it, with a taken name answered No, then one answered Yes.
    const QMap<QString, QByteArray> sources = makeSources(mnt + QStringLiteral("/src"), 20);
    QCOMPARE(sources.size(), 20);
    QVERIFY(QDir().mkdir(mnt + QStringLiteral("/dest")));
    QVERIFY(writeFile(mnt + QStringLiteral("/dest/Trip003.jpg"), "old 3"));
    QVERIFY(writeFile(mnt + QStringLiteral("/dest/Trip010.jpg"), "old 10"));
    list(mnt + QStringLiteral("/src"));
    QCOMPARE(MainForm->FileListBox1->Items().Count(), 20); // entries of unknown type are listed
    prepare(QStringLiteral("Trip"));
    ScriptedMessages messages;
    messages.answer({mrNo, mrYes});
    CopyAndRenameFiles(mnt + QStringLiteral("/src/p000.jpg"), mnt + QStringLiteral("/dest"));
    QCOMPARE(MainForm->Label2->Caption(), Completed);
    QCOMPARE(messages.asked().size(), 2);
    const QStringList names = sources.keys();
    QStringList expected{QStringLiteral("Trip003.jpg")};
    for (int i = 0; i < 21; ++i)
        if (i != 2)
            expected.append(newName(i));
    expected.sort();
    QCOMPARE(namesIn(fat.backing + QStringLiteral("/dest")), expected);
    QCOMPARE(readFile(mnt + QStringLiteral("/dest/Trip003.jpg")), QByteArray("old 3"));
    QCOMPARE(readFile(mnt + QStringLiteral("/dest/Trip004.jpg")), sources.value(names.at(2)));
    QCOMPARE(readFile(mnt + QStringLiteral("/dest/Trip010.jpg")), sources.value(names.at(8)));
    QCOMPARE(readFile(mnt + QStringLiteral("/dest/Trip021.jpg")), sources.value(names.at(19)));

    // The rename run in it, with one taken name: that file is left as it is.
    const QString folder = mnt + QStringLiteral("/src");
    QVERIFY(writeFile(folder + QStringLiteral("/Ren005.jpg"), "taken"));
    list(folder);
    prepare(QStringLiteral("Ren"));
    messages.clear();
    messages.answer({mrYes});
    RenameFiles(folder + QStringLiteral("/p000.jpg"));
    QCOMPARE(MainForm->Label2->Caption(), Incomplete);
    QCOMPARE(messages.asked().size(), 1);
    // The taken file, listed last, was renamed in its own turn; the file that failed kept its name.
    const QStringList after = namesIn(fat.backing + QStringLiteral("/src"));
    QCOMPARE(after.size(), 21);
    QVERIFY(after.contains(QStringLiteral("p004.jpg")));
    QVERIFY(!after.contains(QStringLiteral("Ren005.jpg")));
    QCOMPARE(readFile(folder + QStringLiteral("/Ren021.jpg")), QByteArray("taken"));
    QCOMPARE(readFile(folder + QStringLiteral("/p004.jpg")), sources.value(names.at(4)));
    QCOMPARE(readFile(folder + QStringLiteral("/Ren001.jpg")), sources.value(names.at(0)));
    QCOMPARE(readFile(folder + QStringLiteral("/Ren020.jpg")), sources.value(names.at(19)));
}

// A copy that waited for its batch and then found its name taken by another program: the run has
// no step left to ask about it, so its end caption says that not everything was done. The other
// program's file stays.
void TestDurability::copyRunEndsIncompleteWhenACopyCouldNotBePublished()
{
    QTemporaryDir tmp;
    const QString src = tmp.path() + QStringLiteral("/src"), dest = tmp.path() + QStringLiteral("/dest");
    const QMap<QString, QByteArray> sources = makeSources(src, 10);
    QVERIFY(QDir().mkdir(dest));
    list(src);
    prepare(QStringLiteral("Trip"));
    ScriptedMessages messages;
    int publishing = 0;
    FileOpsTesting::setBeforePublish([&](const QString &) {
        if (++publishing == 5)
            writeFile(dest + QStringLiteral("/Trip005.jpg"), "another program's");
    });

    CopyAndRenameFiles(src + QStringLiteral("/p000.jpg"), dest);
    FileOpsTesting::setBeforePublish({});

    QCOMPARE(messages.asked().size(), 0);
    QCOMPARE(MainForm->Label2->Caption(), Incomplete);
    QCOMPARE(readFile(dest + QStringLiteral("/Trip005.jpg")), QByteArray("another program's"));
    QCOMPARE(namesIn(dest).size(), 10);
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
