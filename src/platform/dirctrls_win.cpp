#include "dirctrls.h"
#include "dirctrls_p.h"

#include "application.h"
#include "sysutils.h"

#include <QDir>
#include <direct.h>
#include <windows.h>

namespace DirCtrlsPrivate {

QStringList readSubFolderNames(const QString &folder)
{
    QStringList names;
    const std::wstring pattern = QDir::toNativeSeparators(folder + QStringLiteral("/*")).toStdWString();
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchLimitToDirectories,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND)
            return names; // nothing at all, as in an empty drive root
        throw EInOutError(windowsErrorMessage(err));
    }
    do {
        // The search may also return files; hidden and system folders are not listed.
        const DWORD a = data.dwFileAttributes;
        if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
            continue;
        const QString name = QString::fromWCharArray(data.cFileName);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    } while (FindNextFileW(find, &data));
    // A read that breaks off must not pass for a complete list.
    const DWORD err = GetLastError();
    FindClose(find);
    if (err != ERROR_NO_MORE_FILES)
        throw EInOutError(windowsErrorMessage(err));
    return names;
}

// Makes the folder the process's current folder, or raises EInOutError with the system's message.
void enterFolder(const QString &folder)
{
    const int failed = _wchdir(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(folder).utf16()));
    if (failed != 0)
        throw EInOutError(systemMessage(errno));
}

QString shownRoot(const QString &nativeRoot)
{
    return nativeRoot.toLower();
}

} // namespace DirCtrlsPrivate
