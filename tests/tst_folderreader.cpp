// SPDX-License-Identifier: MIT
// Reading a folder: which entries a reading gives, its errors, and the stamp that tells whether a
// new reading would give the same entries. Runs a second time with entries of unknown type and a
// failing readdir (tests/support/fsshim.c).
#include "core/folderreader.h"
#include "core/folderreader_p.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#ifdef Q_OS_WIN
// Without the window functions: the component library has a MessageBeep of its own.
#define NOUSER
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(FolderReading)

namespace {

FolderReading reading(bool files, bool folders)
{
    FolderReading what;
    what.files = files;
    what.folders = folders;
    return what;
}

QStringList sorted(const FileNames &names)
{
    QStringList list = names.toList();
    list.sort();
    return list;
}

// The message of the EInOutError the call raises; empty when it raises none.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const EInOutError &e) {
        return e.Message();
    }
    return QString();
}

QString systemText(int code)
{
#ifdef Q_OS_WIN
    return windowsErrorMessage(DWORD(code));
#else
    return QString::fromLocal8Bit(std::strerror(code));
#endif
}

bool underShim(const QString &change)
{
    return qEnvironmentVariable("QV_FSSHIM").split(u',').contains(change);
}

} // namespace

class TestFolderReader : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    QString path(const QString &name) const { return tmp->filePath(name); }
    // Entries of the given names (a name ending in "/" is a folder) in the temporary folder.
    void make(const QStringList &names) { QVERIFY(makeEntries(tmp->path(), names)); }

private slots:
    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
    }
    void cleanup() { tmp.reset(); }

    void entries_data();
    void entries();
    void markedNames_data();
    void markedNames();
    void unreadable_data();
    void unreadable();
    void readingThatBreaksOff();
    void stamp_data();
    void stamp();
    void settledTimes_data();
    void settledTimes();
    void strayBytes_data();
    void strayBytes();
};

void TestFolderReader::entries_data()
{
    QTest::addColumn<FolderReading>("what");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");

#ifdef Q_OS_WIN
    // Hidden and system are attributes here; a leading dot is an ordinary name.
    const QStringList files{u".dot.txt"_s, u"plain.txt"_s, u"ro.txt"_s, u"Ärger.txt"_s};
    const QStringList folders{u".dotfolder"_s, u"sub"_s, u"Ölbilder"_s};
#else
    // Names that are no UTF-8 keep their bytes (see strayBytes).
    const QStringList files{fromSystemName("bad\xff.txt"), u"link.txt"_s, u"plain.txt"_s, u"ro.txt"_s,
                            u"Ärger.txt"_s};
    const QStringList folders{fromSystemName("bad\xfe"), u"dirlink"_s, u"sub"_s, u"Ölbilder"_s};
#endif
    QTest::newRow("files") << reading(true, false) << files << QStringList{};
    QTest::newRow("sub-folders") << reading(false, true) << QStringList{} << folders;
    QTest::newRow("both") << reading(true, true) << files << folders;
    QTest::newRow("neither") << reading(false, false) << QStringList{} << QStringList{};
}

