#include "folderreader.h"
#include "folderreader_p.h"

#include <QDir>

namespace FolderReaderPrivate {

EInOutError readError(const QString &folder, int err, const TFolderReading &what)
{
    if (!what.errorNamesFolder)
        return EInOutError(readErrorMessage(err));
    return EInOutError(QStringLiteral("Cannot read the folder %1: %2")
                           .arg(QDir::toNativeSeparators(folder), readErrorMessage(err)));
}

} // namespace FolderReaderPrivate
