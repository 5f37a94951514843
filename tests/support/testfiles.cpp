#include "testfiles.h"

#include <QDir>
#include <QFile>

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
        if (!(n.endsWith(u'/') ? QDir().mkpath(path) : writeFile(path)))
            return false;
    }
    return true;
}

TVolume testVolume(const QString &root, TVolume::Kind kind, const QString &name)
{
    TVolume v;
    v.drive = v.root = root;
    v.kind = kind;
    v.name = name;
    return v;
}
