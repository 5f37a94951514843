/*
 * Lists one folder through the Win32 find calls, splitting its entries into files and, on request,
 * sub-folders. The readability check is the same listing with its result thrown away, so both fail
 * with the same errors. No stamp is filled in, so the comparison with an earlier one has a fixed
 * answer.
 */
#include "filectrl.h"
#include "filectrl_p.h"

#include "sysutils.h"

#include <QDir>
#include <algorithm>
#include <cwchar>
#include <windows.h>

namespace FileListPrivate {

QString readErrorMessage(int err)
{
    return windowsErrorMessage(DWORD(err));
}

// Reads the directory entries: never hidden or system ones. (Times are not compared here: every
// reading goes to the disk.)
void readFolder(const QString &folder, bool wantFolders, TRawFolder &out, TFolderStamp *)
{
    const std::wstring pattern = QDir::toNativeSeparators(folder + QStringLiteral("/*")).toStdWString();
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND)
            return; // an empty folder (not even "." in a drive's root)
        throw readError(folder, err);
    }
    do {
        // A continue here jumps to the loop's condition, so a skipped entry still advances the
        // search.
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            continue;
        const bool isFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        if (isFolder && (!wantFolders || std::wcscmp(data.cFileName, L".") == 0 ||
                         std::wcscmp(data.cFileName, L"..") == 0))
            continue;
        const QString name = QString::fromWCharArray(data.cFileName);
        (isFolder ? out.folders : out.files)
            .append(reinterpret_cast<const char16_t *>(name.constData()), name.size());
    } while (FindNextFileW(find, &data));
    // Taken before FindClose, which may overwrite the thread's last error. ERROR_NO_MORE_FILES is
    // the normal end; after any other code the entries found so far stay in out.
    const DWORD err = GetLastError();
    FindClose(find);
    if (err != ERROR_NO_MORE_FILES)
        throw readError(folder, err);
}

bool unchangedSince(const QString &, const TFolderStamp &)
{
    // False makes a caller read again.
    return false;
}

void checkReadable(const QString &folder)
{
    TRawFolder none;
    readFolder(folder, false, none, nullptr);
}

} // namespace FileListPrivate