void TestFolderReader::entries()
{
    QFETCH(FolderReading, what);
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    make({u"plain.txt"_s, u"ro.txt"_s, u"Ärger.txt"_s, u"sub/"_s, u"sub/inner.txt"_s, u"Ölbilder/"_s});
    QVERIFY(QFile::setPermissions(path(u"ro.txt"_s), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
#ifdef Q_OS_WIN
    make({u"hidden.txt"_s, u"system.txt"_s, u".dot.txt"_s, u"hiddenfolder/"_s, u".dotfolder/"_s});
    const auto set = [this](const QString &name, DWORD attributes) {
        return SetFileAttributesW(QDir::toNativeSeparators(path(name)).toStdWString().c_str(), attributes) !=
               0;
    };
    QVERIFY(set(u"hidden.txt"_s, FILE_ATTRIBUTE_HIDDEN));
    QVERIFY(set(u"system.txt"_s, FILE_ATTRIBUTE_SYSTEM));
    QVERIFY(set(u"hiddenfolder"_s, FILE_ATTRIBUTE_HIDDEN));
    const auto plainAgain = qScopeGuard([&] {
        set(u"ro.txt"_s, FILE_ATTRIBUTE_NORMAL);
        set(u"hidden.txt"_s, FILE_ATTRIBUTE_NORMAL);
        set(u"system.txt"_s, FILE_ATTRIBUTE_NORMAL);
        set(u"hiddenfolder"_s, FILE_ATTRIBUTE_NORMAL);
    });
    const bool linksSeen = false;
#else
    make({u".hidden.txt"_s, u".hiddenfolder/"_s});
    QVERIFY(QFile::link(path(u"plain.txt"_s), path(u"link.txt"_s)));
    QVERIFY(QFile::link(path(u"missing.txt"_s), path(u"dangling.txt"_s)));
    QVERIFY(QFile::link(path(u"sub"_s), path(u"dirlink"_s)));
    QVERIFY(QFile::link(path(u".hidden.txt"_s), path(u".hiddenlink"_s)));
    QCOMPARE(mkfifo(QFile::encodeName(path(u"pipe"_s)).constData(), 0600), 0);
    // Names that are no UTF-8 are entries like any other.
    const QByteArray base = QFile::encodeName(tmp->path());
    const QByteArray badFile = base + "/bad\xff.txt", badFolder = base + "/bad\xfe";
    const int fd = ::open(badFile.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    QCOMPARE(::mkdir(badFolder.constData(), 0755), 0);
    // QTemporaryDir could not remove them by a decoded name either.
    const auto removeBad = qScopeGuard([&] {
        ::unlink(badFile.constData());
        ::rmdir(badFolder.constData());
    });
    const bool linksSeen = true;
#endif

    const FolderEntries read = readFolder(tmp->path(), what);
    QCOMPARE(sorted(read.files), files);
    QCOMPARE(sorted(read.folders), folders);
    // Links are seen whatever the reading collects: their targets can change unseen.
    QCOMPARE(read.hasLinks, linksSeen);
    // Where the entries do not tell their type, any of them may be a link.
    QCOMPARE(readFolder(path(u"sub"_s), what).hasLinks, underShim(u"dtunknown"_s));
}

// A byte-order mark at a name's start belongs to the name: a name read without it would stand
// for another file (or for none), and the folder list could not open the folder by it.
void TestFolderReader::markedNames_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("file") << false;
    QTest::newRow("folder") << true;
}

void TestFolderReader::markedNames()
{
#ifdef Q_OS_WIN
    QSKIP("names are UTF-16 on Windows: there are no bytes to decode");
#else
    QFETCH(bool, folder);
    make({u"a.txt"_s, u"plain/"_s});
    const QByteArray marked = QFile::encodeName(tmp->path()) + "/\xef\xbb\xbf" + (folder ? "plain" : "a.txt");
    if (folder)
        QCOMPARE(::mkdir(marked.constData(), 0755), 0);
    else
        QVERIFY(QFile(QFile::decodeName(marked)).open(QIODevice::WriteOnly));
    const QString markedName = QChar(0xFEFF) + (folder ? u"plain"_s : u"a.txt"_s);
    const FolderEntries read = readFolder(tmp->path(), reading(!folder, folder));
    const QStringList names = sorted(folder ? read.folders : read.files);
    QCOMPARE(names, (QStringList{folder ? u"plain"_s : u"a.txt"_s, markedName}));
    // The name read gives the entry's bytes back.
    QCOMPARE(QFile::encodeName(tmp->path() + u'/' + markedName), marked);
#endif
}

void TestFolderReader::unreadable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
#ifdef Q_OS_WIN
    QTest::newRow("missing") << "gone" << int(ERROR_PATH_NOT_FOUND);
#else
    QTest::newRow("missing") << "gone" << ENOENT;
    QTest::newRow("a file") << "note.txt" << ENOTDIR;
    QTest::newRow("inside a file") << "note.txt/sub" << ENOTDIR;
#endif
}

// Every reading names the folder in its message, whatever it reads.
void TestFolderReader::unreadable()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    make({u"note.txt"_s});
    const QString folder = path(name);
    const QString named =
        u"Cannot read the folder %1: %2"_s.arg(QDir::toNativeSeparators(folder), systemText(code));
    QCOMPARE(errorOf([&] { readFolder(folder, reading(true, false)); }), named);
    QCOMPARE(errorOf([&] { readFolder(folder, reading(true, true)); }), named);
    QCOMPARE(errorOf([&] { readFolder(folder, reading(false, true)); }), named);
    QCOMPARE(errorOf([&] { checkReadable(folder); }), named);
}

