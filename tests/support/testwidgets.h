// SPDX-License-Identifier: MIT
#pragma once

// Helpers for suites of the component library: scripted and real dialogs, beeps. They know
// nothing of the application's forms (testsupport.h adds those).
#include "platform/dialogs.h"
#include "platform/opendialog.h"
#include "testfiles.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

// Records every message box asked for and answers from a script (mrOk when the script is empty).
class ScriptedMessages
{
public:
    ScriptedMessages();
    ~ScriptedMessages();
    void answer(std::initializer_list<int> results) { m_answers.append(results); }
    const QList<MessageBoxRequest> &asked() const { return m_asked; }
    void clear() { m_asked.clear(); }

private:
    QList<int> m_answers;
    QList<MessageBoxRequest> m_asked;
    MessageBoxPresenter m_previous;
};

// Counts beeps instead of sounding them.
class BeepCounter
{
public:
    BeepCounter();
    ~BeepCounter();
    int count() const { return m_count; }
    QList<unsigned> types() const { return m_types; }

private:
    int m_count = 0;
    QList<unsigned> m_types;
    BeepHook m_previous;
};

// Answers the open-file dialog with the next path of a script (an empty path is Cancel).
class ScriptedOpenDialog
{
public:
    ScriptedOpenDialog();
    ~ScriptedOpenDialog();
    void answer(const QString &path) { m_answers.append(path); }
    // The FileName the dialog held each time it was shown.
    const QStringList &startedFrom() const { return m_startedFrom; }

private:
    QStringList m_answers;
    QStringList m_startedFrom;
    TOpenDialog::Presenter m_previous;
};

// Acts once on the next real modal window of type T (the open dialog, a message box) as a user
// would, as soon as it is the active window: before that a key such as a shortcut would be dropped
// and the window would wait forever. The window runs its own event loop, so this polls, until it
// has acted or is destroyed. Should no such window come within 20 s, the modal dialog up instead
// is rejected: the test fails rather than hangs.
template <class T> class RealModalDriver : public QObject
{
public:
    explicit RealModalDriver(std::function<void(T *)> act) : m_act(std::move(act))
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }
    // The window came and was acted on.
    bool found = false;

private:
    void poll()
    {
        auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
        if (window && window->isVisible() && window->isActiveWindow()) {
            m_timer.stop();
            found = true;
            m_act(window);
        } else if (m_deadline.hasExpired()) {
            m_timer.stop();
            if (auto *other = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                other->reject();
        }
    }

    std::function<void(T *)> m_act;
    QTimer m_timer;
    QDeadlineTimer m_deadline{20000};
};

// Types a name into the real open dialog's name field and presses Enter, as a user does.
void typeAndEnter(QDialog *openDialog, const QString &text);

// Answers the next real open dialog with a path: the path typed as its name, Enter pressed.
class RealOpenDialogAnswer : public RealModalDriver<QDialog>
{
public:
    explicit RealOpenDialogAnswer(const QString &path)
        : RealModalDriver<QDialog>([path](QDialog *d) { typeAndEnter(d, path); })
    {}
};

// Waits for the next real message box to open (no presenter installed), records what it shows and
// then acts on it as a user would (click a button, press a key, close it).
class RealMessageBoxDriver : public RealModalDriver<QMessageBox>
{
public:
    explicit RealMessageBoxDriver(const std::function<void(QMessageBox *)> &act);
    QString title, text, defaultButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    Qt::WindowModality modality = Qt::NonModal;
    QPoint centre;

    // The box's button with this text, or null.
    static QAbstractButton *button(QMessageBox *box, const QString &text);
    // Closes the box as its close box or Alt+F4 does: a close event from the window system.
    static void closeByFrame(QMessageBox *box);

private:
    void record(QMessageBox *box);
};
