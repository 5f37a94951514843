// SPDX-License-Identifier: MIT
// RenameFile and CopyFileA on real folders, failure paths included: whatever fails, no file is
// replaced that was not meant to be, and no destination name holds a half-written file.
#include "core/fileops.h"
#include "core/sysutils.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
// Without the window functions: the component library has a MessageBeep of its own.
#define NOUSER
#define WIN32_LEAN_AND_MEAN
#include <cwchar>
#include <iterator>
#include <windows.h>
#else
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <thread>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

QByteArray randomBytes(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(size + 17);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(gen.generate() & 0xff);
    return data;
}

#ifdef Q_OS_WIN

std::wstring native(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

DWORD attributesOf(const QString &path)
{
    return GetFileAttributesW(native(path).c_str());
}

bool setAttributes(const QString &path, DWORD attributes)
{
    return SetFileAttributesW(native(path).c_str(), attributes) != 0;
}

// The file's identity on its volume, and its last write time; false when it cannot be opened.
bool fileFacts(const QString &path, quint64 &id, quint64 &written)
{
    HANDLE h = CreateFileW(native(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    id = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    written = (quint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    return ok;
}

quint64 fileIdentity(const QString &path)
{
    quint64 id = 0, written = 0;
    return fileFacts(path, id, written) ? id : 0;
}

// Holds a file open without sharing, as another program that has it in use would.
class FileInUse
{
public:
    explicit FileInUse(const QString &path)
        : m_h(CreateFileW(native(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr))
    {}
    ~FileInUse()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
    }
    bool held() const { return m_h != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_h;
};

#else

struct stat statOf(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

QString linkTarget(const QString &path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, int(n)));
}

bool makeLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

quint64 fileIdentity(const QString &path)
{
    return quint64(statOf(path).st_ino);
}

// Makes a folder refuse new entries. Mode bits do not stop root, so root gets the immutable flag.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &folder) : m_folder(QFile::encodeName(folder))
    {
        if (::geteuid() != 0) {
            m_chmod = ::chmod(m_folder.constData(), 0555) == 0;
        } else {
            const int fd = ::open(m_folder.constData(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            if (fd >= 0)
                ::close(fd);
        }
    }
    ~ReadOnlyFolder()
    {
        if (m_chmod)
            ::chmod(m_folder.constData(), 0755);
        if (m_immutable) {
            const int fd = ::open(m_folder.constData(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
    }
    // Proven by trying: a new file cannot be made in it.
    bool works() const
    {
        const QByteArray probe = m_folder + "/probe";
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(probe.constData());
        return false;
    }

private:
    QByteArray m_folder;
    bool m_chmod = false;
    bool m_immutable = false;
};

// A file size limit for this process; writes past it fail with EFBIG instead of killing it.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    struct rlimit m_old = {};
    void (*m_oldHandler)(int) = nullptr;
};

// A small tmpfs, where mounting is allowed (root); the real "no space left".
class SmallFileSystem
{
public:
    SmallFileSystem(const QString &at, int kib) : m_at(QFile::encodeName(at))
    {
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        m_mounted = ::mount("tmpfs", m_at.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_at.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_at;
    bool m_mounted = false;
};

#endif

// What the preloaded fsshim changes in this run of the suite (see CMakeLists.txt): the same tests
// then go through the paths a file system without the no-replace flag, hard links or unnamed
// files takes.
bool shimmed(const char *change)
{
    return qEnvironmentVariable("QV_FSSHIM").split(u',').contains(QLatin1String(change));
}

// A change of the shim for the length of a scope, where the shim is loaded.
#ifndef Q_OS_WIN
class ShimChange
{
public:
    explicit ShimChange(const QByteArray &change) : m_before(qgetenv("QV_FSSHIM"))
    {
        if (!change.isEmpty())
            qputenv("QV_FSSHIM", m_before + ',' + change);
    }
    ~ShimChange() { qputenv("QV_FSSHIM", m_before); }
    ShimChange(const ShimChange &) = delete;
    ShimChange &operator=(const ShimChange &) = delete;

private:
    QByteArray m_before;
};
#endif

#ifndef Q_OS_WIN
// Whether the fsshim is preloaded into this run of the suite.
bool shimLoaded()
{
    return ::dlsym(RTLD_DEFAULT, "qv_fsshim_present") != nullptr;
}
#endif

} // namespace

class TestFileOps : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    QString dir;
    QString path(const QString &name) const { return dir + u'/' + name; }

private slots:
    void initTestCase()
    {
#ifndef Q_OS_WIN
        // The changes asked for must really be in place, or this run would test nothing new.
        if (shimmed("norename2")) {
            QVERIFY(::renameat2(AT_FDCWD, "/nonexistent-a", AT_FDCWD, "/nonexistent-b", RENAME_NOREPLACE) !=
                    0);
            QCOMPARE(errno, EINVAL);
        }
        if (shimmed("notmpfile")) {
            QCOMPARE(::open("/tmp", O_TMPFILE | O_WRONLY, 0600), -1);
            QCOMPARE(errno, EOPNOTSUPP);
        }
        if (shimmed("nolink")) {
            QCOMPARE(::link("/nonexistent-a", "/nonexistent-b"), -1);
            QCOMPARE(errno, EPERM);
        }
#endif
    }
    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        dir = tmp->path();
    }
    void cleanup()
    {
        // The seams go back to normal whatever a test did.
        FileOpsTesting::setBeforePublish({});
        FileOpsTesting::setNameReserved({});
        FileOpsTesting::setDuringCopy({});
        FileOpsTesting::setBeforeStep({});
        FileOpsTesting::setThreadsRefused(false);
        tmp.reset();
    }

    void validFileNames_data();
    void validFileNames();

    void renameRenames();
    void takenNameIsNeverReplaced_data();
    void takenNameIsNeverReplaced();
    void renameToItsOwnName();
    void renameStaysInItsFolder_data();
    void renameStaysInItsFolder();
    void renameFailsWithoutSourceOrWrites();

    void copyCarriesContentModeAndTimes_data();
    void copyCarriesContentModeAndTimes();
    void copyRefusesNameTakenBeforePublish_data();
    void copyRefusesNameTakenBeforePublish();
    void copyReplaces_data();
    void copyReplaces();
    void copyNeverReplacesAFolder();
    void copyTemporaryIsHiddenAndComplete_data();
    void copyTemporaryIsHiddenAndComplete();
    void copyFailsForBadSourceOrFolder_data();
    void copyFailsForBadSourceOrFolder();
#ifdef Q_OS_WIN
    void copyOnFullDrive_data();
    void copyOnFullDrive();
    void copyNeverReplacesHiddenOrReadOnly_data();
    void copyNeverReplacesHiddenOrReadOnly();
    void copyOfFileInUse_data();
    void copyOfFileInUse();
#else
    void copyFailsWhereItCannotWrite_data();
    void copyFailsWhereItCannotWrite();
#endif
    void copyRefusesBadNames_data();
    void copyRefusesBadNames();

#ifndef Q_OS_WIN // the no-replace fallback, runs' batches and killed runs are the Linux code's
    void renameFallbackMovesWhatAnotherProgramPutThere();
    void renameFallbackKilledBetweenItsCalls();
    void refusedNoReplaceAskedOncePerRun_data();
    void refusedNoReplaceAskedOncePerRun();
    void runPublishesEveryCopyComplete();
    void runPublishesWaitingCopiesBeforeAFailure();
    void runCopiesFromAWaitingCopy();
    void runTakesEachSourceFromItsFolder();
    void runReportsANameTakenWhileWaiting();
    void runReportsATemporaryItCouldNotRemove();
    void runRefusesNamesOutsideItsFolder_data();
    void runRefusesNamesOutsideItsFolder();
    void copyTellsTheTrueCause_data();
    void copyTellsTheTrueCause();
    void runBatchFitsTheDescriptorsAtHand();
    void copyModeIsAsCpGivesIt_data();
    void copyModeIsAsCpGivesIt();
    void copyOfALink_data();
    void copyOfALink();
    void copyOfASourceThatChanges_data();
    void copyOfASourceThatChanges();
    void copyKeepsHoles();
    void runReportsFailedSyncs_data();
    void runReportsFailedSyncs();
    void runServesTheWindowDuringABigCopy();
    void runNamesCopiesWhileItCopies();
    void runEndedFromInsideAWait();
    void runGivesUpAStalledStep_data();
    void runGivesUpAStalledStep();
    void runWithoutThreadsOfItsOwn();
    void runListsEveryCopyWithoutItsName_data();
    void runListsEveryCopyWithoutItsName();
    void runWhoseFolderIsRemoved_data();
    void runWhoseFolderIsRemoved();
    void runKeepsTheBytesOfNames();
    void runEndsAsTheFolderSyncSays_data();
    void runEndsAsTheFolderSyncSays();
    void runEndedByItsScope();
    void runNamesItsWaitingCopiesWhenDescriptorsRunOut();
    void runRemovesOnlyItsOwnTemporaries_data();
    void runRemovesOnlyItsOwnTemporaries();
    void copyIntoAFolderThatRefusesEntries_data();
    void copyIntoAFolderThatRefusesEntries();
    void copyOfASourceBeingWritten_data();
    void copyOfASourceBeingWritten();
    void runIntoAFolderItCannotRead_data();
    void runIntoAFolderItCannotRead();
#endif
};

void TestFileOps::validFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << u"a.jpg"_s << true;
    QTest::newRow("hidden") << u".profile"_s << true;
    QTest::newRow("dots and more") << u"..a"_s << true;
    QTest::newRow("multibyte") << QString::fromUtf8("Ärger.jpg") << true;
    QTest::newRow("empty") << u""_s << false;
    QTest::newRow("dot") << u"."_s << false;
    QTest::newRow("dot dot") << u".."_s << false;
    QTest::newRow("separator") << u"sub/x"_s << false;
    QTest::newRow("parent") << u"../x"_s << false;
    QTest::newRow("nul") << u"x"_s + QChar(u'\0') + u"y"_s << false;
#ifdef Q_OS_WIN
    QTest::newRow("backslash") << u"sub\\x"_s << false;
    QTest::newRow("drive colon") << u"c:x"_s << false;
#else
    QTest::newRow("backslash is a character") << u"a\\b"_s << true;
    QTest::newRow("colon is a character") << u"a:b"_s << true;
#endif
}

void TestFileOps::validFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(isValidFileName(name), valid);
}

// Where the file system refuses the no-replace flag (the shimmed runs), the rename takes the new
// name first and then renames over it; the real call's refusal is what sends it there.
void TestFileOps::renameRenames()
{
    int reserved = 0;
    FileOpsTesting::setNameReserved([&](const QString &) { ++reserved; });
    const QByteArray content = randomBytes(5000);
    QVERIFY(writeFile(path(u"a.jpg"_s), content));
    const quint64 identity = fileIdentity(path(u"a.jpg"_s));
    QVERIFY(identity != 0);
    QVERIFY(RenameFile(path(u"a.jpg"_s), path(QString::fromUtf8("Trip Ä001.jpg"))));
    QCOMPARE(namesIn(dir), QStringList{QString::fromUtf8("Trip Ä001.jpg")});
    QCOMPARE(readFile(path(QString::fromUtf8("Trip Ä001.jpg"))), content);
    QCOMPARE(fileIdentity(path(QString::fromUtf8("Trip Ä001.jpg"))), identity); // moved, not copied
    QCOMPARE(reserved, shimmed("norename2") ? 1 : 0);
}

// A name already taken is never replaced, whatever holds it: neither by a rename nor by a copy that
// must not replace. Nothing else changes either: no temporary is left, no link's target created.
void TestFileOps::takenNameIsNeverReplaced_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("occupant");
#ifdef Q_OS_WIN
    const char *renameOccupants[] = {"file", "folder", "read-only file", "hidden file", "file, other case"};
    const char *copyOccupants[] = {"file", "folder", "file, other case"};
#else
    const char *renameOccupants[] = {"file", "dangling link", "link to file", "folder"};
    const char *copyOccupants[] = {"file", "folder", "dangling link"};
#endif
    for (const char *occupant : renameOccupants)
        QTest::addRow("rename, %s", occupant) << false << QString::fromLatin1(occupant);
    for (const char *occupant : copyOccupants)
        QTest::addRow("copy, %s", occupant) << true << QString::fromLatin1(occupant);
}

void TestFileOps::takenNameIsNeverReplaced()
{
    QFETCH(bool, copy);
    QFETCH(QString, occupant);
    QVERIFY(writeFile(path(u"a.jpg"_s), "source"));
    QVERIFY(writeFile(path(u"other"_s), "other"));
    const QString target = path(u"b.jpg"_s);
    if (occupant == u"folder"_s)
        QVERIFY(QDir(dir).mkdir(u"b.jpg"_s));
    else if (occupant == u"file, other case"_s)
        QVERIFY(writeFile(path(u"B.JPG"_s), "occupant")); // one name where case is not told apart
#ifndef Q_OS_WIN
    else if (occupant == u"dangling link"_s)
        QVERIFY(makeLink(path(u"nowhere"_s), target));
    else if (occupant == u"link to file"_s)
        QVERIFY(makeLink(path(u"other"_s), target));
#endif
    else
        QVERIFY(writeFile(target, "occupant"));
#ifdef Q_OS_WIN
    if (occupant == u"read-only file"_s)
        QVERIFY(setAttributes(target, FILE_ATTRIBUTE_READONLY));
    else if (occupant == u"hidden file"_s)
        QVERIFY(setAttributes(target, FILE_ATTRIBUTE_HIDDEN));
#endif
    const QStringList before = namesIn(dir);

    if (copy)
        QCOMPARE(CopyFileA(path(u"a.jpg"_s), target, true), 0);
    else
        QVERIFY(!RenameFile(path(u"a.jpg"_s), target));

    QCOMPARE(namesIn(dir), before);
    QCOMPARE(readFile(path(u"a.jpg"_s)), QByteArray("source"));
    QCOMPARE(readFile(path(u"other"_s)), QByteArray("other"));
    if (occupant == u"folder"_s) {
        QVERIFY(QFileInfo(target).isDir());
        QCOMPARE(namesIn(target), QStringList());
    }
#ifndef Q_OS_WIN
    else if (occupant == u"dangling link"_s)
        QCOMPARE(linkTarget(target), path(u"nowhere"_s));
    else if (occupant == u"link to file"_s)
        QCOMPARE(linkTarget(target), path(u"other"_s));
#endif
    else
        QCOMPARE(readFile(target), QByteArray("occupant"));
#ifdef Q_OS_WIN
    setAttributes(target, FILE_ATTRIBUTE_NORMAL); // so that the temporary folder can go
#endif
}

void TestFileOps::renameToItsOwnName()
{
    QVERIFY(writeFile(path(u"Trip001.jpg"_s), "same"));
#ifdef Q_OS_WIN
    quint64 idBefore = 0, idAfter = 0, writtenBefore = 0, writtenAfter = 0;
    QVERIFY(fileFacts(path(u"Trip001.jpg"_s), idBefore, writtenBefore));
    QVERIFY(RenameFile(path(u"Trip001.jpg"_s), path(u"Trip001.jpg"_s)));
    QVERIFY(fileFacts(path(u"Trip001.jpg"_s), idAfter, writtenAfter));
    QCOMPARE(idAfter, idBefore);
    QCOMPARE(writtenAfter, writtenBefore);
    QCOMPARE(namesIn(dir), QStringList{u"Trip001.jpg"_s});
#else
    const struct stat before = statOf(path(u"Trip001.jpg"_s));
    QVERIFY(RenameFile(path(u"Trip001.jpg"_s), path(u"Trip001.jpg"_s)));
    const struct stat after = statOf(path(u"Trip001.jpg"_s));
    QCOMPARE(namesIn(dir), QStringList{u"Trip001.jpg"_s});
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
#endif
    QCOMPARE(readFile(path(u"Trip001.jpg"_s)), QByteArray("same"));
    // A name that no file has is no success.
    QVERIFY(!RenameFile(path(u"missing.jpg"_s), path(u"missing.jpg"_s)));
    QCOMPARE(namesIn(dir), QStringList{u"Trip001.jpg"_s});
}

void TestFileOps::renameStaysInItsFolder_data()
{
    QTest::addColumn<QString>("newName"); // relative to the folder; "@other/" for the other folder
    QTest::newRow("into a subfolder") << u"sub/x.jpg"_s;
    QTest::newRow("into the parent") << u"../x.jpg"_s;
    QTest::newRow("dot") << u"."_s;
    QTest::newRow("dot dot") << u".."_s;
    QTest::newRow("empty name") << u""_s;
    QTest::newRow("nul cuts the name") << u"x.jpg"_s + QChar(u'\0') + u".txt"_s;
    QTest::newRow("other folder") << u"@other/x.jpg"_s;
#ifdef Q_OS_WIN
    QTest::newRow("into a subfolder, backslash") << u"sub\\x.jpg"_s;
    QTest::newRow("into the parent, backslash") << u"..\\x.jpg"_s;
    QTest::newRow("a drive colon in the name") << u"c:x.jpg"_s;
    QTest::newRow("a wildcard in the name") << u"x*.jpg"_s;
#endif
}

void TestFileOps::renameStaysInItsFolder()
{
    QFETCH(QString, newName);
    QVERIFY(QDir(dir).mkpath(u"folder/sub"_s));
    QVERIFY(QDir(dir).mkdir(u"other"_s));
    const QString folder = path(u"folder"_s);
    QVERIFY(writeFile(folder + u"/a.jpg"_s, "a"));
    const QString target = newName.startsWith(u'@') ? path(newName.mid(1)) : folder + u'/' + newName;

    QVERIFY(!RenameFile(folder + u"/a.jpg"_s, target));

    QCOMPARE(namesIn(folder), (QStringList{u"a.jpg"_s, u"sub"_s}));
    QCOMPARE(namesIn(folder + u"/sub"_s), QStringList());
    QCOMPARE(namesIn(dir), (QStringList{u"folder"_s, u"other"_s}));
    QCOMPARE(namesIn(path(u"other"_s)), QStringList());
}

void TestFileOps::renameFailsWithoutSourceOrWrites()
{
    QVERIFY(!RenameFile(path(u"gone.jpg"_s), path(u"new.jpg"_s)));
    QCOMPARE(namesIn(dir), QStringList());

    QVERIFY(writeFile(path(u"a.jpg"_s), "a"));
#ifdef Q_OS_WIN
    // A file another program holds open without sharing cannot be renamed.
    auto inUse = std::make_unique<FileInUse>(path(u"a.jpg"_s));
    QVERIFY(inUse->held());
    QVERIFY(!RenameFile(path(u"a.jpg"_s), path(u"b.jpg"_s)));
    inUse.reset();
#else
    ReadOnlyFolder readOnly(dir);
    if (!readOnly.works())
        QSKIP("this file system keeps the folder writable for this user");
    QVERIFY(!RenameFile(path(u"a.jpg"_s), path(u"b.jpg"_s)));
#endif
    QCOMPARE(namesIn(dir), QStringList{u"a.jpg"_s});
    QCOMPARE(readFile(path(u"a.jpg"_s)), QByteArray("a"));
}

void TestFileOps::copyCarriesContentModeAndTimes_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<int>("mode");
    QTest::newRow("empty") << qsizetype(0) << 0644;
    QTest::newRow("small, read-only") << qsizetype(100) << 0444;
    QTest::newRow("3 MiB and a bit, executable") << qsizetype(3 * 1024 * 1024 + 123) << 0751;
}

void TestFileOps::copyCarriesContentModeAndTimes()
{
    QFETCH(qsizetype, size);
    QFETCH(int, mode);
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    const QByteArray content = randomBytes(size);
    QVERIFY(writeFile(path(u"a.jpg"_s), content));
#ifdef Q_OS_WIN
    // Read-only is the mode's part that Windows keeps as an attribute; the archive bit goes along.
    const DWORD attributes = FILE_ATTRIBUTE_ARCHIVE | ((mode & 0222) ? 0 : FILE_ATTRIBUTE_READONLY);
    {
        HANDLE h = CreateFileW(native(path(u"a.jpg"_s)).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        QVERIFY(h != INVALID_HANDLE_VALUE);
        FILETIME written;
        written.dwHighDateTime = 0x01D00000; // some day in 2014, in 100 ns steps
        written.dwLowDateTime = 0x12345670;
        QVERIFY(SetFileTime(h, nullptr, nullptr, &written));
        CloseHandle(h);
    }
    QVERIFY(setAttributes(path(u"a.jpg"_s), attributes));
    quint64 sourceId = 0, sourceWritten = 0;
    QVERIFY(fileFacts(path(u"a.jpg"_s), sourceId, sourceWritten));

    QVERIFY(CopyFileA(path(u"a.jpg"_s), path(u"dest/Trip001.jpg"_s), true) != 0);

    QCOMPARE(namesIn(path(u"dest"_s)), QStringList{u"Trip001.jpg"_s});
    QCOMPARE(readFile(path(u"dest/Trip001.jpg"_s)), content);
    QCOMPARE(attributesOf(path(u"dest/Trip001.jpg"_s)), attributes);
    quint64 copyId = 0, copyWritten = 0;
    QVERIFY(fileFacts(path(u"dest/Trip001.jpg"_s), copyId, copyWritten));
    QCOMPARE(copyWritten, sourceWritten);
    QVERIFY(copyId != sourceId);
    QCOMPARE(readFile(path(u"a.jpg"_s)), content);
    QCOMPARE(namesIn(dir), (QStringList{u"a.jpg"_s, u"dest"_s}));
    setAttributes(path(u"a.jpg"_s), FILE_ATTRIBUTE_NORMAL);
    setAttributes(path(u"dest/Trip001.jpg"_s), FILE_ATTRIBUTE_NORMAL);
#else
    QCOMPARE(::chmod(QFile::encodeName(path(u"a.jpg"_s)).constData(), mode_t(mode)), 0);
    const struct timespec times[2] = {{1000000000, 111}, {1000000123, 456789}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path(u"a.jpg"_s)).constData(), times, 0), 0);

    QVERIFY(CopyFileA(path(u"a.jpg"_s), path(u"dest/Trip001.jpg"_s), true) != 0);

    QCOMPARE(namesIn(path(u"dest"_s)), QStringList{u"Trip001.jpg"_s});
    QCOMPARE(readFile(path(u"dest/Trip001.jpg"_s)), content);
    const struct stat st = statOf(path(u"dest/Trip001.jpg"_s));
    QVERIFY(S_ISREG(st.st_mode));
    QCOMPARE(readFile(path(u"a.jpg"_s)), content);
    QCOMPARE(namesIn(dir), (QStringList{u"a.jpg"_s, u"dest"_s}));
    if (shimmed("nomode"))
        return; // where the file system keeps no mode bits or times the copy still succeeds
    QCOMPARE(int(st.st_mode & 07777), mode);
    QCOMPARE(st.st_mtim.tv_sec, times[1].tv_sec);
    QCOMPARE(st.st_mtim.tv_nsec, times[1].tv_nsec);
#endif
}

// A file that appears at the name while the copy is being made is not replaced either: publishing
// itself refuses, not a check made before.
void TestFileOps::copyRefusesNameTakenBeforePublish_data()
{
    QTest::addColumn<bool>("danglingLink");
    QTest::newRow("file") << false;
#ifndef Q_OS_WIN
    QTest::newRow("dangling link") << true;
#endif
}

void TestFileOps::copyRefusesNameTakenBeforePublish()
{
    QFETCH(bool, danglingLink);
    QVERIFY(writeFile(path(u"a.jpg"_s), randomBytes(200000)));
    const QString target = path(u"b.jpg"_s);
    bool appeared = false;
#ifdef Q_OS_WIN
    Q_UNUSED(danglingLink);
    // A read-only source gives a read-only copy, which must still not be left behind.
    QVERIFY(setAttributes(path(u"a.jpg"_s), FILE_ATTRIBUTE_READONLY));
    FileOpsTesting::setBeforePublish([&](const QString &) { appeared = writeFile(target, "appeared"); });
#else
    // Once: where an unnamed copy cannot be linked, it is offered again through a named file.
    FileOpsTesting::setBeforePublish([&](const QString &) {
        if (!appeared)
            appeared = danglingLink ? makeLink(path(u"nowhere"_s), target) : writeFile(target, "appeared");
    });
#endif

    QCOMPARE(CopyFileA(path(u"a.jpg"_s), target, true), 0);

    QVERIFY(appeared);
    QCOMPARE(namesIn(dir), (QStringList{u"a.jpg"_s, u"b.jpg"_s}));
#ifdef Q_OS_WIN
    setAttributes(path(u"a.jpg"_s), FILE_ATTRIBUTE_NORMAL);
#else
    if (danglingLink)
        QCOMPARE(linkTarget(target), path(u"nowhere"_s));
    else
#endif
    QCOMPARE(readFile(target), QByteArray("appeared"));
}

void TestFileOps::copyReplaces_data()
{
    QTest::addColumn<QString>("occupant");
    QTest::newRow("larger file") << u"larger file"_s;
    QTest::newRow("smaller file") << u"smaller file"_s;
#ifndef Q_OS_WIN
    QTest::newRow("link to a file") << u"link to a file"_s;
    QTest::newRow("dangling link") << u"dangling link"_s;
#endif
    QTest::newRow("nothing") << u"nothing"_s;
    QTest::newRow("the source itself") << u"source"_s;
}

void TestFileOps::copyReplaces()
{
    QFETCH(QString, occupant);
    const QByteArray content = randomBytes(70000);
    QVERIFY(writeFile(path(u"a.jpg"_s), content));
    QVERIFY(writeFile(path(u"elsewhere"_s), "elsewhere"));
    const QString target = occupant == u"source"_s ? path(u"a.jpg"_s) : path(u"b.jpg"_s);
    if (occupant == u"larger file"_s)
        QVERIFY(writeFile(target, randomBytes(200000)));
    else if (occupant == u"smaller file"_s)
        QVERIFY(writeFile(target, "old"));
#ifndef Q_OS_WIN
    else if (occupant == u"link to a file"_s)
        QVERIFY(makeLink(path(u"elsewhere"_s), target));
    else if (occupant == u"dangling link"_s)
        QVERIFY(makeLink(path(u"nowhere"_s), target));
#endif

    QVERIFY(CopyFileA(path(u"a.jpg"_s), target, false) != 0);

#ifndef Q_OS_WIN
    QVERIFY(S_ISREG(statOf(target).st_mode)); // the link itself is replaced, never followed
#endif
    QCOMPARE(readFile(target), content);
    QCOMPARE(readFile(path(u"elsewhere"_s)), QByteArray("elsewhere"));
    QCOMPARE(readFile(path(u"a.jpg"_s)), content);
    QCOMPARE(namesIn(dir), occupant == u"source"_s ? (QStringList{u"a.jpg"_s, u"elsewhere"_s})
                                                   : (QStringList{u"a.jpg"_s, u"b.jpg"_s, u"elsewhere"_s}));
}

void TestFileOps::copyNeverReplacesAFolder()
{
    QVERIFY(writeFile(path(u"a.jpg"_s), "a"));
    QVERIFY(QDir(dir).mkpath(u"b.jpg/inner"_s));
    QCOMPARE(CopyFileA(path(u"a.jpg"_s), path(u"b.jpg"_s), false), 0);
    QCOMPARE(namesIn(dir), (QStringList{u"a.jpg"_s, u"b.jpg"_s}));
    QCOMPARE(namesIn(path(u"b.jpg"_s)), QStringList{u"inner"_s});
}

// What stands on disk just before the copy gets its name: its complete, durable content, and the
// destination name still free or still holding the old file. The copy has no name then, or, where
// the file system has no unnamed files, a hidden one in the destination folder.
void TestFileOps::copyTemporaryIsHiddenAndComplete_data()
{
    QTest::addColumn<bool>("failIfExists");
    QTest::newRow("new name") << true;
    QTest::newRow("replacing") << false;
}

void TestFileOps::copyTemporaryIsHiddenAndComplete()
{
    QFETCH(bool, failIfExists);
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    const QByteArray content = randomBytes(300000);
    QVERIFY(writeFile(path(u"a.jpg"_s), content));
#ifdef Q_OS_WIN
    QVERIFY(setAttributes(path(u"a.jpg"_s), FILE_ATTRIBUTE_READONLY));
    const int wantedMode = int(FILE_ATTRIBUTE_READONLY);
#else
    QCOMPARE(::chmod(QFile::encodeName(path(u"a.jpg"_s)).constData(), 0640), 0);
    const int wantedMode = 0640;
#endif
    const QString target = path(u"dest/Trip001.jpg"_s);
    if (!failIfExists)
        QVERIFY(writeFile(target, "old"));
    const QStringList before = namesIn(path(u"dest"_s));
    QString seen;
    QStringList namesSeen;
    QByteArray seenContent, targetContent;
    int seenMode = 0;
    FileOpsTesting::setBeforePublish([&](const QString &temporary) {
        seen = temporary;
        seenContent = readFile(temporary);
#ifdef Q_OS_WIN
        seenMode = int(attributesOf(temporary) & FILE_ATTRIBUTE_READONLY);
#else
        struct stat st = {};
        ::stat(QFile::encodeName(temporary).constData(), &st); // through the /proc link, if it is one
        seenMode = int(st.st_mode & 07777);
#endif
        targetContent = readFile(target);
        namesSeen = namesIn(path(u"dest"_s));
    });

    QVERIFY(CopyFileA(path(u"a.jpg"_s), target, failIfExists) != 0);

    QCOMPARE(seenContent, content);
    if (!shimmed("nomode"))
        QCOMPARE(seenMode, wantedMode);
    QCOMPARE(targetContent, failIfExists ? QByteArray() : QByteArray("old"));
#ifdef Q_OS_WIN
    const bool named = true; // Windows has no unnamed files
#else
    // Where unnamed copies cannot be linked, the last one offered is the named file.
    const bool named = shimmed("notmpfile") || shimmed("nolink");
#endif
    if (named) {
        QCOMPARE(QFileInfo(seen).absolutePath(), path(u"dest"_s));
        QVERIFY2(QFileInfo(seen).fileName().startsWith(u'.'), qPrintable(seen));
        QStringList expected = QStringList(before) << QFileInfo(seen).fileName();
        expected.sort();
        QCOMPARE(namesSeen, expected);
    } else {
        QCOMPARE(namesSeen, before); // no name at all until it is published
    }
    QCOMPARE(namesIn(path(u"dest"_s)), QStringList{u"Trip001.jpg"_s});
    QCOMPARE(readFile(target), content);
#ifdef Q_OS_WIN
    setAttributes(path(u"a.jpg"_s), FILE_ATTRIBUTE_NORMAL);
    setAttributes(target, FILE_ATTRIBUTE_NORMAL);
#endif
}

void TestFileOps::copyFailsForBadSourceOrFolder_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    // clang-format off
    QTest::newRow("source missing") << u"gone.jpg"_s << u"dest/x.jpg"_s;
    QTest::newRow("source is a folder") << u"dest"_s << u"dest/x.jpg"_s;
#ifndef Q_OS_WIN
    QTest::newRow("source is a dangling link") << u"dangling"_s << u"dest/x.jpg"_s;
#endif
    QTest::newRow("destination folder missing") << u"a.jpg"_s << u"missing/x.jpg"_s;
    QTest::newRow("destination folder is a file") << u"a.jpg"_s << u"a.jpg/x.jpg"_s;
    // clang-format on
}

