// SPDX-License-Identifier: MIT
// Files dropped on a form from a file manager (TForm::SetAcceptFiles, OnDropFiles).
#include "platform/application.h"
#include "platform/forms.h"
#include "platform/longrun.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QToolTip>
#include <QUrl>

namespace {

// The local paths of a drag, in the order given; empty unless the first names an existing file or
// folder, which is what a drop acts on. Special files (pipes, devices) are not files here.
// "file://localhost/..." names a file of this machine as much as "file:///..." does (Qt would
// make it a network path, "//localhost/...").
QUrl withoutLocalHost(QUrl url)
{
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0 &&
        url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        url.setHost(QString());
    return url;
}

QStringList droppedPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &given : data->urls()) {
        const QUrl url = withoutLocalHost(given);
        // Shown in the system's own spelling: on Windows with "\".
        if (url.isLocalFile())
            paths.append(QDir::toNativeSeparators(QFileInfo(url.toLocalFile()).absoluteFilePath()));
    }
    if (paths.isEmpty())
        return paths;
    const QFileInfo first(paths.first());
    if (!first.isFile() && !first.isDir())
        paths.clear();
    return paths;
}

// The one line a drag of locations that are no files of this machine (sftp:, smb:, trash:, web
// addresses) shows beside the pointer: such a drag is refused, and the pointer alone would not
// say why. Empty when the drag holds a local file or no locations at all.
QString notLocalNotice(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    QStringList schemes;
    for (const QUrl &given : data->urls()) {
        const QUrl url = withoutLocalHost(given);
        if (url.isLocalFile())
            return QString();
        const QString scheme = url.scheme().isEmpty() ? url.toString() : url.scheme() + u':';
        if (!schemes.contains(scheme))
            schemes.append(scheme);
    }
    if (schemes.isEmpty())
        return QString();
    return QStringLiteral("Only files on this computer can be dropped here, not %1 locations.")
        .arg(schemes.join(QLatin1String(", ")));
}

// Watches the drags over one form and its controls. The controls that take drops of their own
// (the edits take text) would otherwise keep a file drop from the form: a drag that carries files
// is the form's wherever it is over it. Installed on the application, so that a long run's filter,
// installed later, sees the drag first and discards it.
class FileDropFilter : public QObject
{
public:
    explicit FileDropFilter(TForm *form) : QObject(form), m_form(form) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != m_form)
            return false;
        auto *drag = static_cast<QDropEvent *>(event);
        const QStringList paths = droppedPaths(drag->mimeData());
        if (paths.isEmpty()) {
            const QString notice = notLocalNotice(drag->mimeData());
            if (notice.isEmpty())
                return false; // not files: the control's own business
            if (type != QEvent::Drop)
                QToolTip::showText(widget->mapToGlobal(drag->position().toPoint()), notice, widget);
            drag->ignore();
            return true;
        }
        // While another window is modal the form takes no input, drops included.
        QWidget *modal = QApplication::activeModalWidget();
        if ((modal && modal != m_form) || !m_form->isEnabled()) {
            drag->ignore();
            return true;
        }
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        // The handler runs once the drop is over, as a posted message would: it may open modal
        // windows, and the window system's drag must not stay open, or be overtaken by another
        // drag, meanwhile. Input that came before it may have started a run or opened a modal
        // window since: then it is discarded like any input then.
        if (type == QEvent::Drop && m_form->OnDropFiles) {
            QMetaObject::invokeMethod(
                m_form,
                [form = m_form, paths] {
                    if (LongRun::running() || QApplication::activeModalWidget() || !form->OnDropFiles)
                        return;
                    dispatchEvent([form, &paths] { form->OnDropFiles(form, paths); });
                },
                Qt::QueuedConnection);
        }
        return true;
    }

private:
    TForm *m_form;
};

} // namespace

void TForm::SetAcceptFiles(bool on)
{
    if (on == bool(m_fileDrop))
        return;
    setAcceptDrops(on);
    if (on) {
        m_fileDrop = new FileDropFilter(this);
    } else {
        delete m_fileDrop;
        m_fileDrop = nullptr;
    }
}
