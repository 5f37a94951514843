#include "fileops.h"

#include "sysutils.h"

#include <QFile>
#include <QRandomGenerator>

#ifdef _WIN32
#include <QDir>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#endif

namespace {

std::function<void(const QString &)> &beforePublish()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

bool s_noReplaceUnsupported = false;

// Splits a path into its folder and its last part; false when that part is no valid file name or
// the path holds a NUL (the system would cut the path there).
bool splitPath(const QString &path, QString &folder, QString &name)
{
    if (path.contains(QChar(u'\0')))
        return false;
    folder = ExtractFileDir(path);
    name = ExtractFileName(path);
    return isValidFileName(name);
}

// A name in a folder; an empty folder is the current one.
QString inFolder(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? name : IncludeTrailingPathDelimiter(folder) + name;
}

// A name for the temporary copy: hidden (the file lists never show it), short, and never the name
// being published. The caller creates it exclusively, so an existing file of that name is never
// touched; another name is drawn then.
QString temporaryName(const QString &target)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString name;
    do {
        name = QStringLiteral(".qv-");
        quint64 r = QRandomGenerator::global()->generate64();
        for (int i = 0; i < 12; ++i, r /= 36)
            name += QLatin1Char(digits[r % 36]);
        name += QStringLiteral(".part");
    } while (name == target);
    return name;
}

} // namespace

bool isValidFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (c == u'/' || c.isNull())
            return false;
#ifdef _WIN32
        if (c == u'\\' || c == u':')
            return false;
#endif
    }
    return true;
}

namespace FileOpsTesting {
void setBeforePublish(std::function<void(const QString &)> hook)
{
    beforePublish() = std::move(hook);
}
void setNoReplaceUnsupported(bool on)
{
    s_noReplaceUnsupported = on;
}
} // namespace FileOpsTesting

#ifndef _WIN32

