// SPDX-License-Identifier: MIT
#include "platform/opendialog.h"
#include "platform/opendialog_p.h"

#include <QFileInfo>

#include <atomic>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// Settles where Execute's answer comes from: a dropped file first, then the presenter if one is
// set, else the real dialog. The presenter and the reading hook are shared by the whole program,
// and their setters return the previous one so that a caller can restore it.
TOpenDialog::Presenter &presenter()
{
    static TOpenDialog::Presenter p;
    return p;
}
// Counts starts and is never reset, so a caller compares two values.
std::atomic<int> s_folderReadings{0};
TOpenDialog::ReadingHook s_readingHook;
} // namespace

void OpenDialogPrivate::readingStarted()
{
    ++s_folderReadings;
}

void OpenDialogPrivate::readingBegins(const QString &folder)
{
    if (s_readingHook)
        s_readingHook(folder);
}

int TOpenDialog::folderReadings()
{
    return s_folderReadings.load();
}

TOpenDialog::ReadingHook TOpenDialog::setReadingHook(ReadingHook hook)
{
    ReadingHook old = std::move(s_readingHook);
    s_readingHook = std::move(hook);
    return old;
}

TOpenDialog::TOpenDialog(QObject *owner) : QObject(owner) {}

TOpenDialog::Presenter TOpenDialog::setPresenter(Presenter p)
{
    Presenter old = std::move(presenter());
    presenter() = std::move(p);
    return old;
}

QString TOpenDialog::execReal() const
{
    QString chosen = OpenDialogPrivate::showOpenDialog(*this);
#ifdef __GLIBC__
    // The names of a big folder are gone with the window; hand their pages back to the system.
    malloc_trim(0);
#endif
    return chosen;
}

void TOpenDialog::SetDropped(const QString &path)
{
    // A path that is neither file nor folder clears both fields, forgetting an earlier drop.
    const QFileInfo info(path);
    m_droppedFile = info.isFile() ? path : QString();
    m_droppedFolder = info.isDir() ? path : QString();
}

bool TOpenDialog::Execute()
{
    if (!m_droppedFile.isEmpty()) {
        m_fileName = std::exchange(m_droppedFile, QString());
        return true;
    }
    const QString chosen = presenter() ? presenter()(*this) : execReal();
    // Cleared only now, since the dialog reads it while opening; Cancel uses it up too.
    m_droppedFolder.clear();
    // Cancel leaves m_fileName as it was.
    if (chosen.isEmpty())
        return false;
    m_fileName = chosen;
    return true;
}
