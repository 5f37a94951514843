// SPDX-License-Identifier: MIT
#include "core/folderreader.h"
#include "core/folderreader_p.h"

#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

using namespace FolderReaderPrivate;

namespace FolderReaderPrivate {

QString readErrorMessage(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace FolderReaderPrivate

namespace {

// Local file systems whose folder times are kept by this kernel, exact to the clock tick. Network
// and FUSE file systems (and any other) may report cached or coarse times: never compared.
bool timesAreExact(const struct statfs &fs)
{
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0xF2F52010: // f2fs
    case 0x2FC12FC1: // zfs
        return true;
    default:
        return false;
    }
}

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The stamp of an open folder, taken before its entries are read.
FolderStamp stampOf(int fd)
{
    FolderStamp s;
    struct stat st;
    struct statfs fs;
    if (fstat(fd, &st) != 0 || fstatfs(fd, &fs) != 0 || !timesAreExact(fs))
        return s;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    s.comparable = timesSettled(st.st_mtim, st.st_ctim, now);
    return s;
}

} // namespace

namespace FolderReaderPrivate {

// A change made within the same clock tick as the last one before the reading would leave the
// times as they are; so a folder changed too recently to tell is not compared later. The kernel's
// tick is a few milliseconds; times without a fraction of a second may come from a file system
// that keeps whole seconds (ext4 with small inodes, ext3), where a change up to a second later
// leaves them as they are, so those count only once they are two seconds old. A time ahead of
// the clock is never settled.
bool timesSettled(const timespec &mtime, const timespec &ctime, const timespec &now)
{
    const qint64 tick = ctime.tv_nsec == 0 && mtime.tv_nsec == 0 ? 2000000000 : 100000000;
    const qint64 latest = std::max(nanoseconds(ctime), nanoseconds(mtime));
    return nanoseconds(now) - latest > tick;
}

} // namespace FolderReaderPrivate

QString currentFolder()
{
    // getcwd's own buffer: a path may be longer than PATH_MAX.
    char *path = getcwd(nullptr, 0);
    if (!path)
        return QString();
    QString folder = fromSystemName(QByteArray(path));
    std::free(path);
    return folder;
}

bool unchangedSince(const QString &folder, const FolderStamp &s)
{
    if (!s.comparable)
        return false;
    struct stat st;
    if (stat(toSystemName(folder).constData(), &st) != 0)
        return false;
    return st.st_dev == s.dev && st.st_ino == s.ino && nanoseconds(st.st_mtim) == nanoseconds(s.mtime) &&
           nanoseconds(st.st_ctim) == nanoseconds(s.ctime);
}

// Reads the directory entries. The entry's type tells what most are, so only links (and file
// systems that do not tell) cost a stat.
FolderEntries readFolder(const QString &folder, const FolderReading &what, FolderStamp *stamp)
{
    FolderEntries out;
    DIR *dir = opendir(toSystemName(folder).constData());
    if (!dir)
        throw readError(folder, errno);
    const int fd = dirfd(dir);
    if (stamp)
        *stamp = stampOf(fd);
    if (what.files) {
        out.files.text.reserve(1 << 14);
        out.files.rows.reserve(1 << 10);
    }
    std::vector<char16_t> ascii;
    // A byte-order mark at a name's start is part of the name: dropped, the name shown would be
    // another file's, or none.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    for (;;) {
        errno = 0;
        const dirent *entry = readdir(dir);
        if (!entry)
            break;
        const char *n = entry->d_name;
        if (n[0] == '.' && (!what.hidden || n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue; // hidden, and "." and ".."
        const unsigned char type = entry->d_type;
        bool isFile = type == DT_REG && what.files;
        bool isFolder = type == DT_DIR && what.folders;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            out.hasLinks = true; // an entry of unknown type may be a link as well
            struct stat st;
            if (fstatat(fd, n, &st, 0) != 0)
                continue;
            isFile = S_ISREG(st.st_mode) && what.files;
            isFolder = S_ISDIR(st.st_mode) && what.folders;
        }
        if (!isFile && !isFolder)
            continue;
        FileNames &names = isFile ? out.files : out.folders;
        qsizetype size = 0;
        bool isAscii = true;
        for (; n[size]; ++size)
            isAscii = isAscii && uchar(n[size]) < 0x80;
        if (isAscii) {
            ascii.assign(n, n + size);
            names.append(ascii.data(), size);
            continue;
        }
        // Qt's decoder is the faster one for the many names that are UTF-8; a name that is not
        // keeps its stray bytes, so that it goes back to the system as it came.
        decoder.resetState();
        QString name = decoder.decode(QByteArrayView(n, size));
        if (decoder.hasError())
            name = fromSystemName(QByteArray::fromRawData(n, size));
        names.append(reinterpret_cast<const char16_t *>(name.constData()), name.size());
    }
    const int err = errno;
    closedir(dir);
    if (err != 0)
        throw readError(folder, err);
    return out;
}

// Opens the folder only: the error a reading would raise, without reading its entries.
void checkReadable(const QString &folder)
{
    DIR *dir = opendir(toSystemName(folder).constData());
    if (!dir)
        throw readError(folder, errno);
    closedir(dir);
}