namespace {

// A descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

// Renames without ever replacing: the kernel checks and renames in one step. Where the file system
// does not know the flag (EINVAL), a hard link does the same, since link never replaces either.
bool renameNoReplace(int fromDir, const char *from, int toDir, const char *to)
{
    if (!s_noReplaceUnsupported) {
        if (::syscall(SYS_renameat2, fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL)
            return false;
    }
    if (::linkat(fromDir, from, toDir, to, 0) != 0)
        return false;
    if (::unlinkat(fromDir, from, 0) != 0) {
        const int err = errno;
        ::unlinkat(toDir, to, 0); // the name just made; the file keeps its old one
        errno = err;
        return false;
    }
    return true;
}

// Lets the kernel copy the bytes, from the current offsets to the end of the source: copy_file_range
// (a reflink or an in-kernel copy), else sendfile, else plain reads and writes.
bool copyContent(int in, int out)
{
    constexpr size_t chunk = 1u << 30;
    enum { Range, Sendfile, ReadWrite } how = Range;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n;
        if (how == Range) {
            n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                how = Sendfile;
                continue;
            }
        } else if (how == Sendfile) {
            n = ::sendfile(out, in, nullptr, chunk);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                how = ReadWrite;
                continue;
            }
        } else {
            n = ::read(in, buffer, sizeof buffer);
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(out, buffer + done, size_t(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    return false;
                done += w;
            }
        }
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

bool RenameFile(const QString &OldName, const QString &NewName)
{
    QString oldFolder, oldName, newFolder, newName;
    if (!splitPath(OldName, oldFolder, oldName) || !splitPath(NewName, newFolder, newName) ||
        oldFolder != newFolder)
        return false;
    const QByteArray from = QFile::encodeName(OldName);
    const QByteArray to = QFile::encodeName(NewName);
    if (from == to) {
        struct stat st;
        return ::lstat(from.constData(), &st) == 0;
    }
    return renameNoReplace(AT_FDCWD, from.constData(), AT_FDCWD, to.constData());
}

int CopyFileA(const QString &ExistingFileName, const QString &NewFileName, bool FailIfExists)
{
    QString folder, name;
    if (!splitPath(NewFileName, folder, name) || ExistingFileName.contains(QChar(u'\0')))
        return 0;
    const QByteArray target = QFile::encodeName(name);

    // O_NONBLOCK: a pipe put in the file's place must not hang the run.
    Fd in(::open(QFile::encodeName(ExistingFileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    Fd dir(::open(folder.isEmpty() ? "." : QFile::encodeName(folder).constData(),
                  O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0)
        return 0;
    struct stat existing;
    if (FailIfExists && ::fstatat(dir.fd, target.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return 0; // spares the copy; the publishing rename would refuse it anyway

    QByteArray temporary;
    Fd out(-1);
    for (int attempt = 0; attempt < 100 && out.fd < 0; ++attempt) {
        temporary = QFile::encodeName(temporaryName(name));
        out.fd = ::openat(dir.fd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out.fd < 0 && errno != EEXIST)
            return 0;
    }
    if (out.fd < 0)
        return 0;

    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    bool ok = copyContent(in.fd, out.fd) && ::fchmod(out.fd, st.st_mode & 07777) == 0 &&
              ::futimens(out.fd, times) == 0;
    ok = ::close(out.release()) == 0 && ok; // close reports late write errors on some file systems
    if (ok && beforePublish())
        beforePublish()(inFolder(folder, QFile::decodeName(temporary)));
    if (ok) {
        if (FailIfExists)
            ok = renameNoReplace(dir.fd, temporary.constData(), dir.fd, target.constData());
        else
            ok = ::renameat(dir.fd, temporary.constData(), dir.fd, target.constData()) == 0;
    }
    if (!ok)
        ::unlinkat(dir.fd, temporary.constData(), 0);
    return ok ? 1 : 0;
}

#else // _WIN32

namespace {
std::wstring native(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}
} // namespace

bool RenameFile(const QString &OldName, const QString &NewName)
{
    QString oldFolder, oldName, newFolder, newName;
    if (!splitPath(OldName, oldFolder, oldName) || !splitPath(NewName, newFolder, newName) ||
        QString::compare(oldFolder, newFolder, Qt::CaseInsensitive) != 0)
        return false;
    if (OldName == NewName)
        return GetFileAttributesW(native(OldName).c_str()) != INVALID_FILE_ATTRIBUTES;
    // Without MOVEFILE_REPLACE_EXISTING the move never replaces.
    return MoveFileExW(native(OldName).c_str(), native(NewName).c_str(), 0) != 0;
}

int CopyFileA(const QString &ExistingFileName, const QString &NewFileName, bool FailIfExists)
{
    QString folder, name;
    if (!splitPath(NewFileName, folder, name))
        return 0;
    if (FailIfExists && GetFileAttributesW(native(NewFileName).c_str()) != INVALID_FILE_ATTRIBUTES)
        return 0;
    std::wstring temporary;
    for (int attempt = 0; attempt < 100 && temporary.empty(); ++attempt) {
        const std::wstring candidate = native(inFolder(folder, temporaryName(name)));
        // A plain file: CopyFileW refuses to overwrite a hidden or read-only one.
        HANDLE h = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            temporary = candidate;
        } else if (GetLastError() != ERROR_FILE_EXISTS) {
            return 0;
        }
    }
    if (temporary.empty())
        return 0;
    // CopyFileW carries attributes and times; it overwrites only our own empty temporary file.
    bool ok = CopyFileW(native(ExistingFileName).c_str(), temporary.c_str(), FALSE) != 0;
    // Hidden while it waits to be published, as its name says.
    DWORD attributes = ok ? GetFileAttributesW(temporary.c_str()) : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(temporary.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
    if (ok)
        ok = MoveFileExW(temporary.c_str(), native(NewFileName).c_str(),
                         FailIfExists ? 0 : MOVEFILE_REPLACE_EXISTING) != 0;
    if (ok && attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(native(NewFileName).c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_HIDDEN));
    if (!ok)
        DeleteFileW(temporary.c_str());
    return ok ? 1 : 0;
}

#endif
