// SPDX-License-Identifier: MIT
#pragma once

#include "platform/dirctrls.h"
#include "core/volumes.h"

#include <QIcon>

// The pictures of the folder and drive controls. Those drawn here are 16 x 16 pictures drawn at
// the size asked for, in their own colours on a highlighted entry, greyed only when disabled.
// A folder list entry's picture: a folder on the tree path, the open folder, a sub-folder.
QIcon folderIcon(TDirectoryListBox::EntryKind kind);
// A volume's picture in the drive box, one per kind of volume.
QIcon volumeIcon(Volume::Kind kind);
