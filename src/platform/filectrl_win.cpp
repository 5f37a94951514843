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
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            continue;
        const bool isFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        if (isFolder && (!wantFolders || std::wcscmp(data.cFileName, L".") == 0 ||
                         std::wcscmp(data.cFileName, L"..") == 0))
            continue;
        const QString name = QString::fromWCharArray(data.cFileName);
        appendName(isFolder ? out.folders : out.files, reinterpret_cast<const char16_t *>(name.constData()),
                   name.size());
    } while (FindNextFileW(find, &data));
    const DWORD err = GetLastError();
    FindClose(find);
    if (err != ERROR_NO_MORE_FILES)
        throw readError(folder, err);
}

bool unchangedSince(const QString &, const TFolderStamp &)
{
    return false;
}

void checkReadable(const QString &folder)
{
    TRawFolder none;
    readFolder(folder, false, none, nullptr);
}

void collatedOrder(const TFileNames &names, const QCollator &collator, std::vector<quint32> &order)
{
    const auto byText = [&names](quint32 a, quint32 b) { return textBefore(names, a, b); };
    // The system's comparison itself, as its sorted list box orders strings: Wine's sort keys
    // (LCMapStringEx) order "." after digits, its CompareStringEx and Windows before them.
    order.resize(names.rows.size());
    for (quint32 i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        const int c = collator.compare(names.view(names.rows[a]), names.view(names.rows[b]));
        return c != 0 ? c < 0 : byText(a, b);
    });
}

} // namespace FileListPrivate