void TestFileOps::copyFailsForBadSourceOrFolder()
{
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    QVERIFY(writeFile(path(u"a.jpg"_s), "a"));
#ifdef Q_OS_WIN
    const QStringList names{u"a.jpg"_s, u"dest"_s};
#else
    QVERIFY(makeLink(path(u"nowhere"_s), path(u"dangling"_s)));
    const QStringList names{u"a.jpg"_s, u"dangling"_s, u"dest"_s};
#endif
    for (bool failIfExists : {true, false})
        QCOMPARE(CopyFileA(path(source), path(destination), failIfExists), 0);
    QCOMPARE(namesIn(dir), names);
    QCOMPARE(namesIn(path(u"dest"_s)), QStringList());
}

#ifdef Q_OS_WIN

// The root of the drive labelled "QV Small" (scripts/windows.sh puts drive F: of its Wine prefix on
// a 256 KiB tmpfs), or empty.
QString smallDrive()
{
    wchar_t roots[26 * 4 + 1] = {0};
    GetLogicalDriveStringsW(DWORD(std::size(roots) - 1), roots);
    for (const wchar_t *root = roots; *root; root += wcslen(root) + 1) {
        wchar_t label[MAX_PATH + 1] = {0};
        if (GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0) &&
            QString::fromWCharArray(label) == u"QV Small"_s)
            return QString::fromWCharArray(root);
    }
    return QString();
}

