// SPDX-License-Identifier: MIT
#include "core/fileops.h"
#include "core/fileops_p.h"

#include "core/sysutils.h"

#include <QDir>
#include <QFile>
#include <windows.h>

using namespace FileOpsPrivate;

struct FolderRun::State {
    QString folder;
    std::function<void()> breathe;
    DWORD error = 0;
    bool ownText = false; // an invalid name: our own words, not the system's

    bool fail(DWORD err)
    {
        error = err;
        ownText = false;
        return false;
    }
    bool failName()
    {
        error = ERROR_INVALID_NAME;
        ownText = true;
        return false;
    }
};

// Every step is written through and published on its own: there is nothing to do at the end.
FolderRun::FolderRun(const QString &folder) : m_state(std::make_unique<State>())
{
    m_state->folder = folder;
}
FolderRun::~FolderRun() = default;
bool FolderRun::finish()
{
    return true;
}
void FolderRun::abandon() {}
void FolderRun::setBreather(std::function<void()> breathe)
{
    m_state->breathe = std::move(breathe);
}
// Every copy here is published on its own, so none is ever accepted without its name.
void FolderRun::setGiveUp(std::function<bool()>) {}
QStringList FolderRun::unnamedCopies() const
{
    return {};
}
QString FolderRun::unnamedError() const
{
    return {};
}

bool FolderRun::nameTaken() const
{
    return m_state->error == ERROR_FILE_EXISTS || m_state->error == ERROR_ALREADY_EXISTS;
}
QString FolderRun::errorString() const
{
    if (m_state->ownText)
        return QStringLiteral("Not a valid file name");
    return m_state->error ? windowsErrorMessage(m_state->error) : QString();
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

bool FolderRun::rename(const QString &oldName, const QString &newName)
{
    State &s = *m_state;
    s.error = 0;
    if (!isValidFileName(oldName) || !isValidFileName(newName))
        return s.failName();
    const QString oldPath = inFolder(s.folder, oldName), newPath = inFolder(s.folder, newName);
    if (oldPath == newPath)
        return attributesOf(native(oldPath)) != INVALID_FILE_ATTRIBUTES ? true : s.fail(GetLastError());
    // Without MOVEFILE_REPLACE_EXISTING the move never replaces; without MOVEFILE_COPY_ALLOWED it
    // never leaves the volume, so it is one rename in the file system.
    return MoveFileExW(native(oldPath).c_str(), native(newPath).c_str(), 0) != 0 ? true
                                                                                 : s.fail(GetLastError());
}

bool FolderRun::copy(const QString &source, const QString &name, bool failIfExists)
{
    State &s = *m_state;
    s.error = 0;
    if (!isValidFileName(name) || source.contains(QChar(u'\0')))
        return s.failName();
    const QString &folder = s.folder;
    const std::wstring target = native(inFolder(folder, name));
    const DWORD existing = attributesOf(target);
    if (existing != INVALID_FILE_ATTRIBUTES) {
        if (failIfExists)
            return s.fail(ERROR_FILE_EXISTS); // spares the copy; the publishing move would refuse it anyway
        // As the system's copy does: a hidden or read-only file is not replaced, nor a folder.
        if (existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
            return s.fail(ERROR_ACCESS_DENIED);
    }
    // CopyFileW carries content, attributes and times. With its fail-if-exists flag it makes the
    // temporary file exclusively, so no file of that name is ever touched: another name is drawn.
    const std::wstring from = native(source);
    const DWORD sourceAttributes = attributesOf(from);
    if (sourceAttributes == INVALID_FILE_ATTRIBUTES)
        return s.fail(GetLastError());
    if (sourceAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return s.fail(ERROR_DIRECTORY);
    std::wstring temporary;
    for (int attempt = 0; attempt < 100 && temporary.empty(); ++attempt) {
        const std::wstring candidate = native(inFolder(folder, temporaryName(name)));
        if (attributesOf(candidate) != INVALID_FILE_ATTRIBUTES)
            continue;
        if (CopyFileW(from.c_str(), candidate.c_str(), TRUE)) {
            temporary = candidate;
            continue;
        }
        const DWORD err = GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
            // Whatever a failed copy left under the name it had just found free goes again.
            removeTemporary(candidate);
            return s.fail(err);
        }
    }
    if (temporary.empty())
        return s.fail(ERROR_BUSY);
    // Durable before any name points at it. The copy gets the source's attributes as they are: a
    // system that marks files of such a name hidden (as Wine does with a leading dot) must not leave
    // the published copy hidden.
    bool ok = flushToDisk(temporary) && SetFileAttributesW(temporary.c_str(), sourceAttributes) != 0;
    DWORD err = ok ? 0 : GetLastError();
    if (ok && beforePublish())
        beforePublish()(QString::fromStdWString(temporary));
    // Published by one move within the folder: without the replace flag it never replaces; with it,
    // the old file is swapped for the complete copy in one step, or stays as it was.
    if (ok) {
        ok = MoveFileExW(temporary.c_str(), target.c_str(),
                         MOVEFILE_WRITE_THROUGH | (failIfExists ? 0 : MOVEFILE_REPLACE_EXISTING)) != 0;
        if (!ok)
            err = GetLastError();
    }
    if (!ok) {
        removeTemporary(temporary);
        return s.fail(err ? err : ERROR_WRITE_FAULT);
    }
    return true;
}
