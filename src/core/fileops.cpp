// SPDX-License-Identifier: MIT
#include "core/fileops.h"
#include "core/fileops_p.h"

#include "core/sysutils.h"

#include <QRandomGenerator>

// The part both systems share; the rest is in fileops_unix.cpp and fileops_win.cpp.

namespace FileOpsPrivate {
// The hook is a function-local static handed out by reference, so the setter below and the file
// operations use the same object. Nothing locks it, and a run's threads may read it: set it while
// no run is working.
std::function<void(const QString &)> &beforePublish()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

std::function<void(const QString &)> &nameReserved()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

std::function<void(qint64)> &duringCopy()
{
    static std::function<void(qint64)> hook;
    return hook;
}

std::function<void(const char *)> &beforeStep()
{
    static std::function<void(const char *)> hook;
    return hook;
}

// A lane reads this when work is posted and it has no thread yet; a thread already started keeps
// running.
bool &threadsRefused()
{
    static bool refused = false;
    return refused;
}

// After a NUL both outputs are left untouched; after an invalid name they are already filled in.
bool splitPath(const QString &path, QString &folder, QString &name)
{
    if (path.contains(QChar(u'\0')))
        return false;
    folder = ExtractFileDir(path);
    name = ExtractFileName(path);
    return isValidFileName(name);
}

QString inFolder(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? name : IncludeTrailingPathDelimiter(folder) + name;
}

QString temporaryName(const QString &target)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString name;
    do {
        name = QLatin1String(TemporaryPrefix);
        quint64 r = QRandomGenerator::global()->generate64();
        // One draw is enough: 36^12 is about 4.7e18, below 2^64. The lowest digit comes first, so
        // r = 37 gives "11" and then ten zeros.
        for (int i = 0; i < TemporaryDigits; ++i, r /= 36)
            name += QLatin1Char(digits[r % 36]);
        name += QLatin1String(TemporarySuffix);
    } while (name == target);
    return name;
}

} // namespace FileOpsPrivate

using namespace FileOpsPrivate;

bool isValidFileName(const QString &name)
{
    // Just these whole names are refused; "..a" passes.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (isPathDelimiter(c) || c.isNull())
            return false;
    }
    return true;
}

bool RenameFile(const QString &OldName, const QString &NewName)
{
    QString oldFolder, oldName, newFolder, newName;
    if (!splitPath(OldName, oldFolder, oldName) || !splitPath(NewName, newFolder, newName) ||
        !samePath(oldFolder, newFolder))
        return false;
    FolderRun run(oldFolder);
    // The folder's sync comes with the run's destructor, after this answer is taken.
    return run.rename(oldName, newName);
}

int CopyFileA(const QString &ExistingFileName, const QString &NewFileName, bool FailIfExists)
{
    QString folder, name;
    if (!splitPath(NewFileName, folder, name))
        return 0;
    FolderRun run(folder);
    // With FailIfExists an accepted copy may still be waiting, unnamed, for its batch; finish()
    // names it, so success needs both.
    return run.copy(ExistingFileName, name, FailIfExists) && run.finish() ? 1 : 0;
}

namespace FileOpsTesting {
void setBeforePublish(std::function<void(const QString &)> hook)
{
    // An empty function switches the hook off, since callers test it before the call.
    beforePublish() = std::move(hook);
}
void setNameReserved(std::function<void(const QString &)> hook)
{
    nameReserved() = std::move(hook);
}
void setDuringCopy(std::function<void(qint64)> hook)
{
    duringCopy() = std::move(hook);
}
void setBeforeStep(std::function<void(const char *)> hook)
{
    beforeStep() = std::move(hook);
}
void setThreadsRefused(bool refused)
{
    threadsRefused() = refused;
}
} // namespace FileOpsTesting