void TestFileOps::copyOnFullDrive_data()
{
    QTest::addColumn<bool>("failIfExists");
    QTest::newRow("new name") << true;
    QTest::newRow("replacing") << false;
}

// A copy that does not fit: it fails, leaves nothing behind and, replacing, leaves the old file whole.
void TestFileOps::copyOnFullDrive()
{
    QFETCH(bool, failIfExists);
    const QString drive = smallDrive();
    if (drive.isEmpty())
        QSKIP("no small drive (scripts/windows.sh makes one where it may mount a tmpfs)");
    QTemporaryDir destTmp(drive + u"qv-full-XXXXXX"_s);
    QVERIFY(destTmp.isValid());
    const QString dest = destTmp.path();
    const QByteArray content = randomBytes(1024 * 1024);
    QVERIFY(writeFile(path(u"a.jpg"_s), content));
    const QByteArray old = randomBytes(64 * 1024);
    if (!failIfExists)
        QVERIFY(writeFile(dest + u"/x.jpg"_s, old));
    const QStringList before = namesIn(dest);

    QCOMPARE(CopyFileA(path(u"a.jpg"_s), dest + u"/x.jpg"_s, failIfExists), 0);

    QCOMPARE(namesIn(dest), before);
    if (!failIfExists)
        QCOMPARE(readFile(dest + u"/x.jpg"_s), old);
    QCOMPARE(readFile(path(u"a.jpg"_s)), content);
}

// As the system's copy does, a replacing copy leaves a hidden or read-only file alone.
void TestFileOps::copyNeverReplacesHiddenOrReadOnly_data()
{
    QTest::addColumn<int>("attributes");
    QTest::newRow("hidden") << int(FILE_ATTRIBUTE_HIDDEN);
    QTest::newRow("read-only") << int(FILE_ATTRIBUTE_READONLY);
    QTest::newRow("system and hidden") << int(FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
}

void TestFileOps::copyNeverReplacesHiddenOrReadOnly()
{
    QFETCH(int, attributes);
    QVERIFY(writeFile(path(u"a.jpg"_s), "new"));
    QVERIFY(writeFile(path(u"b.jpg"_s), "old"));
    QVERIFY(setAttributes(path(u"b.jpg"_s), DWORD(attributes)));
    QCOMPARE(CopyFileA(path(u"a.jpg"_s), path(u"b.jpg"_s), false), 0);
    // (Wine adds the archive bit.)
    QCOMPARE(attributesOf(path(u"b.jpg"_s)) & ~DWORD(FILE_ATTRIBUTE_ARCHIVE), DWORD(attributes));
    QVERIFY(setAttributes(path(u"b.jpg"_s), FILE_ATTRIBUTE_NORMAL));
    QCOMPARE(readFile(path(u"b.jpg"_s)), QByteArray("old"));
    QCOMPARE(namesIn(dir), (QStringList{u"a.jpg"_s, u"b.jpg"_s}));
}

// Another program holds the file open without sharing: the copy fails and leaves nothing behind;
// a replaced file that is in use stays whole.
void TestFileOps::copyOfFileInUse_data()
{
    QTest::addColumn<bool>("sourceInUse");
    QTest::newRow("source in use") << true;
    QTest::newRow("file to be replaced in use") << false;
}

void TestFileOps::copyOfFileInUse()
{
    QFETCH(bool, sourceInUse);
    const QByteArray content = randomBytes(100000);
    QVERIFY(writeFile(path(u"a.jpg"_s), content));
    QVERIFY(writeFile(path(u"b.jpg"_s), "old"));
    {
        FileInUse inUse(path(sourceInUse ? u"a.jpg"_s : u"b.jpg"_s));
        QVERIFY(inUse.held());
        QCOMPARE(CopyFileA(path(u"a.jpg"_s), path(sourceInUse ? u"c.jpg"_s : u"b.jpg"_s), false), 0);
        QCOMPARE(namesIn(dir), (QStringList{u"a.jpg"_s, u"b.jpg"_s}));
    }
    QCOMPARE(readFile(path(u"b.jpg"_s)), QByteArray("old"));
    QCOMPARE(readFile(path(u"a.jpg"_s)), content);
}

#else

// A copy that cannot be written where it goes (a folder that refuses new entries, a full disk)
// fails, leaves nothing behind and, replacing, leaves the old file whole.
void TestFileOps::copyFailsWhereItCannotWrite_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<bool>("failIfExists");
    for (const char *obstacle : {"read-only folder", "file size limit", "full tmpfs"}) {
        QTest::addRow("%s, new name", obstacle) << QString::fromLatin1(obstacle) << true;
        QTest::addRow("%s, replacing", obstacle) << QString::fromLatin1(obstacle) << false;
    }
}

void TestFileOps::copyFailsWhereItCannotWrite()
{
    QFETCH(QString, obstacle);
    QFETCH(bool, failIfExists);
    const QByteArray content = randomBytes(1024 * 1024);
    QVERIFY(writeFile(path(u"a.jpg"_s), content));
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    const QString dest = path(u"dest"_s);
    std::unique_ptr<SmallFileSystem> small;
    if (obstacle == u"full tmpfs"_s) {
        small = std::make_unique<SmallFileSystem>(dest, 256);
        if (!small->mounted())
            QSKIP("mounting a tmpfs is not allowed here; the file size limit rows cover a full disk");
    }
    const QByteArray old = randomBytes(64 * 1024);
    if (!failIfExists)
        QVERIFY(writeFile(dest + u"/x.jpg"_s, old));
    const QStringList before = namesIn(dest);
    std::unique_ptr<ReadOnlyFolder> readOnly;
    if (obstacle == u"read-only folder"_s) {
        readOnly = std::make_unique<ReadOnlyFolder>(dest);
        if (!readOnly->works())
            QSKIP("this file system keeps the folder writable for this user");
    }

    int result;
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (obstacle == u"file size limit"_s)
            limit = std::make_unique<FileSizeLimit>(256 * 1024);
        result = CopyFileA(path(u"a.jpg"_s), dest + u"/x.jpg"_s, failIfExists);
    }

    QCOMPARE(result, 0);
    QCOMPARE(namesIn(dest), before);
    if (!failIfExists)
        QCOMPARE(readFile(dest + u"/x.jpg"_s), old);
    QCOMPARE(readFile(path(u"a.jpg"_s)), content);
}

#endif

void TestFileOps::copyRefusesBadNames_data()
{
    QTest::addColumn<QString>("destination"); // relative to dest
    QTest::newRow("final separator") << u"sub/"_s;
    QTest::newRow("dot") << u"sub/."_s;
    QTest::newRow("dot dot") << u"sub/.."_s;
    QTest::newRow("nul cuts the name") << u"sub/x.jpg"_s + QChar(u'\0') + u"y"_s;
#ifdef Q_OS_WIN
    QTest::newRow("final backslash") << u"sub\\"_s;
    QTest::newRow("dot dot, backslash") << u"sub\\.."_s;
    QTest::newRow("a wildcard in the name") << u"sub/x*.jpg"_s;
    QTest::newRow("a drive colon in the name") << u"sub/c:x.jpg"_s;
#endif
}

