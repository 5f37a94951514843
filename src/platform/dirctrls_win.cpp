// SPDX-License-Identifier: MIT
#include "platform/dirctrls.h"
#include "platform/dirctrls_p.h"

#include "platform/application.h"
#include "core/sysutils.h"

#include <QDir>
#include <direct.h>
#include <windows.h>

namespace DirCtrlsPrivate {

// Makes the folder the process's current folder, or raises EInOutError naming it.
void enterFolder(const QString &folder)
{
    const int failed = _wchdir(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(folder).utf16()));
    if (failed != 0)
        throw EInOutError(folderErrorMessage(folder, errno));
}

QString shownRoot(const QString &nativeRoot)
{
    return nativeRoot.toLower();
}

} // namespace DirCtrlsPrivate
