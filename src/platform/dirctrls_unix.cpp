// SPDX-License-Identifier: MIT
#include "platform/dirctrls.h"
#include "platform/dirctrls_p.h"

#include "platform/application.h"
#include "core/sysutils.h"

#include <cerrno>
#include <unistd.h>

namespace DirCtrlsPrivate {

// Makes the folder the process's current folder, or raises EInOutError naming it.
void enterFolder(const QString &folder)
{
    const int failed = ::chdir(toSystemName(folder).constData());
    if (failed != 0)
        throw EInOutError(folderErrorMessage(folder, errno));
}

QString shownRoot(const QString &nativeRoot)
{
    return nativeRoot;
}

} // namespace DirCtrlsPrivate