void TestFileOps::copyRefusesBadNames()
{
    QFETCH(QString, destination);
    QVERIFY(QDir(dir).mkpath(u"dest/sub"_s));
    QVERIFY(writeFile(path(u"a.jpg"_s), "a"));
    for (bool failIfExists : {true, false})
        QCOMPARE(CopyFileA(path(u"a.jpg"_s), path(u"dest/"_s) + destination, failIfExists), 0);
    QCOMPARE(namesIn(path(u"dest"_s)), QStringList{u"sub"_s});
    QCOMPARE(namesIn(path(u"dest/sub"_s)), QStringList());
    QCOMPARE(namesIn(dir), (QStringList{u"a.jpg"_s, u"dest"_s}));
}

#ifndef Q_OS_WIN

// The old link-then-unlink fallback removed whatever stood at the old name by then. Now another
// program's file put there between the two calls is moved under the new name, never removed.
void TestFileOps::renameFallbackMovesWhatAnotherProgramPutThere()
{
    if (!shimmed("norename2"))
        QSKIP("only where the file system refuses the no-replace flag: see tst_fileops_norename2");
    QVERIFY(writeFile(path(u"a.jpg"_s), "listed"));
    QVERIFY(writeFile(path(u"incoming"_s), "another program's"));
    bool replaced = false;
    FileOpsTesting::setNameReserved([&](const QString &) {
        replaced = ::rename(QFile::encodeName(path(u"incoming"_s)).constData(),
                            QFile::encodeName(path(u"a.jpg"_s)).constData()) == 0;
    });

    QVERIFY(RenameFile(path(u"a.jpg"_s), path(u"b.jpg"_s)));

    QVERIFY(replaced);
    QCOMPARE(namesIn(dir), QStringList{u"b.jpg"_s});
    QCOMPARE(readFile(path(u"b.jpg"_s)), QByteArray("another program's"));
}

// A kill between the two calls leaves the file whole under its old name and one empty file under
// the new one, nothing more.
void TestFileOps::renameFallbackKilledBetweenItsCalls()
{
    if (!shimmed("norename2"))
        QSKIP("only where the file system refuses the no-replace flag: see tst_fileops_norename2");
    const QByteArray content = randomBytes(10000);
    QVERIFY(writeFile(path(u"a.jpg"_s), content));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        FileOpsTesting::setNameReserved([](const QString &) { ::raise(SIGKILL); });
        RenameFile(path(u"a.jpg"_s), path(u"b.jpg"_s));
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    QCOMPARE(namesIn(dir), (QStringList{u"a.jpg"_s, u"b.jpg"_s}));
    QCOMPARE(readFile(path(u"a.jpg"_s)), content);
    QVERIFY(S_ISREG(statOf(path(u"b.jpg"_s)).st_mode));
    QCOMPARE(statOf(path(u"b.jpg"_s)).st_size, off_t(0));
}

// A file system that refuses the no-replace rename is asked once per run, not once per file; the
// fallback that follows still never replaces a taken name, later in the same run too. A new run
// asks again (another folder may be on another file system).
void TestFileOps::refusedNoReplaceAskedOncePerRun_data()
{
    QTest::addColumn<bool>("copies"); // copies through named files, else renames
    QTest::addColumn<bool>("breather");
    QTest::newRow("renames") << false << false;
    QTest::newRow("renames on the run's thread") << false << true;
    QTest::newRow("copies through named files") << true << false;
    QTest::newRow("copies through named files on the run's thread") << true << true;
}

void TestFileOps::refusedNoReplaceAskedOncePerRun()
{
    QFETCH(bool, copies);
    QFETCH(bool, breather);
    if (!shimLoaded())
        QSKIP("needs the fsshim: see the suite's runs under it");
    const auto refused =
        reinterpret_cast<unsigned long (*)()>(::dlsym(RTLD_DEFAULT, "qv_fsshim_refused_renames"));
    QVERIFY(refused);
    const QString dest = copies ? path(u"dest"_s) : dir;
    if (copies)
        QVERIFY(QDir(dir).mkdir(u"dest"_s));
    const ShimChange change(copies ? "norename2,notmpfile" : "norename2");
    constexpr int files = 5;
    for (int i = 0; i < files; ++i)
        QVERIFY(writeFile(path(u"f%1.jpg"_s.arg(i)), QByteArray::number(i)));
    QVERIFY(writeFile(dest + u"/taken.jpg"_s, "the user's"));
    for (int round = 0; round < 2; ++round) {
        const unsigned long before = refused();
        FolderRun run(dest);
        if (breather)
            run.setBreather([] {});
        for (int i = 0; i < files; ++i) {
            const QString from = u"f%1.jpg"_s.arg(i);
            const QString to = u"r%1-%2.jpg"_s.arg(round).arg(i);
            QVERIFY(copies ? run.copy(path(from), to, true) : run.rename(from, to));
            if (!copies)
                QVERIFY(run.rename(to, from)); // back, for the next round
        }
        QVERIFY(!(copies ? run.copy(path(u"f0.jpg"_s), u"taken.jpg"_s, true)
                         : run.rename(u"f0.jpg"_s, u"taken.jpg"_s)));
        QVERIFY(run.nameTaken());
        QVERIFY(run.finish());
        QCOMPARE(refused() - before, 1ul);
        QCOMPARE(readFile(dest + u"/taken.jpg"_s), QByteArray("the user's"));
        QCOMPARE(readFile(path(u"f0.jpg"_s)), QByteArray("0"));
    }
    if (copies)
        QCOMPARE(namesIn(dest).size(), 2 * files + 1);
}

// Inside a run the copies may wait for their batch's sync; each one gets its name complete, and
// the run's end leaves every one under its name and nothing else.
void TestFileOps::runPublishesEveryCopyComplete()
{
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    QMap<QString, QByteArray> expected;
    for (int i = 0; i < 300; ++i) {
        const QByteArray content = randomBytes(1000 + 37 * i);
        QVERIFY(writeFile(path(u"f%1"_s.arg(i)), content));
        expected.insert(u"C%1.dat"_s.arg(i, 3, 10, QChar(u'0')), content);
    }
    // Offered from the syncing thread (unnamed) and from the run's (named files).
    std::atomic<int> incomplete{0}, unnamed{0}, named{0};
    FileOpsTesting::setBeforePublish([&](const QString &temporary) {
        ++(temporary.startsWith(u"/proc/self/fd/"_s) ? unnamed : named);
        if (!expected.values().contains(readFile(temporary)))
            ++incomplete;
    });
    {
        FolderRun run(path(u"dest"_s));
        for (int i = 0; i < 300; ++i)
            QVERIFY(run.copy(path(u"f%1"_s.arg(i)), u"C%1.dat"_s.arg(i, 3, 10, QChar(u'0')), true));
        QVERIFY(run.finish());
    }
    // Where unnamed copies cannot be linked, each is named through a named file, the first ones
    // after they were offered unnamed; elsewhere each is named once, as it was made.
    if (shimmed("nolink") || shimmed("notmpfile")) {
        QCOMPARE(named.load(), 300);
        QVERIFY(unnamed.load() <= (shimmed("notmpfile") ? 0 : 300));
    } else {
        QCOMPARE(unnamed.load(), 300);
        QCOMPARE(named.load(), 0);
    }
    QCOMPARE(incomplete.load(), 0);
    QCOMPARE(namesIn(path(u"dest"_s)), QStringList(expected.keys()));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(readFile(path(u"dest/"_s) + it.key()), it.value());
}

// A failing copy gives the waiting ones their names first: the run's question finds them there.
void TestFileOps::runPublishesWaitingCopiesBeforeAFailure()
{
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    QVERIFY(writeFile(path(u"a"_s), "a"));
    QVERIFY(writeFile(path(u"b"_s), "b"));
    FolderRun run(path(u"dest"_s));
    QVERIFY(run.copy(path(u"a"_s), u"C1"_s, true));
    QVERIFY(run.copy(path(u"b"_s), u"C2"_s, true));
    QVERIFY(!run.copy(path(u"missing"_s), u"C3"_s, true));
    QCOMPARE(namesIn(path(u"dest"_s)), (QStringList{u"C1"_s, u"C2"_s}));
    QCOMPARE(readFile(path(u"dest/C2"_s)), QByteArray("b"));
    QVERIFY(run.finish());
}

// A copy of a copy this run made, as where the copies go beside their sources: the one waiting
// gets its name first.
void TestFileOps::runCopiesFromAWaitingCopy()
{
    QVERIFY(writeFile(path(u"a"_s), "a"));
    QVERIFY(writeFile(path(u"b"_s), "b"));
    FolderRun run(dir);
    QVERIFY(run.copy(path(u"a"_s), u"C1"_s, true));
    QVERIFY(run.copy(path(u"b"_s), u"C2"_s, true));
    QVERIFY(run.copy(path(u"C2"_s), u"C3"_s, true));
    QVERIFY(run.finish());
    QCOMPARE(namesIn(dir), (QStringList{u"C1"_s, u"C2"_s, u"C3"_s, u"a"_s, u"b"_s}));
    QCOMPARE(readFile(path(u"C3"_s)), QByteArray("b"));
}

// Sources of the same name in two folders, in turn, in one run: each copy is of its own folder's.
void TestFileOps::runTakesEachSourceFromItsFolder()
{
    QVERIFY(QDir(dir).mkdir(u"one"_s) && QDir(dir).mkdir(u"two"_s) && QDir(dir).mkdir(u"dest"_s));
    QVERIFY(writeFile(path(u"one/a"_s), "one") && writeFile(path(u"two/a"_s), "two"));
    FolderRun run(path(u"dest"_s));
    for (int i = 0; i < 4; ++i)
        QVERIFY(run.copy(path(i % 2 ? u"two/a"_s : u"one/a"_s), u"C%1"_s.arg(i), true));
    QVERIFY(run.finish());
    for (int i = 0; i < 4; ++i)
        QCOMPARE(readFile(path(u"dest/C%1"_s.arg(i))), QByteArray(i % 2 ? "two" : "one"));
}

// Another program takes the name of a copy that waits for its batch: that file stays, the copy is
// dropped without a trace, and the run's end says so.
void TestFileOps::runReportsANameTakenWhileWaiting()
{
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    QVERIFY(writeFile(path(u"a"_s), "a"));
    QVERIFY(writeFile(path(u"b"_s), "b"));
    FolderRun run(path(u"dest"_s));
    QVERIFY(run.copy(path(u"a"_s), u"C1"_s, true));
    QVERIFY(run.copy(path(u"b"_s), u"C2"_s, true));
    if (QFileInfo::exists(path(u"dest/C2"_s)))
        QSKIP("copies wait for their batch only where the file system has unnamed files");
    QVERIFY(writeFile(path(u"dest/C2"_s), "another program's"));
    QVERIFY(!run.finish());
    QCOMPARE(namesIn(path(u"dest"_s)), (QStringList{u"C1"_s, u"C2"_s}));
    QCOMPARE(readFile(path(u"dest/C2"_s)), QByteArray("another program's"));
}

// A temporary file of ours that cannot be removed after a failed publish (its folder became
// read-only meanwhile) is reported by the run's end; an unnamed one leaves nothing to remove.
void TestFileOps::runReportsATemporaryItCouldNotRemove()
{
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    QVERIFY(writeFile(path(u"a.jpg"_s), "new"));
    const QString dest = path(u"dest"_s);
    std::unique_ptr<ReadOnlyFolder> readOnly;
    FileOpsTesting::setBeforePublish([&](const QString &) {
        QVERIFY(writeFile(dest + u"/x.jpg"_s, "appeared")); // publishing will fail
        readOnly = std::make_unique<ReadOnlyFolder>(dest);  // and so will the clean-up
    });
    bool finished = true;
    QStringList left;
    {
        FolderRun run(dest);
        // A copy through a named file is published at once; an unnamed one waits for the run's end.
        const bool copied = run.copy(path(u"a.jpg"_s), u"x.jpg"_s, true);
        if (shimmed("notmpfile")) {
            QVERIFY(!copied);
            QVERIFY(run.nameTaken());
        } else {
            QVERIFY(copied);
        }
        finished = run.finish();
        QVERIFY(readOnly);
        if (!readOnly->works())
            QSKIP("this file system keeps the folder writable for this user");
        left = namesIn(dest);
    }
    readOnly.reset();
    QVERIFY(!finished);
    if (shimmed("notmpfile"))
        QCOMPARE(left.size(), 2);
    else
        QCOMPARE(left, QStringList{u"x.jpg"_s});
    QCOMPARE(readFile(dest + u"/x.jpg"_s), QByteArray("appeared"));
}

// The run itself keeps every new name in its folder, for renames and copies alike: a name that
// would lead elsewhere is refused as no valid file name, never taken for a taken one.
void TestFileOps::runRefusesNamesOutsideItsFolder_data()
{
    QTest::addColumn<QString>("newName");
    QTest::newRow("into a subfolder") << u"sub/x.jpg"_s;
    QTest::newRow("into the parent") << u"../x.jpg"_s;
    QTest::newRow("absolute") << u"/tmp/x.jpg"_s;
    QTest::newRow("dot dot") << u".."_s;
    QTest::newRow("empty") << u""_s;
}

