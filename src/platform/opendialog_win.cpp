// SPDX-License-Identifier: MIT
#include "platform/opendialog.h"
#include "platform/opendialog_p.h"

#include "platform/forms.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace OpenDialogPrivate {

// The system's own common dialog, through Qt's file dialog (its widget twin where the application
// asks for no native dialogs, as the tests do). The filter's entries become its file types; the
// last chosen file is where it starts.
namespace {

// The window the dialog belongs to: its owner's, else the active one. The system's dialog blocks
// only the window it is given, and the active window can be none for a moment (a click that
// lands while the window manager hands the activation on).
QWidget *ownerWindow(const TOpenDialog &settings)
{
    if (auto *owner = qobject_cast<QWidget *>(settings.parent()); owner && owner->isVisible())
        return owner->window();
    return QApplication::activeWindow();
}

} // namespace

QString showOpenDialog(const TOpenDialog &settings)
{
    QFileDialog dialog(ownerWindow(settings));
    const ActivationReturn back(&dialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // No title of ours: the system gives an untitled open dialog its own, in the user's language.
    const bool mustExist = settings.Options().contains(TOpenDialog::ofFileMustExist);
    dialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The read-only box is never offered; sizing is the system dialog's own.
    dialog.setOption(QFileDialog::ReadOnly, false);
    // "text|patterns|…"; a filter without "|" is one entry that is its own pattern.
    const QStringList parts = settings.Filter().split(u'|');
    QStringList types;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString &text = parts.at(i);
        const QString patterns = i + 1 < parts.size() ? parts.at(i + 1) : text;
        types << (patterns == text
                      ? text
                      : text + QStringLiteral(" (") + QString(patterns).replace(u';', u' ') + u')');
    }
    if (!settings.Filter().isEmpty()) {
        dialog.setNameFilters(types);
        dialog.selectNameFilter(types.value(qBound(1, settings.FilterIndex(), int(types.size())) - 1));
    }
    const QString last = settings.FileName();
    if (!settings.DroppedFolder().isEmpty()) {
        dialog.setDirectory(settings.DroppedFolder());
    } else if (!last.isEmpty()) {
        const QFileInfo info(last);
        if (info.absoluteDir().exists())
            dialog.setDirectory(info.absolutePath());
        if (info.isFile())
            dialog.selectFile(info.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return QDir::toNativeSeparators(QDir::cleanPath(dialog.selectedFiles().constFirst()));
}

} // namespace OpenDialogPrivate