// A reading that fails halfway must not pass for the folder's entries.
void TestFolderReader::readingThatBreaksOff()
{
#ifdef Q_OS_WIN
    QSKIP("the failing readdir is a Linux library's");
#else
    if (!underShim(u"readdirfails"_s))
        QSKIP("runs under the failing readdir of tests/support/fsshim.c (tst_folderreader_shim)");
    make({u"breaks-off/"_s, u"breaks-off/a.txt"_s, u"breaks-off/b.txt"_s, u"breaks-off/c/"_s,
          u"breaks-off/d/"_s, u"whole/"_s, u"whole/a.txt"_s});
    const QString folder = path(u"breaks-off"_s);
    // Under its own name again, so that its temporary folder can be removed.
    const auto renamed = qScopeGuard([&] { QDir().rename(folder, path(u"broken"_s)); });
    const QString named = u"Cannot read the folder %1: %2"_s.arg(folder, systemText(EIO));
    QCOMPARE(errorOf([&] { readFolder(folder, reading(true, true)); }), named);
    QCOMPARE(errorOf([&] { readFolder(folder, reading(false, true)); }), named);
    // Only that folder's reading fails.
    QCOMPARE(readFolder(path(u"whole"_s), reading(true, false)).files.toList(), QStringList{u"a.txt"_s});
#endif
}

void TestFolderReader::stamp_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("nothing") << "";
    QTest::newRow("a file created") << "create";
    QTest::newRow("a file removed") << "remove";
    QTest::newRow("a file renamed") << "rename";
    QTest::newRow("the folder's permissions") << "chmod";
    QTest::newRow("a file's content") << "write";
}

void TestFolderReader::stamp()
{
    QFETCH(QString, change);
    make({u"list/"_s, u"list/a.txt"_s});
    const QString folder = path(u"list"_s);
    FolderStamp s;
#ifdef Q_OS_WIN
    // Every reading goes to the disk here.
    readFolder(folder, reading(true, false), &s);
    QVERIFY(!s.comparable);
    QVERIFY(!unchangedSince(folder, s));
#else
    const QByteArray fs = QStorageInfo(folder).fileSystemType();
    if (!QList<QByteArray>{"ext2", "ext3", "ext4", "tmpfs", "xfs", "btrfs"}.contains(fs))
        QSKIP("the temporary folder's file system is always read anew");
    // A folder's times tell of a change only once they are older than the clock's tick.
    QTRY_VERIFY_WITH_TIMEOUT((readFolder(folder, reading(true, false), &s), s.comparable), 10000);
    QVERIFY(unchangedSince(folder, s));

    if (change == QLatin1String("create"))
        QVERIFY(writeFile(path(u"list/b.txt"_s)));
    else if (change == QLatin1String("remove"))
        QVERIFY(QFile::remove(path(u"list/a.txt"_s)));
    else if (change == QLatin1String("rename"))
        QVERIFY(QFile::rename(path(u"list/a.txt"_s), path(u"list/b.txt"_s)));
    else if (change == QLatin1String("chmod"))
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    else if (change == QLatin1String("write"))
        QVERIFY(writeFile(path(u"list/a.txt"_s), "other content"));
    // Only what changes the entries tells.
    QCOMPARE(unchangedSince(folder, s), change.isEmpty() || change == QLatin1String("write"));
    QVERIFY(QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    // A time ahead of the clock is no settled one either.
    QVERIFY(keepUnsettled(folder));
    readFolder(folder, reading(true, false), &s);
    QVERIFY(!s.comparable);
    QVERIFY(!unchangedSince(folder, s));
#endif
}

// When a folder's times can be compared later, for times given outright: the real clock cannot be
// set, and a folder's change time only ever moves to now.
void TestFolderReader::settledTimes_data()
{
    QTest::addColumn<qint64>("mtime");
    QTest::addColumn<qint64>("ctime");
    QTest::addColumn<bool>("settled");
    // In nanoseconds before a clock at 1000.5 s; a multiple of a second is a time without fraction.
    const qint64 ms = 1000000;
    QTest::newRow("fractions, within the tick") << 50 * ms << 80 * ms << false;
    QTest::newRow("fractions, past the tick") << 150 * ms << 120 * ms << true;
    QTest::newRow("the later of the two counts") << 5000 * ms << 50 * ms << false;
    QTest::newRow("whole seconds, a second back") << 500 * ms << 1500 * ms << false;
    QTest::newRow("whole seconds, not yet two seconds back") << 1500 * ms << 1500 * ms << false;
    QTest::newRow("whole seconds, over two seconds back") << 2500 * ms << 3500 * ms << true;
    QTest::newRow("one whole, one with a fraction") << 1500 * ms << 1200 * ms << true;
    QTest::newRow("ahead of the clock") << -3600000 * ms << 5000 * ms << false;
}

void TestFolderReader::settledTimes()
{
#ifdef Q_OS_WIN
    QSKIP("times are never compared here");
#else
    QFETCH(qint64, mtime);
    QFETCH(qint64, ctime);
    QFETCH(bool, settled);
    const qint64 now = 1000500000000;
    const auto at = [](qint64 ns) { return timespec{time_t(ns / 1000000000), long(ns % 1000000000)}; };
    QCOMPARE(FolderReaderPrivate::timesSettled(at(now - mtime), at(now - ctime), at(now)), settled);
#endif
}

void TestFolderReader::strayBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("Latin-1") << QByteArray("caf\xe9.jpg");
    QTest::newRow("in the extension") << QByteArray("caf\xe9.j\xe9g");
    QTest::newRow("a lead byte without its end") << QByteArray("a\xc3.txt");
    QTest::newRow("an overlong slash") << QByteArray("x\xc0\xafy");
    QTest::newRow("an encoded surrogate") << QByteArray("\xed\xa0\x80.txt");
    QTest::newRow("beyond the last character") << QByteArray("\xf4\x90\x80\x80");
    QTest::newRow("a replacement character's bytes, and a stray byte") << QByteArray("\xef\xbf\xbd\xff");
}

