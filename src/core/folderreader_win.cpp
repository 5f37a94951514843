// SPDX-License-Identifier: MIT
#include "core/folderreader.h"
#include "core/folderreader_p.h"

#include <QDir>
#include <cwchar>
#include <windows.h>

using namespace FolderReaderPrivate;

namespace FolderReaderPrivate {

QString readErrorMessage(int err)
{
    return windowsErrorMessage(DWORD(err));
}

} // namespace FolderReaderPrivate

// Reads the directory entries. (Times are not compared here: every reading goes to the disk.) A
// reading of the sub-folders alone asks only for them, where the file system can tell.
FolderEntries readFolder(const QString &folder, const FolderReading &what, FolderStamp *)
{
    FolderEntries out;
    const std::wstring pattern = QDir::toNativeSeparators(folder + QStringLiteral("/*")).toStdWString();
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                   what.files ? FindExSearchNameMatch : FindExSearchLimitToDirectories,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND)
            return out; // an empty folder (not even "." in a drive's root)
        throw readError(folder, int(err));
    }
    do {
        if (!what.hidden && (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
            continue;
        // The search for folders may return files as well.
        const bool isFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        if (isFolder ? !what.folders || std::wcscmp(data.cFileName, L".") == 0 ||
                           std::wcscmp(data.cFileName, L"..") == 0
                     : !what.files)
            continue;
        const QString name = QString::fromWCharArray(data.cFileName);
        (isFolder ? out.folders : out.files)
            .append(reinterpret_cast<const char16_t *>(name.constData()), name.size());
    } while (FindNextFileW(find, &data));
    const DWORD err = GetLastError();
    FindClose(find);
    if (err != ERROR_NO_MORE_FILES)
        throw readError(folder, int(err));
    return out;
}

QString currentFolder()
{
    return QDir::currentPath();
}

bool unchangedSince(const QString &, const FolderStamp &)
{
    return false;
}

void checkReadable(const QString &folder)
{
    FolderReading files;
    files.files = true;
    readFolder(folder, files);
}
