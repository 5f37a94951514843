// SPDX-License-Identifier: MIT
#include "core/folderreader.h"
#include "core/folderreader_p.h"

#include <QDir>

namespace FolderReaderPrivate {

EInOutError readError(const QString &folder, int err)
{
    // Both texts go in with one arg call, so a "%2" inside a folder's name is not replaced by the
    // message.
    return EInOutError(QStringLiteral("Cannot read the folder %1: %2")
                           .arg(displayName(QDir::toNativeSeparators(folder)), readErrorMessage(err)));
}

} // namespace FolderReaderPrivate

// If readFolder raises, both output lists still hold what the caller passed in.
void readFolderEntries(const QString &folder, const QString &mask, FileNames &folders, FileNames &files,
                       bool hidden)
{
    FolderReading both;
    both.files = true;
    both.folders = true;
    both.hidden = hidden;
    FolderEntries raw = readFolder(folder, both);
    const QCollator collator = nameCollator();
    Listing f = filterNames(raw.files, MaskMatcher(mask), collator);
    raw.files = FileNames();
    sortNames(f, collator);
    files = std::move(f.names);
    // The caller's mask narrows only the files: with "*.txt", a sub-folder "src" is matched
    // against "*" instead.
    Listing d = filterNames(raw.folders, MaskMatcher(QStringLiteral("*")), collator);
    raw.folders = FileNames();
    sortNames(d, collator);
    folders = std::move(d.names);
}