// A name that is no UTF-8 is read, and goes back to the system, with its own bytes: as a file, as
// a folder, and in the path of the folder read.
void TestFolderReader::strayBytes()
{
#ifdef Q_OS_WIN
    QSKIP("names are UTF-16 on Windows: there are no bytes to decode");
#else
    QFETCH(QByteArray, name);
    const QByteArray base = QFile::encodeName(tmp->path());
    const QByteArray folder = base + "/in " + name;
    const QByteArray file = folder + '/' + name, sub = folder + "/sub " + name;
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    const int fd = ::open(file.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    QCOMPARE(::mkdir(sub.constData(), 0755), 0);
    // QTemporaryDir would look for them under other names.
    const auto remove = qScopeGuard([&] {
        ::rmdir(sub.constData());
        ::unlink(file.constData());
        ::rmdir(folder.constData());
    });
    const QString path = fromSystemName(folder);
    const FolderEntries read = readFolder(path, reading(true, true));
    QCOMPARE(read.files.toList(), QStringList{fromSystemName(name)});
    QCOMPARE(read.folders.toList(), QStringList{fromSystemName("sub " + name)});
    QCOMPARE(toSystemName(path + u'/' + read.files.at(0)), file);
    QCOMPARE(toSystemName(path + u'/' + read.folders.at(0)), sub);
    checkReadable(path);
    // Its stamp is looked up by the same bytes.
    if (QList<QByteArray>{"ext2", "ext3", "ext4", "tmpfs", "xfs", "btrfs"}.contains(
            QStorageInfo(tmp->path()).fileSystemType())) {
        FolderStamp s;
        QTRY_VERIFY_WITH_TIMEOUT((readFolder(path, reading(true, false), &s), s.comparable), 10000);
        QVERIFY(unchangedSince(path, s));
    }

    // A folder that cannot be read is named as it is shown.
    const QString gone = fromSystemName(folder + "/gone " + name);
    QCOMPARE(errorOf([&] { readFolder(gone, reading(true, false)); }),
             u"Cannot read the folder %1: %2"_s.arg(displayName(gone), systemText(ENOENT)));
#endif
}

QTEST_APPLESS_MAIN(TestFolderReader)
#include "tst_folderreader.moc"