void TestFileOps::runRefusesNamesOutsideItsFolder()
{
    QFETCH(QString, newName);
    QVERIFY(QDir(dir).mkpath(u"dest/sub"_s));
    QVERIFY(writeFile(path(u"dest/a.jpg"_s), "a"));
    FolderRun run(path(u"dest"_s));
    for (bool failIfExists : {true, false}) {
        QVERIFY(!run.copy(path(u"dest/a.jpg"_s), newName, failIfExists));
        QVERIFY(!run.nameTaken());
        QCOMPARE(run.errorString(), u"Not a valid file name"_s);
    }
    QVERIFY(!run.rename(u"a.jpg"_s, newName));
    QVERIFY(!run.nameTaken());
    QVERIFY(run.finish());
    QCOMPARE(namesIn(path(u"dest"_s)), (QStringList{u"a.jpg"_s, u"sub"_s}));
    QCOMPARE(namesIn(path(u"dest/sub"_s)), QStringList());
    QCOMPARE(namesIn(dir), QStringList{u"dest"_s});
}

// Only a name that is there makes a copy fail as a taken name. Every other failure says what the
// system said, at once (not later, from a batch), and leaves nothing. Each row comes after a
// first copy of the run has been published, so that the copies would wait for their batch.
void TestFileOps::copyTellsTheTrueCause_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<int>("error"); // 0: the name is taken
    QTest::newRow("name taken") << u"name taken"_s << 0;
    QTest::newRow("source gone") << u"source gone"_s << ENOENT;
    QTest::newRow("258-byte name") << u"258-byte name"_s << ENAMETOOLONG;
    QTest::newRow("file size limit") << u"file size limit"_s << EFBIG;
    QTest::newRow("full tmpfs") << u"full tmpfs"_s << ENOSPC;
    QTest::newRow("no descriptors") << u"no descriptors"_s << EMFILE;
    QTest::newRow("source is a pipe") << u"pipe"_s << -1;
}

void TestFileOps::copyTellsTheTrueCause()
{
    QFETCH(QString, obstacle);
    QFETCH(int, error);
    const QString dest = path(u"dest"_s);
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    std::unique_ptr<SmallFileSystem> small;
    if (obstacle == u"full tmpfs"_s) {
        small = std::make_unique<SmallFileSystem>(dest, 256);
        if (!small->mounted())
            QSKIP("mounting a tmpfs is not allowed here");
    }
    QVERIFY(writeFile(path(u"first"_s), "first"));
    QVERIFY(writeFile(path(u"a.jpg"_s), randomBytes(1024 * 1024)));
    QString newName = u"x.jpg"_s;
    QString source = path(u"a.jpg"_s);
    if (obstacle == u"name taken"_s)
        QVERIFY(writeFile(dest + u"/x.jpg"_s, "taken"));
    else if (obstacle == u"source gone"_s)
        source = path(u"gone.jpg"_s);
    else if (obstacle == u"258-byte name"_s)
        newName = QString(254, u'n') + u".jpg"_s;
    else if (obstacle == u"pipe"_s)
        QCOMPARE(::mkfifo(QFile::encodeName(source = path(u"pipe.jpg"_s)).constData(), 0600), 0);
    const QStringList before = namesIn(dest);

    FolderRun run(dest);
    QVERIFY(run.copy(path(u"first"_s), u"first"_s, true));
    bool copied = false;
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (obstacle == u"file size limit"_s)
            limit = std::make_unique<FileSizeLimit>(256 * 1024);
        struct rlimit files = {};
        ::getrlimit(RLIMIT_NOFILE, &files);
        if (obstacle == u"no descriptors"_s) {
            struct rlimit none = files;
            none.rlim_cur = 3; // fewer than are open already
            QCOMPARE(::setrlimit(RLIMIT_NOFILE, &none), 0);
        }
        copied = run.copy(source, newName, true);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    QVERIFY(!copied);
    QCOMPARE(run.nameTaken(), error == 0);
    if (error > 0)
        QCOMPARE(run.errorString(), QString::fromLocal8Bit(std::strerror(error)));
    else if (error < 0)
        QCOMPARE(run.errorString(), u"Not a regular file"_s);
    if (obstacle == u"no descriptors"_s && shimmed("nolink") && !shimmed("notmpfile")) {
        // The first copy waits unnamed; with no hard links its name needs a named file, and there
        // is no descriptor for one. It is lost, and the run says so; nothing else is touched.
        QVERIFY(!run.finish());
        QCOMPARE(namesIn(dest), before);
        return;
    }
    QVERIFY(run.finish());
    QStringList expected = QStringList(before) << u"first"_s;
    expected.sort();
    QCOMPARE(namesIn(dest), expected);
}

// The copies waiting for their batch hold descriptors: a run sizes its batch to those at hand, so
// a low limit makes more, smaller batches, never a failed copy.
void TestFileOps::runBatchFitsTheDescriptorsAtHand()
{
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    for (int i = 0; i < 60; ++i)
        QVERIFY(writeFile(path(u"f%1"_s.arg(i)), QByteArray::number(i)));
    struct rlimit files = {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &files), 0);
    qsizetype open = QDir(u"/proc/self/fd"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
    struct rlimit few = files;
    few.rlim_cur = rlim_t(open + 30);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &few), 0);
    QStringList failed;
    bool finished = false;
    {
        FolderRun run(path(u"dest"_s));
        for (int i = 0; i < 60; ++i)
            if (!run.copy(path(u"f%1"_s.arg(i)), u"C%1"_s.arg(i, 2, 10, QChar(u'0')), true))
                failed.append(run.errorString());
        finished = run.finish();
    }
    ::setrlimit(RLIMIT_NOFILE, &files);
    QCOMPARE(failed, QStringList());
    QVERIFY(finished);
    QCOMPARE(namesIn(path(u"dest"_s)).size(), 60);
    QCOMPARE(readFile(path(u"dest/C59"_s)), QByteArray("59"));
}

// The copy's permission bits are those cp gives a new file: the source's, less the umask, never
// setuid, setgid or sticky.
void TestFileOps::copyModeIsAsCpGivesIt_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("namedFile"); // through a named file (the shim refuses unnamed ones)
    const struct {
        const char *name;
        int mode, mask;
    } rows[] = {{"setuid", 04755, 022},          {"setgid", 02755, 022}, {"sticky", 01777, 022},
                {"writable for all", 0666, 022}, {"private", 0600, 022}, {"strict umask", 0777, 077},
                {"no umask", 0664, 0},           {"all bits", 07777, 0}};
    for (const auto &row : rows)
        for (bool namedFile : {false, true})
            QTest::addRow("%s%s", row.name, namedFile ? ", through a named file" : "")
                << row.mode << row.mask << namedFile;
}

void TestFileOps::copyModeIsAsCpGivesIt()
{
    QFETCH(int, mode);
    QFETCH(int, mask);
    QFETCH(bool, namedFile);
    if (namedFile && !shimLoaded())
        QSKIP("needs the fsshim: see the suite's runs under it");
    QVERIFY(writeFile(path(u"a.jpg"_s), "a"));
    QCOMPARE(::chmod(QFile::encodeName(path(u"a.jpg"_s)).constData(), mode_t(mode)), 0);
    const mode_t old = ::umask(mode_t(mask));
    bool copied = false;
    {
        const ShimChange change(namedFile ? "notmpfile" : "");
        copied = CopyFileA(path(u"a.jpg"_s), path(u"copy.jpg"_s), true) != 0;
    }
    const int cp = QProcess::execute(u"cp"_s, {path(u"a.jpg"_s), path(u"cp.jpg"_s)});
    ::umask(old);
    QVERIFY(copied);
    QCOMPARE(cp, 0);
    if (shimmed("nomode"))
        return;
    const int expected = int(statOf(path(u"cp.jpg"_s)).st_mode & 07777);
    QCOMPARE(expected, mode & 0777 & ~mask); // what cp does, as the table says
    QCOMPARE(int(statOf(path(u"copy.jpg"_s)).st_mode & 07777), expected);
}

// A listed link is followed only where nobody else could have planted it: in a folder that others
// may write to (all users, or a group), only a link of this user or of the folder's owner, and
// only to its target, no further link. What is refused fails as that, and nothing is copied.
void TestFileOps::copyOfALink_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("linkByOther");   // the link belongs to another user
    QTest::addColumn<bool>("folderOfOther"); // the folder belongs to that other user
    QTest::addColumn<bool>("chain");         // the link points at another link
    QTest::addColumn<bool>("followed");
    // clang-format off
    QTest::newRow("another user's, world-writable folder") << 0777 << true << false << false << false;
    QTest::newRow("another user's, sticky folder") << 01777 << true << false << false << false;
    QTest::newRow("another user's, private folder") << 0755 << true << false << false << true;
    QTest::newRow("own, world-writable folder") << 0777 << false << false << false << true;
    QTest::newRow("folder owner's, world-writable folder") << 0777 << true << true << false << true;
    QTest::newRow("own, to another link") << 0755 << false << false << true << false;
    QTest::newRow("another user's, group-writable folder") << 0770 << true << false << false << false;
    QTest::newRow("another user's, shared group folder") << 02770 << true << false << false << false;
    QTest::newRow("own, shared group folder") << 02770 << false << false << false << true;
    QTest::newRow("folder owner's, group-writable folder") << 0775 << true << true << false << true;
    QTest::newRow("own, sticky folder") << 01777 << false << false << false << true;
    // clang-format on
}

void TestFileOps::copyOfALink()
{
    QFETCH(int, folderMode);
    QFETCH(bool, linkByOther);
    QFETCH(bool, folderOfOther);
    QFETCH(bool, chain);
    QFETCH(bool, followed);
    if (linkByOther && ::geteuid() != 0)
        QSKIP("only root can give a link to another user");
    const uid_t other = 65534;
    QVERIFY(QDir(dir).mkpath(u"private"_s));
    QVERIFY(QDir(dir).mkpath(u"shared"_s));
    QVERIFY(QDir(dir).mkpath(u"dest"_s));
    QCOMPARE(::chmod(QFile::encodeName(path(u"private"_s)).constData(), 0700), 0);
    QVERIFY(writeFile(path(u"private/secret"_s), "secret"));
    const QByteArray shared = QFile::encodeName(path(u"shared"_s));
    QCOMPARE(::chmod(shared.constData(), mode_t(folderMode)), 0);
    if (folderOfOther)
        QCOMPARE(::chown(shared.constData(), other, other), 0);
    const QString link = path(u"shared/photo.jpg"_s);
    if (chain) {
        QVERIFY(makeLink(path(u"private/secret"_s), path(u"shared/hop"_s)));
        QVERIFY(makeLink(path(u"shared/hop"_s), link));
    } else {
        QVERIFY(makeLink(path(u"private/secret"_s), link));
    }
    if (linkByOther)
        QCOMPARE(::lchown(QFile::encodeName(link).constData(), other, other), 0);

    FolderRun run(path(u"dest"_s));
    const bool copied = run.copy(link, u"Trip001.jpg"_s, true);
    QVERIFY(run.finish());

    QCOMPARE(copied, followed);
    QVERIFY(!run.nameTaken());
    QCOMPARE(namesIn(path(u"dest"_s)), followed ? QStringList{u"Trip001.jpg"_s} : QStringList());
    if (followed)
        QCOMPARE(readFile(path(u"dest/Trip001.jpg"_s)), QByteArray("secret"));
}

// A source that changes while it is copied fails the step, and nothing is published: cut short,
// grown, or written over at the same size. Where the run holds a read lease on the source, the
// writer's open breaks it (a non-blocking open, which the lease turns away while the break goes on)
// and the copy stops there; where no lease can be had (the shim refuses them), the checks of size
// and times after the copy find the change: the change time alone where the modification time is
// put back, and the size alone where the times stand still.
void TestFileOps::copyOfASourceThatChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("shim"); // what the shim changes besides; empty: a lease is held
    QTest::addColumn<bool>("failIfExists");
    const struct {
        const char *change;
        const char *shim;
    } rows[] = {{"rewritten", ""},
                {"grown", ""},
                {"truncated", "nolease"},
                {"grown", "nolease"},
                {"rewritten", "nolease"},
                {"rewritten, times put back", "nolease"},
                {"grown", "nolease,stilltimes"}};
    for (const auto &row : rows)
        for (bool failIfExists : {true, false})
            QTest::addRow("%s%s%s, %s", row.change, *row.shim ? ", " : "", row.shim,
                          failIfExists ? "new name" : "replacing")
                << QString::fromLatin1(row.change) << QByteArray(row.shim) << failIfExists;
}

