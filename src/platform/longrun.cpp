// SPDX-License-Identifier: MIT
#include "platform/longrun.h"

#include "platform/application.h"
#include "platform/forms.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QVariantMap>
#include <QThread>
#include <QWidget>
#include <QWindow>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef Q_OS_LINUX
#include <QDBusConnection>
#include <QDBusMessage>
#endif

namespace {
LongRun *s_current = nullptr;
LongRun::StepHook s_stepHook;
std::function<void()> s_closeRequested;
int s_discarded = 0;
// The window is served this often during a run; input is looked at only to be dropped.
constexpr qint64 PumpIntervalMs = 30;
// Runs shorter than this show no progress.
constexpr qint64 ProgressAfterMs = 500;
constexpr qint64 ProgressIntervalMs = 200;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}
} // namespace

LongRun::LongRun() : m_outer(s_current)
{
    m_started.start();
    m_sincePump.start();
    if (m_outer)
        return; // a nested run lives inside the outer one's arrangements
    s_current = this;
    QCoreApplication::instance()->installEventFilter(this);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    tellBusyChanged();
}

LongRun::~LongRun()
{
    if (m_outer)
        return;
    if (s_stepHook)
        s_stepHook(-1);
    // Input that reached us while the run went on, but has not been handled yet, is dropped too:
    // first everything the window system has sent so far, then one more pass.
    QGuiApplication::sync();
    pump(true);
    if (m_progressShown)
        sendProgress(false, 0);
    for (int i = 0; i < m_ownModals.size(); ++i)
        QGuiApplication::restoreOverrideCursor();
    QGuiApplication::restoreOverrideCursor();
    QCoreApplication::instance()->removeEventFilter(this);
    s_current = nullptr;
#ifdef __GLIBC__
    // A big folder's reading after the run leaves free pages behind; they go back to the system.
    malloc_trim(0);
#endif
    // Only now, with nothing more discarded, do the windows read as taking input again.
    tellBusyChanged();
}

// The windows read busy while a run goes on (see the forms' accessible interface): screen readers
// hear of the change.
void LongRun::tellBusyChanged()
{
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    changed.busy = true;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        QAccessibleStateChangeEvent event(w, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void LongRun::progress(int done, int total)
{
    if (!s_current)
        return;
    s_current->m_done = done;
    s_current->m_total = total;
    if (s_stepHook)
        s_stepHook(done);
    s_current->pump(false);
}

LongRun::StepHook LongRun::setStepHook(StepHook hook)
{
    StepHook old = std::move(s_stepHook);
    s_stepHook = std::move(hook);
    return old;
}

void LongRun::setCloseRequestHandler(std::function<void()> handler)
{
    s_closeRequested = std::move(handler);
}

int LongRun::discardedInput()
{
    return s_discarded;
}

void LongRun::breathe()
{
    if (s_current)
        s_current->pump(false);
}

void LongRun::pump(bool force)
{
    // Only the GUI thread serves the window; work done off it that breathes waits.
    if (m_pumping || (!force && m_sincePump.elapsed() < PumpIntervalMs) ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    m_pumping = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_sincePump.restart();
    m_pumping = false;
    const qint64 ms = m_started.elapsed();
    if (!force && ms >= ProgressAfterMs && m_total > 0 &&
        (m_lastProgressMs < 0 || ms - m_lastProgressMs >= ProgressIntervalMs)) {
        m_lastProgressMs = ms;
        sendProgress(true, qBound(0.0, double(m_done) / m_total, 1.0));
    }
}

bool LongRun::running()
{
    return s_current != nullptr;
}

QString LongRun::launcherUri()
{
    // The desktop entry the program said it belongs to (its identity is the app's to give).
    return QStringLiteral("application://") + QGuiApplication::desktopFileName() + QStringLiteral(".desktop");
}

void LongRun::sendProgress(bool visible, double progress)
{
    m_progressShown = visible;
#ifdef Q_OS_LINUX
    // The launcher entry protocol that KDE Plasma's task manager and the common docks follow.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/io/github/quorvantel/LauncherEntry"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), progress);
    properties.insert(QStringLiteral("progress-visible"), visible);
    signal << launcherUri() << properties;
    bus.send(signal);
#else
    Q_UNUSED(progress);
#endif
}

bool LongRun::belongsToRunWindow(QObject *watched) const
{
    QWindow *window = nullptr;
    if (watched->isWidgetType())
        window = static_cast<QWidget *>(watched)->window()->windowHandle();
    else if (watched->isWindowType())
        window = static_cast<QWindow *>(watched);
    return window && m_ownModals.contains(window);
}

bool LongRun::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWindowType()) {
        // A question of the run: the normal cursor over it while it is up.
        auto *window = static_cast<QWindow *>(watched);
        if (type == QEvent::Show && window->modality() != Qt::NonModal && !m_ownModals.contains(window)) {
            m_ownModals.insert(window);
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        } else if (type == QEvent::Hide && m_ownModals.remove(window)) {
            QGuiApplication::restoreOverrideCursor();
        }
        return false;
    }
    if (!isUserInput(type) || belongsToRunWindow(watched))
        return false;
    if (type == QEvent::Close) {
        event->ignore();
        // The main window closes only once the run has stopped; the handler asks for that.
        QWidget *main = Application ? Application->MainForm() : nullptr;
        if (s_closeRequested && main && (watched == main || watched == main->windowHandle()))
            s_closeRequested();
    }
    ++s_discarded;
    return true;
}
