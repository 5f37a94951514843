#include "fileops.h"

#include "sysutils.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

// A plain file name: no separator, not "." or "..", not empty.
bool isPlainName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(u'/') && !name.contains(QChar(u'\0'));
}

int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    // renameat2 through syscall: glibc's wrapper is missing on older systems.
    if (::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // The file system does not know the flag: link never replaces either.
    if (::link(from.constData(), to.constData()) != 0)
        return -1;
    if (::unlink(from.constData()) != 0) {
        const int err = errno;
        ::unlink(to.constData());
        errno = err;
        return -1;
    }
    return 0;
}

} // namespace

bool RenameFile(const QString &OldName, const QString &NewName)
{
    const QString oldDir = ExtractFileDir(OldName);
    const QString newDir = ExtractFileDir(NewName);
    const QString newBase = NewName.mid(newDir.size() + (newDir.endsWith(u'/') ? 0 : 1));
    if (!NewName.startsWith(oldDir) || !isPlainName(newBase) || newDir != oldDir)
        return false;
    const QByteArray from = QFile::encodeName(OldName);
    const QByteArray to = QFile::encodeName(NewName);
    if (from == to) {
        struct stat st;
        return ::lstat(from.constData(), &st) == 0;
    }
    return renameNoReplace(from, to) == 0;
}

int CopyFileA(const QString &ExistingFileName, const QString &NewFileName, bool FailIfExists)
{
    const QString dir = ExtractFileDir(NewFileName);
    const QString base = NewFileName.mid(dir.size() + (dir.endsWith(u'/') ? 0 : 1));
    if (!isPlainName(base))
        return 0;
    const QByteArray src = QFile::encodeName(ExistingFileName);
    const QByteArray dst = QFile::encodeName(NewFileName);

    struct stat st;
    if (::stat(src.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    if (FailIfExists) {
        struct stat dstSt;
        if (::lstat(dst.constData(), &dstSt) == 0)
            return 0; // no point copying; the publishing rename would refuse it anyway
    }

    QByteArray tmpl = QFile::encodeName(dir) + "/.qv-copy-XXXXXX";
    const int out = ::mkstemp(tmpl.data());
    if (out < 0)
        return 0;
    ::close(out);
    const QString tmpName = QFile::decodeName(tmpl);
    bool ok = false;
    {
        QFile::remove(tmpName);
        // QFile::copy lets the kernel copy the bytes; it fails rather than replace.
        ok = QFile::copy(ExistingFileName, tmpName);
    }
    if (ok) {
        ok = ::chmod(tmpl.constData(), st.st_mode & 07777) == 0;
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ok = ok && ::utimensat(AT_FDCWD, tmpl.constData(), times, 0) == 0;
    }
    if (ok) {
        if (FailIfExists)
            ok = renameNoReplace(tmpl, dst) == 0;
        else
            ok = ::rename(tmpl.constData(), dst.constData()) == 0;
    }
    if (!ok)
        ::unlink(tmpl.constData());
    return ok ? 1 : 0;
}
