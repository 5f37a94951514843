// SPDX-License-Identifier: MIT
#include "testfiles.h"

#include <QDir>
#include <QFile>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#endif

// Creates, reads and lists real files and folders for tests through Qt, and shifts a folder's
// times; makeEntries writes its files through writeFile, with that function's default content.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened and an empty one give the same result.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList namesIn(const QString &folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

bool makeEntries(const QString &folder, const QStringList &names)
{
    for (const QString &n : names) {
        const QString path = folder + u'/' + n;
        // A folder must come before its files: "a/", "a/b" works, since mkpath creates missing
        // parents and writeFile does not.
        if (!(n.endsWith(u'/') ? QDir().mkpath(path) : writeFile(path)))
            return false;
    }
    return true;
}

Volume testVolume(const QString &root, Volume::Kind kind, const QString &name)
{
    Volume v;
    v.drive = v.root = root;
    v.kind = kind;
    v.name = name;
    return v;
}

bool keepUnsettled(const QString &folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    return true;
#else
    // The first entry, the access time, is left as it is; the second, the modification time, goes
    // 3600 s ahead.
    const timespec ahead[2] = {{0, UTIME_OMIT}, {time(nullptr) + 3600, 0}};
    return utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), ahead, 0) == 0;
#endif
}