void TestFileOps::copyOfASourceThatChanges()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, shim);
    QFETCH(bool, failIfExists);
    if (!shim.isEmpty() && !shimLoaded())
        QSKIP("needs the fsshim: see the suite's runs under it");
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    const QString source = path(u"a.jpg"_s);
    const QByteArray content = randomBytes(3 * 1024 * 1024);
    QVERIFY(writeFile(source, content));
    const QByteArray sourceName = QFile::encodeName(source);
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, sourceName.constData(), old, 0), 0);
    if (!failIfExists)
        QVERIFY(writeFile(path(u"dest/x.jpg"_s), "old"));
    bool changed = false, leaseBroken = false;
    FileOpsTesting::setDuringCopy([&](qint64) {
        if (changed || leaseBroken)
            return;
        // A writer that does not wait: turned away while a lease is being broken.
        const int fd = ::open(sourceName.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            leaseBroken = errno == EWOULDBLOCK;
            return;
        }
        if (change == u"truncated"_s)
            changed = ::ftruncate(fd, 1024) == 0;
        else if (change == u"grown"_s)
            changed = ::pwrite(fd, "more", 4, off_t(content.size())) == 4;
        else
            changed = ::pwrite(fd, content.constData() + 4096, 4096, 0) == 4096;
        ::close(fd);
        if (change.endsWith(u"times put back"_s))
            changed = changed && ::utimensat(AT_FDCWD, sourceName.constData(), old, 0) == 0;
    });
    const QByteArray before = qgetenv("QV_FSSHIM");
    if (!shim.isEmpty())
        qputenv("QV_FSSHIM", before + ',' + shim);
    FolderRun run(path(u"dest"_s));
    const bool copied = run.copy(source, u"x.jpg"_s, failIfExists);
    qputenv("QV_FSSHIM", before);
    FileOpsTesting::setDuringCopy({});
    QVERIFY(run.finish());

    if (shim.isEmpty())
        QVERIFY2(leaseBroken, "the run held no lease on the source");
    else
        QVERIFY(changed);
    QVERIFY(!copied);
    QVERIFY(!run.nameTaken());
    QCOMPARE(run.errorString(), u"The file changed while it was being copied"_s);
    QCOMPARE(namesIn(path(u"dest"_s)), failIfExists ? QStringList() : QStringList{u"x.jpg"_s});
    if (!failIfExists)
        QCOMPARE(readFile(path(u"dest/x.jpg"_s)), QByteArray("old"));
    // The lease is gone with the copy: a writer goes on at once.
    const int writer = ::open(sourceName.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    QVERIFY2(writer >= 0, std::strerror(errno));
    ::close(writer);
}

// Holes stay holes: a file of 64 MiB with two MiB of data takes about two MiB as a copy.
void TestFileOps::copyKeepsHoles()
{
    const QString source = path(u"sparse.img"_s);
    const QByteArray block = randomBytes(1 << 20);
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(block), qint64(block.size()));
        QVERIFY(f.seek(qint64(40) << 20));
        QCOMPARE(f.write(block), qint64(block.size()));
        QVERIFY(f.resize(qint64(64) << 20)); // a hole at the end too
    }
    const struct stat st = statOf(source);
    if (st.st_blocks * 512 > (qint64(8) << 20))
        QSKIP("this file system keeps no holes");

    QVERIFY(CopyFileA(source, path(u"copy.img"_s), true) != 0);

    const struct stat copy = statOf(path(u"copy.img"_s));
    QCOMPARE(copy.st_size, st.st_size);
    QVERIFY2(copy.st_blocks * 512 <= (qint64(4) << 20), qPrintable(QString::number(copy.st_blocks)));
    QCOMPARE(readFile(path(u"copy.img"_s)), readFile(source));
}

// The threads of this process that a run started (they are named "qv-" and what they do).
int threadsOfRuns()
{
    int n = 0;
    for (const QString &task : QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        n += readFile(u"/proc/self/task/%1/comm"_s.arg(task)).startsWith("qv-");
    return n;
}

// A sync that fails is never lost: a copy whose data could not be synced gets no name, and the
// run says so, at its end where the copy waited for its batch, at once where it was synced alone.
// The file system's sync failing alone costs nothing: each file's own sync then decides. Both with
// and without a window to serve, where the syncs and big copies go to threads of the run.
void TestFileOps::runReportsFailedSyncs_data()
{
    QTest::addColumn<QByteArray>("failing");
    QTest::addColumn<bool>("served");
    for (bool served : {false, true}) {
        const char *how = served ? ", window served" : "";
        QTest::newRow(qPrintable(u"file system sync fails%1"_s.arg(QLatin1String(how))))
            << QByteArray("syncfsfails") << served;
        QTest::newRow(qPrintable(u"every sync fails%1"_s.arg(QLatin1String(how))))
            << QByteArray("syncfsfails,datasyncfails") << served;
    }
}

void TestFileOps::runReportsFailedSyncs()
{
    QFETCH(QByteArray, failing);
    QFETCH(bool, served);
    if (!shimLoaded())
        QSKIP("needs the fsshim: see the suite's runs under it");
    const QString dest = path(u"dest"_s);
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    QMap<QString, QByteArray> contents;
    for (int i = 0; i < 20; ++i) {
        // Two of them big enough to be copied on the run's copying thread.
        const QByteArray content = randomBytes(i == 5 || i == 12 ? 5 << 20 : 100 + 991 * i);
        QVERIFY(writeFile(path(u"f%1"_s.arg(i)), content));
        contents.insert(u"C%1"_s.arg(i, 2, 10, QChar(u'0')), content);
    }
    const QByteArray before = qgetenv("QV_FSSHIM");
    // Without unnamed files every copy is synced on its own, the first one before the syncs fail;
    // else all of them, the first one too, wait for the batch's sync.
    const bool eachSyncedAlone = shimmed("notmpfile");
    const bool everySyncFails = failing.contains("datasyncfails");
    QStringList failures;
    bool finished = false;
    {
        FolderRun run(dest);
        if (served)
            run.setBreather([] {});
        QVERIFY(run.copy(path(u"f0"_s), u"C00"_s, true));
        // No thread of the run is busy now: the change is seen by every later call.
        qputenv("QV_FSSHIM", before + ',' + failing);
        for (int i = 1; i < 20; ++i)
            if (!run.copy(path(u"f%1"_s.arg(i)), u"C%1"_s.arg(i, 2, 10, QChar(u'0')), true))
                failures.append(run.errorString());
        finished = run.finish();
    }
    qputenv("QV_FSSHIM", before);
    if (!everySyncFails) {
        QCOMPARE(failures, QStringList());
        QVERIFY(finished);
        QCOMPARE(namesIn(dest), QStringList(contents.keys()));
        for (auto it = contents.cbegin(); it != contents.cend(); ++it)
            QCOMPARE(readFile(dest + u'/' + it.key()), it.value());
    } else if (eachSyncedAlone) {
        QCOMPARE(namesIn(dest), QStringList{u"C00"_s});
        QCOMPARE(readFile(dest + u"/C00"_s), contents.value(u"C00"_s));
        QCOMPARE(failures, QStringList(19, QString::fromLocal8Bit(std::strerror(EIO))));
        QVERIFY(finished);
    } else {
        QCOMPARE(namesIn(dest), QStringList()); // none of them is known to be on the disk
        QCOMPARE(failures, QStringList());      // they waited for their batch
        QVERIFY(!finished);
    }
}

// A big copy goes on on a thread of the run while the window is served from the calling thread
// alone; once the run has ended no thread of it is left.
void TestFileOps::runServesTheWindowDuringABigCopy()
{
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    const QByteArray big = randomBytes(6 << 20);
    QVERIFY(writeFile(path(u"small"_s), "small"));
    QVERIFY(writeFile(path(u"big"_s), big));
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> served{false}, servedElsewhere{false}, copiedHere{false}, servedWhileCopying{false};
    std::atomic<int> threadsDuring{0};
    FileOpsTesting::setDuringCopy([&](qint64 copied) {
        if (copied < big.size())
            return;
        copiedHere = std::this_thread::get_id() == caller;
        threadsDuring = threadsOfRuns();
        // The copy waits until the window has been served; were it made on the serving thread it
        // would wait in vain, up to this cap.
        for (int i = 0; i < 60000 && !served; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        servedWhileCopying = served.load();
    });
    bool copied = false, finished = false;
    {
        FolderRun run(path(u"dest"_s));
        run.setBreather([&] {
            if (std::this_thread::get_id() != caller)
                servedElsewhere = true;
            served = true;
        });
        QVERIFY(run.copy(path(u"small"_s), u"C1"_s, true));
        copied = run.copy(path(u"big"_s), u"C2"_s, true);
        finished = run.finish();
    }
    FileOpsTesting::setDuringCopy({});
    QVERIFY(copied);
    QVERIFY(finished);
    QVERIFY(!copiedHere);
    QVERIFY(servedWhileCopying);
    QVERIFY(!servedElsewhere);
    QVERIFY(threadsDuring > 0);
    // Joined already; the kernel drops a joined thread's entry a moment after the join returns.
    QTRY_COMPARE_WITH_TIMEOUT(threadsOfRuns(), 0, 10000);
    QCOMPARE(namesIn(path(u"dest"_s)), (QStringList{u"C1"_s, u"C2"_s}));
    QCOMPARE(readFile(path(u"dest/C2"_s)), big);
}

// The copies that wait for a sync get their names on the syncing thread, batch after batch, while
// the next copies are being made: the window's thread never waits for a name (a journal
// transaction each on some file systems), and the run's end waits for the last batch alone. A
// late copy here waits until an earlier one has its name, which a run that named its copies only
// at its end would never give; the wait is bounded only so that such a fault fails the test
// instead of hanging it.
void TestFileOps::runNamesCopiesWhileItCopies()
{
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    constexpr int files = 30;
    for (int i = 0; i < files; ++i)
        QVERIFY(writeFile(path(u"f%1"_s.arg(i)), randomBytes(100 + 10 * i)));
    const bool unnamedFiles = !shimmed("notmpfile") && !shimmed("nolink");
    const std::thread::id window = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    int named = 0, namedUnnamed = 0, namedOnTheWindowsThread = 0;
    FileOpsTesting::setBeforePublish([&](const QString &through) {
        const std::lock_guard<std::mutex> lock(mutex);
        const bool unnamed = through.startsWith(u"/proc/self/fd/"_s);
        ++named;
        namedUnnamed += unnamed;
        namedOnTheWindowsThread += unnamed && std::this_thread::get_id() == window;
        changed.notify_all();
    });
    int copying = 0;
    bool lateCopyFoundANameGiven = false;
    FileOpsTesting::setDuringCopy([&](qint64) {
        if (unnamedFiles && ++copying == files - 4) {
            std::unique_lock<std::mutex> lock(mutex);
            lateCopyFoundANameGiven =
                changed.wait_for(lock, std::chrono::seconds(20), [&] { return named > 0; });
        }
    });
    {
        FolderRun run(path(u"dest"_s));
        run.setBreather([] {}); // a window to serve, as in the program
        for (int i = 0; i < files; ++i)
            QVERIFY(run.copy(path(u"f%1"_s.arg(i)), u"C%1"_s.arg(i, 2, 10, QChar(u'0')), true));
        QVERIFY(run.finish());
    }
    FileOpsTesting::setBeforePublish({});
    FileOpsTesting::setDuringCopy({});
    QCOMPARE(namedOnTheWindowsThread, 0);
    if (unnamedFiles) {
        QCOMPARE(named, files);
        QCOMPARE(namedUnnamed, files);
        QVERIFY(lateCopyFoundANameGiven);
    } else {
        QCOMPARE(named - namedUnnamed, files); // through named files, some after an unnamed offer
    }
    QCOMPARE(namesIn(path(u"dest"_s)).size(), files);
    for (int i = 0; i < files; ++i)
        QCOMPARE(readFile(path(u"dest/C%1"_s.arg(i, 2, 10, QChar(u'0')))), readFile(path(u"f%1"_s.arg(i))));
}

// The program may end from inside one of the run's waits (the display gone while the window is
// served), and never return to the run: the end then waits for the run's threads, gives every
// waiting copy its name, durable (the syncwatch runs check the order), and leaves nothing of the
// big copy under way.
void TestFileOps::runEndedFromInsideAWait()
{
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    QMap<QString, QByteArray> contents;
    for (int i = 0; i < 12; ++i) {
        const QByteArray content = randomBytes(300 + 1000 * i);
        QVERIFY(writeFile(path(u"f%1"_s.arg(i)), content));
        contents.insert(u"C%1"_s.arg(i, 2, 10, QChar(u'0')), content);
    }
    QVERIFY(writeFile(path(u"big"_s), randomBytes(6 << 20)));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        FolderRun run(path(u"dest"_s));
        std::atomic<bool> bigUnderWay{false}, ending{false};
        FileOpsTesting::setDuringCopy([&](qint64 copied) {
            if (copied < (4 << 20))
                return;
            bigUnderWay = true;
            for (int i = 0; i < 60000 && !ending; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        run.setBreather([&] {
            if (!bigUnderWay)
                return;
            ending = true;
            run.abandon();
            ::_exit(7);
        });
        for (int i = 0; i < 12; ++i)
            if (!run.copy(path(u"f%1"_s.arg(i)), u"C%1"_s.arg(i, 2, 10, QChar(u'0')), true))
                ::_exit(2);
        run.copy(path(u"big"_s), u"big"_s, true);
        ::_exit(3); // the run went on: the end was not inside the copy
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), qPrintable(u"status %1"_s.arg(status)));
    QCOMPARE(WEXITSTATUS(status), 7);
    QCOMPARE(namesIn(path(u"dest"_s)), QStringList(contents.keys()));
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        QCOMPARE(readFile(path(u"dest/"_s) + it.key()), it.value());
}

// A step that never returns (a source on a dead network share, a disk that hangs) never traps the
// user. With a window to serve, every step's work is on a thread of the run (the calling thread
// makes no call on the user's files), and the calling thread keeps serving the window while it
// waits; once the run's giveUp says so, the call fails with ECANCELED at once, whether the work
// ever returns or not. The work, released later, finds itself given up: it names nothing and
// leaves nothing, and its thread then ends on its own.
// The same where the program ends from inside the wait (abandon(), the display gone): the step
// under way is given up as well.
void TestFileOps::runGivesUpAStalledStep_data()
{
    QTest::addColumn<QString>("stage"); // where the work stalls
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("abandoned");
    for (bool abandoned : {false, true}) {
        const char *how = abandoned ? ", abandoned" : "";
        QTest::addRow("opening a copy's source%s", how) << u"copy"_s << u"copy"_s << abandoned;
        QTest::addRow("opening a replacing copy's source%s", how) << u"copy"_s << u"replace"_s << abandoned;
        QTest::addRow("between the pieces of a copy%s", how) << u"piece"_s << u"copy"_s << abandoned;
        QTest::addRow("a rename%s", how) << u"rename"_s << u"rename"_s << abandoned;
    }
    QTest::newRow("the folder opened by the first step") << u"open folder"_s << u"copy"_s << false;
    QTest::newRow("the sync and names of a batch") << u"batch"_s << u"finish"_s << false;
    QTest::newRow("the folder's sync at the end") << u"folder sync"_s << u"finish"_s << false;
}

void TestFileOps::runGivesUpAStalledStep()
{
    QFETCH(QString, stage);
    QFETCH(QString, call);
    QFETCH(bool, abandoned);
    const QString dest = path(u"dest"_s);
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    // Holes between its pieces: a copy of it has several.
    const QString source = path(u"a.jpg"_s);
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 4; ++i) {
            QVERIFY(f.seek(qint64(i) << 21));
            QCOMPARE(f.write(randomBytes(4096)), qint64(4096));
        }
    }
    QVERIFY(writeFile(path(u"dest/old.jpg"_s), "old"));
    QVERIFY(writeFile(path(u"dest/x.jpg"_s), "to be replaced"));
    const QStringList before = namesIn(dest);

    // What the stalled work touches lives as long as that work, and it is released on every way
    // out of the test, so that a failing row leaves no thread behind on the next ones.
    struct Stall {
        std::thread::id caller = std::this_thread::get_id();
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
        std::atomic<bool> stalled{false}, stalledOnCaller{false};
        std::atomic<int> piecesAfterRelease{0};
        void wait()
        {
            stalled = true;
            stalledOnCaller = std::this_thread::get_id() == caller;
            std::unique_lock<std::mutex> lock(mutex);
            released.wait(lock, [&] { return release; });
        }
        void go()
        {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                release = true;
            }
            released.notify_all();
        }
    };
    const auto stall = std::make_shared<Stall>();
    struct ReleaseAtEnd {
        std::shared_ptr<Stall> stall;
        ~ReleaseAtEnd() { stall->go(); }
    } releaseAtEnd{stall};
    std::atomic<bool> &stalled = stall->stalled, &stalledOnCaller = stall->stalledOnCaller;
    std::atomic<int> &piecesAfterRelease = stall->piecesAfterRelease;
    FileOpsTesting::setBeforeStep([stall, stage](const char *what) {
        if (stage == QLatin1String(what) && !stall->stalled)
            stall->wait();
    });
    FileOpsTesting::setDuringCopy([stall, stage](qint64) {
        if (stage != u"piece"_s)
            return;
        if (stall->stalled)
            ++stall->piecesAfterRelease;
        else
            stall->wait();
    });
    int breathsWhileStalled = 0, asksAfterAbandon = 0;
    bool done = true, ended = true;
    QString error;
    QStringList unnamed;
    {
        FolderRun run(dest);
        run.setBreather([&] {
            breathsWhileStalled += stalled.load();
            if (abandoned && breathsWhileStalled == 3)
                run.abandon();
        });
        // Abandoned, the run gives the step up itself; the bound only turns a hang into a failure.
        run.setGiveUp([&] { return abandoned ? ++asksAfterAbandon > 2000 : breathsWhileStalled >= 3; });
        if (call == u"finish"_s)
            QVERIFY(run.copy(source, u"C1.jpg"_s, true));
        if (call == u"rename"_s)
            done = run.rename(u"old.jpg"_s, u"new.jpg"_s);
        else if (call == u"copy"_s || call == u"replace"_s)
            done = run.copy(source, call == u"copy"_s ? u"C1.jpg"_s : u"x.jpg"_s, call == u"copy"_s);
        error = run.errorString();
        ended = run.finish();
        unnamed = run.unnamedCopies();
        if (call == u"finish"_s && stage == u"batch"_s && !stalled)
            QSKIP("no batches here: each copy was named on its own");
    }
    // Given up and ended while the work still waits.
    QVERIFY(stalled);
    QVERIFY(!stalledOnCaller);
    QVERIFY(breathsWhileStalled >= 3);
    QVERIFY(asksAfterAbandon <= 2000);
    QCOMPARE(ended, abandoned); // abandoned: ended durably, without the step given up
    if (call != u"finish"_s) {
        QVERIFY(!done);
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(ECANCELED)));
    } else if (stage == u"batch"_s) {
        QCOMPARE(unnamed, QStringList{u"C1.jpg"_s});
    }
    stall->go();
    QTRY_COMPARE_WITH_TIMEOUT(threadsOfRuns(), 0, 20000);
    QCOMPARE(piecesAfterRelease.load(), 0);
    QStringList expected = before;
    if (call == u"finish"_s && stage == u"folder sync"_s)
        expected = QStringList{u"C1.jpg"_s, u"old.jpg"_s, u"x.jpg"_s}; // named before the end stalled
    // A named temporary of the step is removed on the run's syncing thread, which may end after.
    QTRY_COMPARE_WITH_TIMEOUT(namesIn(dest), expected, 20000);
    QCOMPARE(readFile(path(u"dest/x.jpg"_s)), QByteArray("to be replaced"));
    QCOMPARE(readFile(path(u"dest/old.jpg"_s)), QByteArray("old"));
}

