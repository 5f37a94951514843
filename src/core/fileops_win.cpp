#include "fileops.h"
#include "fileops_p.h"

#include "sysutils.h"

#include <QDir>
#include <QFile>
#include <windows.h>

using namespace FileOpsPrivate;

struct FolderRun::State {
};

FolderRun::FolderRun(const QString &) {}
FolderRun::~FolderRun() = default;
bool FolderRun::finish()
{
    return true;
}

namespace {
std::wstring native(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

DWORD attributesOf(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str());
}

// Removes a temporary file of ours, also when the copy made it read-only.
void removeTemporary(const std::wstring &path)
{
    const DWORD attributes = attributesOf(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    DeleteFileW(path.c_str());
}

// Writes the file's data and metadata through to the disk. Flushing needs write access, so a
// read-only copy is made writable for that moment and read-only again.
bool flushToDisk(const std::wstring &path)
{
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    const bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
    if (readOnly && !SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)))
        return false;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = h != INVALID_HANDLE_VALUE && FlushFileBuffers(h) != 0;
    if (h != INVALID_HANDLE_VALUE)
        ok = CloseHandle(h) != 0 && ok;
    if (readOnly)
        ok = SetFileAttributesW(path.c_str(), attributes) != 0 && ok;
    return ok;
}
} // namespace

bool RenameFile(const QString &OldName, const QString &NewName)
{
    QString oldFolder, oldName, newFolder, newName;
    if (!splitPath(OldName, oldFolder, oldName) || !splitPath(NewName, newFolder, newName) ||
        QString::compare(oldFolder, newFolder, Qt::CaseInsensitive) != 0)
        return false;
    if (OldName == NewName)
        return attributesOf(native(OldName)) != INVALID_FILE_ATTRIBUTES;
    // Without MOVEFILE_REPLACE_EXISTING the move never replaces; without MOVEFILE_COPY_ALLOWED it
    // never leaves the volume, so it is one rename in the file system.
    return MoveFileExW(native(OldName).c_str(), native(NewName).c_str(), 0) != 0;
}

int CopyFileA(const QString &ExistingFileName, const QString &NewFileName, bool FailIfExists)
{
    QString folder, name;
    if (!splitPath(NewFileName, folder, name) || ExistingFileName.contains(QChar(u'\0')))
        return 0;
    const std::wstring target = native(NewFileName);
    const DWORD existing = attributesOf(target);
    if (existing != INVALID_FILE_ATTRIBUTES) {
        if (FailIfExists)
            return 0; // spares the copy; the publishing move would refuse it anyway
        // As the system's copy does: a hidden or read-only file is not replaced, nor a folder.
        if (existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
            return 0;
    }
    // CopyFileW carries content, attributes and times. With its fail-if-exists flag it makes the
    // temporary file exclusively, so no file of that name is ever touched: another name is drawn.
    const std::wstring source = native(ExistingFileName);
    const DWORD sourceAttributes = attributesOf(source);
    if (sourceAttributes == INVALID_FILE_ATTRIBUTES || (sourceAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    std::wstring temporary;
    for (int attempt = 0; attempt < 100 && temporary.empty(); ++attempt) {
        const std::wstring candidate = native(inFolder(folder, temporaryName(name)));
        if (attributesOf(candidate) != INVALID_FILE_ATTRIBUTES)
            continue;
        if (CopyFileW(source.c_str(), candidate.c_str(), TRUE)) {
            temporary = candidate;
            continue;
        }
        const DWORD err = GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
            // Whatever a failed copy left under the name it had just found free goes again.
            removeTemporary(candidate);
            return 0;
        }
    }
    if (temporary.empty())
        return 0;
    // Durable before any name points at it. The copy gets the source's attributes as they are: a
    // system that marks files of such a name hidden (as Wine does with a leading dot) must not leave
    // the published copy hidden.
    bool ok = flushToDisk(temporary) && SetFileAttributesW(temporary.c_str(), sourceAttributes) != 0;
    if (ok && beforePublish())
        beforePublish()(QString::fromStdWString(temporary));
    // Published by one move within the folder: without the replace flag it never replaces; with it,
    // the old file is swapped for the complete copy in one step, or stays as it was.
    ok = ok && MoveFileExW(temporary.c_str(), target.c_str(),
                           MOVEFILE_WRITE_THROUGH | (FailIfExists ? 0 : MOVEFILE_REPLACE_EXISTING)) != 0;
    if (!ok)
        removeTemporary(temporary);
    return ok ? 1 : 0;
}
