// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSet>

#include <functional>

class QWindow;

// A long handler in progress (a run over many files). While one lives the windows keep being
// painted and laid out when the window system asks, the busy cursor shows, and every piece of user
// input (keys, clicks, the wheel, close requests) is discarded, never queued for later, so that
// nothing done during the run can start something after it. Modal windows opened by the run
// itself (its questions) take input as usual. Runs that last over half a second show their
// progress on the desktop's task bar, cleared at the end.
class LongRun : public QObject
{
public:
    LongRun();
    ~LongRun() override;
    LongRun(const LongRun &) = delete;
    LongRun &operator=(const LongRun &) = delete;

    // Between two steps of the run in progress (if any): done of total steps so far. Serves the
    // window when it is time.
    static void progress(int done, int total);

    // From inside one long step (a big copy): serves the window when a run is in progress and it
    // is time.
    static void breathe();

    // Whether a run is in progress.
    static bool running();

    // What a close request of the main window does while a run goes on (the program's end, as the
    // program arranges it); without a handler it is discarded like any other input.
    static void setCloseRequestHandler(std::function<void()> handler);

    // The launcher entry the task-bar progress is sent for.
    static QString launcherUri();

    // Test seams: a hook called at every step of a run (it may make the run slow) and once more
    // with done = -1 when the run ends, before the input that came meanwhile is dropped; and how
    // many pieces of user input runs have discarded.
    using StepHook = std::function<void(int done)>;
    static StepHook setStepHook(StepHook hook);
    static int discardedInput();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void tellBusyChanged();
    void pump(bool force);
    void sendProgress(bool visible, double progress);
    bool belongsToRunWindow(QObject *watched) const;

    int m_total = 0;
    int m_done = 0;
    QElapsedTimer m_started;
    QElapsedTimer m_sincePump;
    qint64 m_lastProgressMs = -1;
    bool m_progressShown = false;
    bool m_pumping = false;
    QSet<QWindow *> m_ownModals; // modal windows opened during the run, with the normal cursor
    LongRun *m_outer;
};
