#pragma once

// Helpers for suites of the component library: scripted and real dialogs, beeps. They know
// nothing of the application's forms (testsupport.h adds those).
#include "dialogs.h"
#include "opendialog.h"
#include "testfiles.h"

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

// Waits for the next real message box to open (no presenter installed), records what it shows and
// then acts on it as a user would (click a button, press a key, close it).
class RealMessageBoxDriver : public QObject
{
public:
    explicit RealMessageBoxDriver(std::function<void(QMessageBox *)> act);
    bool found = false;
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
    void poll();
    QTimer m_timer;
    std::function<void(QMessageBox *)> m_act;
};