// Where no thread can be had, every step is done where it is called, with the same results.
void TestFileOps::runWithoutThreadsOfItsOwn()
{
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    QMap<QString, QByteArray> contents;
    for (int i = 0; i < 12; ++i) {
        const QByteArray content = randomBytes(i == 3 ? 5 << 20 : 100 + 333 * i);
        QVERIFY(writeFile(path(u"f%1"_s.arg(i)), content));
        contents.insert(u"C%1"_s.arg(i, 2, 10, QChar(u'0')), content);
    }
    QVERIFY(writeFile(path(u"dest/old"_s), "old"));
    contents.insert(u"new"_s, "old");
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0}, steps{0}, threadsSeen{0};
    FileOpsTesting::setBeforeStep([&](const char *) {
        ++steps;
        elsewhere += std::this_thread::get_id() != caller;
        threadsSeen = std::max(threadsSeen.load(), threadsOfRuns());
    });
    FileOpsTesting::setThreadsRefused(true);
    bool finished = false;
    {
        FolderRun run(path(u"dest"_s));
        run.setBreather([] {});
        run.setGiveUp([] { return false; });
        for (int i = 0; i < 12; ++i)
            QVERIFY(run.copy(path(u"f%1"_s.arg(i)), u"C%1"_s.arg(i, 2, 10, QChar(u'0')), true));
        QVERIFY(run.rename(u"old"_s, u"new"_s));
        finished = run.finish();
    }
    FileOpsTesting::setThreadsRefused(false);
    QVERIFY(finished);
    QVERIFY(steps >= 14);
    QCOMPARE(elsewhere.load(), 0);
    QCOMPARE(threadsSeen.load(), 0);
    QCOMPARE(namesIn(path(u"dest"_s)), QStringList(contents.keys()));
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        QCOMPARE(readFile(path(u"dest/"_s) + it.key()), it.value());
}

// Every copy accepted either gets its name or is listed: when the sync of its batch or its naming
// fails (a quota reached, a file's blocks that cannot be written), wherever it is in its batch and
// whichever batch, and whichever way the run ends. The others get their names; nothing else is
// left in the folder.
void TestFileOps::runListsEveryCopyWithoutItsName_data()
{
    QTest::addColumn<QByteArray>("failing"); // what the shim makes fail
    QTest::addColumn<QList<int>>("failed");  // the copies, by number, that it fails for
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("served");
    const struct {
        const char *name;
        const char *failing;
        QList<int> failed;
    } rows[] = {
        {"quota, first", "linkquota", {0}},
        {"quota, middle", "linkquota", {10}},
        {"quota, last", "linkquota", {19}},
        {"quota, ninth and tenth", "linkquota", {8, 9}},
        {"quota, all", "linkquota", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        // The sync of the file system fails with the file's (it reports every write error since).
        {"file sync, first", "syncfsfails,badsize", {0}},
        {"file sync, last", "syncfsfails,badsize", {19}},
        {"file sync, middle and last", "syncfsfails,badsize", {9, 19}},
    };
    for (const auto &row : rows)
        for (const char *end : {"finish", "scope", "abandon"})
            for (bool served : {false, true})
                QTest::addRow("%s, %s%s", row.name, end, served ? ", window served" : "")
                    << QByteArray(row.failing) << row.failed << QString::fromLatin1(end) << served;
}

void TestFileOps::runListsEveryCopyWithoutItsName()
{
    QFETCH(QByteArray, failing);
    QFETCH(QList<int>, failed);
    QFETCH(QString, end);
    QFETCH(bool, served);
    if (!shimLoaded())
        QSKIP("needs the fsshim: see the suite's runs under it");
    if (shimmed("notmpfile") || shimmed("nolink"))
        QSKIP("copies wait for their batch only where unnamed files get names");
    const QString dest = path(u"dest"_s);
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    QStringList names, expectedNames, expectedUnnamed;
    for (int i = 0; i < 20; ++i) {
        const bool fails = failed.contains(i);
        // The shim fails a sync for a file of 12345 bytes, a link for a name ending in "~q".
        const bool bySize = failing.contains("badsize");
        const QString name =
            u"C%1%2"_s.arg(i, 2, 10, QChar(u'0')).arg(fails && !bySize ? u"~q"_s : QString());
        QVERIFY(writeFile(path(u"f%1"_s.arg(i)), randomBytes(fails && bySize ? 12345 : 1000 + i)));
        names.append(name);
        (fails ? expectedUnnamed : expectedNames).append(name);
    }
    const QByteArray before = qgetenv("QV_FSSHIM");
    qputenv("QV_FSSHIM", before + ',' + failing);
    bool finished = true;
    QStringList unnamed;
    QString cause;
    {
        FolderRun run(dest);
        if (served)
            run.setBreather([] {});
        for (int i = 0; i < 20; ++i)
            QVERIFY(run.copy(path(u"f%1"_s.arg(i)), names[i], true));
        if (end == u"finish"_s)
            finished = run.finish();
        else if (end == u"abandon"_s)
            run.abandon();
        if (end != u"scope"_s) {
            unnamed = run.unnamedCopies();
            cause = run.unnamedError();
        }
    }
    qputenv("QV_FSSHIM", before);
    QCOMPARE(namesIn(dest), expectedNames);
    if (end == u"scope"_s)
        return;
    QVERIFY(!finished || end != u"finish"_s);
    QCOMPARE(unnamed, expectedUnnamed);
    QCOMPARE(cause, QString::fromLocal8Bit(std::strerror(failing.contains("badsize") ? EIO : EDQUOT)));
}

// The destination folder removed during the run: the steps and the copies waiting for their names
// fail for what that is, not for the system's word of the call that found it.
void TestFileOps::runWhoseFolderIsRemoved_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("copy") << u"copy"_s;
    QTest::newRow("replacing copy") << u"replace"_s;
    QTest::newRow("rename") << u"rename"_s;
}

void TestFileOps::runWhoseFolderIsRemoved()
{
    QFETCH(QString, call);
    const QString dest = path(u"dest"_s);
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    QVERIFY(writeFile(path(u"a.jpg"_s), "a"));
    FolderRun run(dest);
    // Opens the folder; where copies wait for their batch, this one waits unnamed.
    QVERIFY(run.rename(u"missing"_s, u"other"_s) == false);
    const bool waits = !shimmed("notmpfile");
    if (call != u"rename"_s && waits)
        QVERIFY(run.copy(path(u"a.jpg"_s), u"C1.jpg"_s, true));
    for (const QString &name : namesIn(dest))
        QVERIFY(QFile::remove(dest + u'/' + name));
    QVERIFY(QDir(dir).rmdir(u"dest"_s));
    bool done = true;
    if (call == u"rename"_s)
        done = run.rename(u"old"_s, u"new"_s);
    else
        done = run.copy(path(u"a.jpg"_s), u"C2.jpg"_s, call == u"copy"_s);
    QVERIFY(!done);
    QVERIFY(!run.nameTaken());
    const QString gone = u"The destination folder no longer exists"_s;
    QCOMPARE(run.errorString(), gone);
    // Where a copy waited for its name, it is lost with the folder; else nothing of the run was.
    QCOMPARE(run.finish(), call == u"rename"_s || !waits);
    if (call != u"rename"_s && waits) {
        QCOMPARE(run.unnamedCopies(), QStringList{u"C1.jpg"_s});
        QCOMPARE(run.unnamedError(), gone);
    }
    QVERIFY(!QFileInfo::exists(dest));
}

