// SPDX-License-Identifier: MIT
// Works the system's open dialog from a thread of its own while the program waits in its modal
// loop: finds it by its class and owner, reads its controls and sends the messages a user's
// clicks and keys send. Kept apart from the program's headers, whose names clash with the
// system's.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <thread>

// Waits until `ready` holds, polling as QTRY_ does, for at most two minutes (a window may take
// that long to appear on a loaded machine under Wine).
bool waitUntil(const std::function<bool()> &ready);

class SystemDialog
{
public:
    enum Control { FileName, FileType };
    enum Button { Open, Cancel };

    explicit SystemDialog(quintptr hwnd) : m_hwnd(hwnd) {}
    bool isShown() const;
    // Whether the window that owns the dialog takes input while it is open.
    bool ownerTakesInput() const;

    QString text(Control control) const;
    void type(Control control, const QString &text) const;
    // Posted as a click posts it, since the dialog may then open a box of its own.
    void press(Button button) const;
    void closeBox() const;
    // Escape typed in the file name field.
    void escape() const;
    // Waits until the dialog has closed; false when it stays open.
    bool closes() const;

    QStringList fileTypes() const;
    // The names the folder view lists.
    QStringList listed() const;
    // The entries under the navigation's computer node, opened as a click on its box opens it.
    QStringList drives() const;
    // Waits for the box the dialog opens over itself, reads its message into `message` and
    // closes it with its OK; false when no box came or it did not close.
    bool answerBox(QString *message) const;
    // Repaints the dialog now, so that a picture of the screen shows it whole.
    void paint() const;

private:
    quintptr m_hwnd;
};

// Works the next open dialog that the window `owner` owns with `steps`, on a thread of its own.
// The steps end with the dialog closed; one they leave open is a failure and is cancelled, so
// that the modal loop always returns. Failures are noted, and read once the loop has returned.
class DialogDriver
{
public:
    using Steps = std::function<void(const SystemDialog &, QStringList &failures)>;
    DialogDriver(quintptr owner, Steps steps);
    ~DialogDriver() { finish(); }
    DialogDriver(const DialogDriver &) = delete;
    DialogDriver &operator=(const DialogDriver &) = delete;
    // Waits for the steps to end; their failures, if any.
    QStringList finish();

private:
    QStringList m_failures;
    std::thread m_thread;
};
