#include "dirctrls.h"
#include "dirctrls_p.h"

#include "application.h"
#include "sysutils.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DirCtrlsPrivate {

QStringList readSubFolderNames(const QString &folder)
{
    QStringList names;
    DIR *dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        throw EInOutError(systemMessage(errno));
    const int fd = dirfd(dir);
    for (;;) {
        errno = 0;
        const dirent *entry = readdir(dir);
        if (!entry)
            break;
        if (entry->d_name[0] == '.')
            continue; // hidden, and "." / ".."
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st;
            isFolder = fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        // A name that is no valid text could not be opened again under the name shown.
        const QString name = QFile::decodeName(entry->d_name);
        if (isFolder && QFile::encodeName(name) == entry->d_name)
            names.append(name);
    }
    // A read that breaks off must not pass for a complete list.
    const int err = errno;
    closedir(dir);
    if (err != 0)
        throw EInOutError(systemMessage(err));
    return names;
}

// Makes the folder the process's current folder, or raises EInOutError with the system's message.
void enterFolder(const QString &folder)
{
    const int failed = ::chdir(QFile::encodeName(folder).constData());
    if (failed != 0)
        throw EInOutError(systemMessage(errno));
}

QString shownRoot(const QString &nativeRoot)
{
    return nativeRoot;
}

} // namespace DirCtrlsPrivate
