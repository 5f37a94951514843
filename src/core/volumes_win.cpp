// SPDX-License-Identifier: MIT
#include "core/volumes.h"
#include "core/volumes_p.h"

#include <QDir>
#include <QStringList>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <windows.h>

namespace VolumesPrivate {

// Lists the Windows drives and answers path questions on drive letters. systemVolumes asks the
// system for the drive roots, sorts each by type and fetches a name in a way that depends on that
// type. The path functions never consult that list: they read the drive or root from the text
// alone. A drive is one lower-case letter without its colon, and lowering the key lets "C" and "c"
// share one remembered folder.
QString driveKey(const QString &drive)
{
    return drive.toLower();
}

QList<Volume> systemVolumes()
{
    QList<Volume> volumes;
    using GetConnection = DWORD(WINAPI *)(LPCWSTR, LPWSTR, LPDWORD);
    // Loaded at run time, so the library needs no extra import library to link.
    static const auto getConnection = reinterpret_cast<GetConnection>(
        reinterpret_cast<void *>(GetProcAddress(LoadLibraryW(L"mpr.dll"), "WNetGetConnectionW")));
    // The roots of the drives present, "C:\\" and so on, one after another, each ended by a NUL.
    wchar_t roots[26 * 4 + 1] = {0};
    const DWORD length = GetLogicalDriveStringsW(DWORD(std::size(roots) - 1), roots);
    // Zero means failure; a length beyond the buffer is the size it would have needed. All 26
    // drives take 26 * 4 = 104 characters, which fit.
    if (length == 0 || length >= std::size(roots))
        return volumes;
    // Each step skips "C:\" and its NUL, four characters; an empty entry ends the list.
    for (const wchar_t *entry = roots; *entry; entry += wcslen(entry) + 1) {
        if (!iswalpha(entry[0]) || entry[1] != L':')
            continue;
        const wchar_t letter = towlower(entry[0]);
        // The system calls want the trailing backslash, while v.root keeps the forward slash of Qt
        // paths.
        const wchar_t root[] = {letter, L':', L'\\', 0};
        Volume v;
        v.drive = QString(QChar(char16_t(letter)));
        v.root = v.drive + QStringLiteral(":/");
        switch (GetDriveTypeW(root)) {
        case DRIVE_REMOVABLE:
            v.kind = Volume::Removable;
            break;
        case DRIVE_FIXED:
            v.kind = Volume::Fixed;
            break;
        case DRIVE_CDROM:
            v.kind = Volume::CDRom;
            break;
        case DRIVE_RAMDISK:
            v.kind = Volume::RamDisk;
            break;
        case DRIVE_REMOTE:
            v.kind = Volume::Network;
            break;
        default:
            // Leaves out unknown types and roots that do not exist; this continues the loop over
            // the drives, not just the switch.
            continue;
        }
        wchar_t name[MAX_PATH + 1] = {0};
        if (v.kind == Volume::Network) {
            // The connection is looked up by "z:" without a backslash; if that fails, the drive is
            // still listed.
            const wchar_t local[] = {letter, L':', 0};
            DWORD size = MAX_PATH;
            if (getConnection && getConnection(local, name, &size) == NO_ERROR)
                v.name = QString::fromWCharArray(name);
        } else if (v.kind != Volume::Removable) {
            // A drive without a medium answers with an error, not with a system message box.
            const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
            if (GetVolumeInformationW(root, name, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0))
                v.name = QString::fromWCharArray(name);
            // The error mode belongs to the whole process, so it is put back whether or not the
            // query succeeded.
            SetErrorMode(previous);
        }
        volumes.append(v);
    }
    return volumes;
}

QString volumeRootOf(const QString &path)
{
    // Expects forward slashes: "c:/users/x" and a bare "c:" both give "c:/".
    if (path.size() >= 2 && path[1] == u':')
        return path.left(2) + u'/';
    // A network path: the server and share are its root.
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    // "//server/share/dir" gives "//server/share"; with fewer than two parts the path comes back
    // unchanged.
    return parts.size() >= 2 ? QStringLiteral("//") + parts[0] + u'/' + parts[1] : path;
}

QString driveFallbackFolder(const QString &drive)
{
    return drive + QStringLiteral(":/");
}

QString driveText(const QString &drive)
{
    QString text = drive;
    text += u':';
    return text;
}

} // namespace VolumesPrivate

using namespace VolumesPrivate;

QString volumeOf(const QString &path)
{
    const QString p = QDir::fromNativeSeparators(path);
    // "C:\Temp" gives "c"; a network path has no letter and gives a null string.
    return p.size() >= 2 && p[1] == u':' ? p.left(1).toLower() : QString();
}

QString treeRootOf(const QString &path, const QString &drive)
{
    Q_UNUSED(drive);
    return volumeRootOf(path);
}
