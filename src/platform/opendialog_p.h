// SPDX-License-Identifier: MIT
#pragma once

#include "platform/opendialog.h"

#include <QString>

// Internal to the open-file dialog: each system's real dialog (opendialog_unix.cpp,
// opendialog_win.cpp).
namespace OpenDialogPrivate {

// Shows the real dialog, application-modal, for the dialog's settings; the chosen file's full path
// in the system's separators, or an empty text when the user cancelled.
QString showOpenDialog(const TOpenDialog &settings);

// Told by the real dialog as it starts a reading of a folder, on the window's thread; and as
// the reading begins, on the reading's thread.
void readingStarted();
void readingBegins(const QString &folder);

} // namespace OpenDialogPrivate
