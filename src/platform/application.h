// SPDX-License-Identifier: MIT
#pragma once

#include "platform/events.h"
#include "core/sysutils.h"

#include <QApplication>
#include <QString>
#include <functional>
#include <memory>
#include <new>
#include <vector>

class TForm;

// The application object: owns the forms, runs the message loop and is the single dispatch point
// through which every handler set off by a user's action runs.
class TApplication
{
public:
    TApplication(int &argc, char **argv);
    ~TApplication();
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    void Initialize();

    const QString &Title() const { return m_title; }
    void SetTitle(const QString &title);

    // Builds a form owned by the application. The global is assigned before the constructor runs,
    // so the form's own code can reach it while it is being built; it is set back to null if the
    // constructor throws. The first form created becomes the main form.
    template <class T> void CreateForm(T *&reference)
    {
        void *memory = ::operator new(sizeof(T));
        reference = static_cast<T *>(memory);
        try {
            new (memory) T();
        } catch (...) {
            reference = nullptr;
            ::operator delete(memory);
            throw;
        }
        adoptForm(reference);
    }

    TForm *MainForm() const { return m_mainForm; }

    // Shows the main form and processes messages until the main form is closed.
    void Run();
    void Terminate();
    bool Terminated() const { return m_terminated; }

    // The error box: the message, a full stop added when the last character's code is above
    // '.', caption = Title, stop icon, one OK.
    void ShowException(const Exception &E);
    static QString errorBoxText(const QString &message);

    // The dispatch point. EAbort is dropped silently, any other error is shown in the error box,
    // and control returns to the caller (Qt) in every case.
    void HandleException(const std::exception_ptr &error);
    template <class F> void dispatch(F &&handler) noexcept
    {
        try {
            handler();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }

    // The start-up guard: runs the body; an Exception escaping it is shown in the error box, and
    // any other thrown object as an error box without text. Answers 0 in every case.
    int RunGuarded(const std::function<void()> &body) noexcept;

    QApplication *qt() const { return m_qt.get(); }

private:
    void adoptForm(TForm *form);

    std::unique_ptr<QApplication> m_qt;
    QString m_title;
    std::vector<TForm *> m_forms; // in creation order; destroyed in reverse
    TForm *m_mainForm = nullptr;
    bool m_terminated = false;
};

extern TApplication *Application;

// Runs a handler through the dispatch point (or directly when no application object exists).
template <class F> void dispatchEvent(F &&handler) noexcept
{
    if (Application) {
        Application->dispatch(std::forward<F>(handler));
    } else {
        try {
            handler();
        } catch (...) {
        }
    }
}