// Names are bytes: a name with bytes that are no valid UTF-8 is renamed and copied to a new name
// whose extension keeps them, down to the system call.
void TestFileOps::runKeepsTheBytesOfNames()
{
    const QByteArray folder = QFile::encodeName(dir);
    const QByteArray oddSource = "photo\xff.j\xe9g";
    QVERIFY(writeFile(dir + u"/ascii"_s, "bytes"));
    QCOMPARE(::rename((folder + "/ascii").constData(), (folder + '/' + oddSource).constData()), 0);
    const QString sourceName = fromSystemName(oddSource);
    QCOMPARE(toSystemName(sourceName), oddSource);
    const QString extension = sourceName.mid(sourceName.lastIndexOf(u'.'));
    FolderRun run(dir);
    QVERIFY(run.copy(dir + u'/' + sourceName, u"Trip001"_s + extension, true));
    QVERIFY(run.rename(sourceName, u"Trip002"_s + extension));
    QVERIFY(run.finish());
    struct stat st;
    QCOMPARE(::lstat((folder + "/Trip001.j\xe9g").constData(), &st), 0);
    QCOMPARE(::lstat((folder + "/Trip002.j\xe9g").constData(), &st), 0);
    QCOMPARE(::lstat((folder + '/' + oddSource).constData(), &st), -1);
    QCOMPARE(qint64(st.st_size), qint64(5));
    for (const char *name : {"/Trip001.j\xe9g", "/Trip002.j\xe9g"})
        QCOMPARE(::unlink((folder + name).constData()), 0);
}

// The end syncs the folder's entries: a file system that keeps no folder syncs (EINVAL) has
// nothing to lose, a sync that fails makes the run incomplete.
void TestFileOps::runEndsAsTheFolderSyncSays_data()
{
    QTest::addColumn<QByteArray>("failing");
    QTest::addColumn<bool>("finished");
    QTest::newRow("no folder syncs here") << QByteArray("dirfsyncinval") << true;
    QTest::newRow("folder sync fails") << QByteArray("dirfsyncfails") << false;
}

void TestFileOps::runEndsAsTheFolderSyncSays()
{
    QFETCH(QByteArray, failing);
    QFETCH(bool, finished);
    if (!shimLoaded())
        QSKIP("needs the fsshim: see the suite's runs under it");
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    QVERIFY(writeFile(path(u"a"_s), "a"));
    const ShimChange change(failing);
    FolderRun run(path(u"dest"_s));
    QVERIFY(run.copy(path(u"a"_s), u"C1"_s, true));
    QCOMPARE(run.finish(), finished);
    QCOMPARE(namesIn(path(u"dest"_s)), QStringList{u"C1"_s});
}

// A run ended by its scope, without finish(), still names its waiting copies and syncs the
// folder's entries.
void TestFileOps::runEndedByItsScope()
{
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    QStringList expected;
    for (int i = 0; i < 5; ++i) {
        QVERIFY(writeFile(path(u"f%1"_s.arg(i)), QByteArray::number(i)));
        expected.append(u"C%1"_s.arg(i));
    }
    std::atomic<bool> folderSynced{false};
    FileOpsTesting::setBeforeStep([&](const char *stage) {
        if (std::strcmp(stage, "folder sync") == 0)
            folderSynced = true;
    });
    {
        FolderRun run(path(u"dest"_s));
        for (int i = 0; i < 5; ++i)
            QVERIFY(run.copy(path(u"f%1"_s.arg(i)), expected[i], true));
        QVERIFY(!folderSynced);
    }
    QVERIFY(folderSynced);
    QCOMPARE(namesIn(path(u"dest"_s)), expected);
    QCOMPARE(readFile(path(u"dest/C4"_s)), QByteArray("4"));
}

// Descriptors running out while copies wait for their names: the waiting ones get their names,
// which frees theirs, and the copy is made once more; none fails.
void TestFileOps::runNamesItsWaitingCopiesWhenDescriptorsRunOut()
{
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    for (int i = 0; i < 40; ++i)
        QVERIFY(writeFile(path(u"f%1"_s.arg(i)), QByteArray::number(i)));
    // One batch for the whole run (no thread to sync a batch early), sized while descriptors abound.
    FileOpsTesting::setThreadsRefused(true);
    auto run = std::make_unique<FolderRun>(path(u"dest"_s));
    struct rlimit files = {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &files), 0);
    const qsizetype open = QDir(u"/proc/self/fd"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
    struct rlimit few = files;
    few.rlim_cur = rlim_t(open + 12);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &few), 0);
    QStringList failed;
    for (int i = 0; i < 40; ++i)
        if (!run->copy(path(u"f%1"_s.arg(i)), u"C%1"_s.arg(i, 2, 10, QChar(u'0')), true))
            failed.append(run->errorString());
    const bool finished = run->finish();
    run.reset();
    ::setrlimit(RLIMIT_NOFILE, &files);
    QCOMPARE(failed, QStringList());
    QVERIFY(finished);
    QCOMPARE(namesIn(path(u"dest"_s)).size(), 40);
    QCOMPARE(readFile(path(u"dest/C39"_s)), QByteArray("39"));
}

// A temporary of ours that could not be removed when its copy failed (the folder read-only for a
// moment) is removed at the run's end, once it can be; and a file someone else put at a
// temporary's name is never removed. Through named files (the shim refuses unnamed ones).
void TestFileOps::runRemovesOnlyItsOwnTemporaries_data()
{
    QTest::addColumn<bool>("replacedByAnother"); // someone else's file takes the temporary's name
    QTest::newRow("removed at the end") << false;
    QTest::newRow("another's file at its name") << true;
}

void TestFileOps::runRemovesOnlyItsOwnTemporaries()
{
    QFETCH(bool, replacedByAnother);
    if (!shimLoaded())
        QSKIP("needs the fsshim: see the suite's runs under it");
    const QString dest = path(u"dest"_s);
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    QVERIFY(QDir(dir).mkdir(u"aside"_s));
    QVERIFY(writeFile(path(u"a.jpg"_s), "new"));
    const ShimChange change("notmpfile");
    std::unique_ptr<ReadOnlyFolder> readOnly;
    QString temporaryName;
    FileOpsTesting::setBeforePublish([&](const QString &temporary) {
        temporaryName = QFileInfo(temporary).fileName();
        QVERIFY(writeFile(dest + u"/x.jpg"_s, "appeared")); // publishing will fail
        if (replacedByAnother) {
            QVERIFY(QFile::rename(temporary, path(u"aside/ours"_s)));
            QVERIFY(writeFile(temporary, "another's"));
        } else {
            readOnly = std::make_unique<ReadOnlyFolder>(dest); // and so will the clean-up
        }
    });
    FolderRun run(dest);
    QVERIFY(!run.copy(path(u"a.jpg"_s), u"x.jpg"_s, true));
    QVERIFY(run.nameTaken());
    FileOpsTesting::setBeforePublish({});
    QVERIFY(!temporaryName.isEmpty());
    if (!replacedByAnother) {
        QVERIFY(readOnly);
        if (!readOnly->works())
            QSKIP("this file system keeps the folder writable for this user");
        QCOMPARE(namesIn(dest).size(), 2); // the temporary is still there
        readOnly.reset();
    }
    QVERIFY(run.finish());
    if (replacedByAnother) {
        QCOMPARE(namesIn(dest), (QStringList{temporaryName, u"x.jpg"_s}));
        QCOMPARE(readFile(dest + u'/' + temporaryName), QByteArray("another's"));
    } else {
        QCOMPARE(namesIn(dest), QStringList{u"x.jpg"_s});
    }
    QCOMPARE(readFile(dest + u"/x.jpg"_s), QByteArray("appeared"));
}

// A folder that refuses new entries fails a copy with the system's word for it, through unnamed
// and through named files alike: never as a taken name, never as "no free name" after retries.
void TestFileOps::copyIntoAFolderThatRefusesEntries_data()
{
    QTest::addColumn<QByteArray>("shim");
    QTest::newRow("unnamed files") << QByteArray();
    QTest::newRow("named files") << QByteArray("notmpfile");
}

void TestFileOps::copyIntoAFolderThatRefusesEntries()
{
    QFETCH(QByteArray, shim);
    if (!shim.isEmpty() && !shimLoaded())
        QSKIP("needs the fsshim: see the suite's runs under it");
    const QString dest = path(u"dest"_s);
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    QVERIFY(writeFile(path(u"a.jpg"_s), "a"));
    ReadOnlyFolder readOnly(dest);
    if (!readOnly.works())
        QSKIP("this file system keeps the folder writable for this user");
    const int probe =
        ::open(QFile::encodeName(dest + u"/probe"_s).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    const int refusal = errno;
    QCOMPARE(probe, -1);
    const ShimChange change(shim);
    FolderRun run(dest);
    QVERIFY(!run.copy(path(u"a.jpg"_s), u"x.jpg"_s, true));
    QVERIFY(!run.nameTaken());
    QCOMPARE(run.errorString(), QString::fromLocal8Bit(std::strerror(refusal)));
    QVERIFY(run.finish());
    QCOMPARE(namesIn(dest), QStringList());
}

// Whether this user can take a read lease on a file of its own here.
bool leasesHere(const QString &file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// A source that another program writes to is never copied torn: one open for writing, or held in
// a writable shared mapping (which changes it without moving its times), fails the step as such;
// one opened for writing during the copy ends the copy as a changed source, or the copy is of the
// file as it was before. The writer goes on once the copy has ended.
void TestFileOps::copyOfASourceBeingWritten_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("open for writing") << u"open"_s;
    QTest::newRow("writable shared mapping") << u"mapping"_s;
    QTest::newRow("opened for writing during the copy") << u"during"_s;
}

void TestFileOps::copyOfASourceBeingWritten()
{
    QFETCH(QString, writer);
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    const QString source = path(u"a.jpg"_s);
    const QByteArray content = randomBytes(1 << 20);
    QVERIFY(writeFile(source, content));
    if (shimmed("nolease") || !leasesHere(source))
        QSKIP("no read leases here: what cannot be detected then is in the README");
    const QByteArray name = QFile::encodeName(source);
    int fd = -1;
    void *mapping = MAP_FAILED;
    if (writer == u"open"_s) {
        fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::pwrite(fd, "torn", 4, 0), ssize_t(4)); // and goes on writing
    } else if (writer == u"mapping"_s) {
        fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        mapping = ::mmap(nullptr, size_t(content.size()), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        QVERIFY(mapping != MAP_FAILED);
        ::close(fd); // the mapping alone writes
        fd = -1;
        std::memcpy(mapping, "torn", 4);
    }
    std::thread during;
    std::atomic<bool> wrote{false};
    FileOpsTesting::setDuringCopy([&](qint64) {
        if (writer != u"during"_s || during.joinable())
            return;
        during = std::thread([&] {
            const int w = ::open(name.constData(), O_WRONLY | O_CLOEXEC); // waits for the lease
            wrote = w >= 0 && ::pwrite(w, "torn", 4, 0) == 4;
            if (w >= 0)
                ::close(w);
        });
    });
    FolderRun run(path(u"dest"_s));
    const bool copied = run.copy(source, u"x.jpg"_s, true);
    const QString error = run.errorString();
    QVERIFY(run.finish());
    FileOpsTesting::setDuringCopy({});
    if (during.joinable())
        during.join();
    if (mapping != MAP_FAILED)
        ::munmap(mapping, size_t(content.size()));
    if (fd >= 0)
        ::close(fd);

    if (writer == u"during"_s) {
        QVERIFY(wrote);
        if (copied)
            QCOMPARE(readFile(path(u"dest/x.jpg"_s)), content);
        else
            QCOMPARE(error, u"The file changed while it was being copied"_s);
    } else {
        QVERIFY(!copied);
        QCOMPARE(error, u"The file is being written by another program"_s);
    }
    QCOMPARE(namesIn(path(u"dest"_s)), copied ? QStringList{u"x.jpg"_s} : QStringList());
    QCOMPARE(readFile(source).left(4), QByteArray("torn"));
}

// A destination folder that may be written to but not read (-wx): the copies get their names, and
// its entries still go to disk at the end. It cannot be opened to be synced on its own, so its
// file system is synced (through an unnamed file made in it), and a failure of that sync is told,
// where a sync of the whole system would have told nothing.
void TestFileOps::runIntoAFolderItCannotRead_data()
{
    QTest::addColumn<QByteArray>("failing");
    QTest::addColumn<bool>("finished");
    QTest::newRow("synced") << QByteArray() << true;
    QTest::newRow("its file system's sync fails") << QByteArray("syncfsfails") << false;
}

void TestFileOps::runIntoAFolderItCannotRead()
{
    QFETCH(QByteArray, failing);
    QFETCH(bool, finished);
    if (::geteuid() == 0)
        QSKIP("root reads every folder: see the suite's run as an ordinary user");
    if (!failing.isEmpty() && !shimLoaded())
        QSKIP("needs the fsshim: see the suite's runs under it");
    const QString dest = path(u"dest"_s);
    QVERIFY(QDir(dir).mkdir(u"dest"_s));
    QVERIFY(writeFile(path(u"a"_s), "a"));
    QVERIFY(writeFile(path(u"b"_s), "b"));
    const QByteArray destName = QFile::encodeName(dest);
    QCOMPARE(::chmod(destName.constData(), 0300), 0);
    bool ended = false;
    {
        const ShimChange change(failing);
        FolderRun run(dest);
        QVERIFY(run.copy(path(u"a"_s), u"C1"_s, true));
        QVERIFY(run.copy(path(u"b"_s), u"C2"_s, true));
        ended = run.finish();
    }
    QCOMPARE(::chmod(destName.constData(), 0700), 0);
    QCOMPARE(ended, finished);
    QCOMPARE(namesIn(dest), (QStringList{u"C1"_s, u"C2"_s}));
    QCOMPARE(readFile(dest + u"/C2"_s), QByteArray("b"));
}

#endif

QTEST_GUILESS_MAIN(TestFileOps)
#include "tst_fileops.moc"
