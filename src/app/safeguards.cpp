// SPDX-License-Identifier: MIT
#include "app/safeguards.h"

#include "platform/longrun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <csignal>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {
std::atomic<bool> s_endRequested{false};

// The end asked from the event loop, where it is safe: it ends every loop, so a question that is
// open answers as closed (and one asked later as well), and the run stops after its step.
void endNow()
{
    s_endRequested.store(true);
    QCoreApplication::exit(0);
    // Asked before the event loop runs (a close during the first reading of the list, at
    // start-up), exit() does nothing: the loop then ends as soon as it starts.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

#ifdef Q_OS_UNIX
int s_wake[2] = {-1, -1}; // the handler writes, the event loop reads

void onEndSignal(int)
{
    s_endRequested.store(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(s_wake[1], &byte, 1);
}
#endif
} // namespace

bool endRequested()
{
    return s_endRequested.load();
}

namespace {
std::function<long long()> s_clock;
// When a run's wait first saw the end request (asked on the window's thread only), or -1.
long long s_endSeenAt = -1;

long long now()
{
    if (s_clock)
        return s_clock();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}
} // namespace

bool giveUpStalledStep()
{
    if (!endRequested())
        return false;
    if (s_endSeenAt < 0)
        s_endSeenAt = now();
    return now() - s_endSeenAt >= StallGraceMs;
}

void SafeguardsTesting::forgetEndRequest()
{
    s_endRequested.store(false);
    s_endSeenAt = -1;
}

void SafeguardsTesting::setClock(std::function<long long()> clock)
{
    s_clock = std::move(clock);
}

bool enoughDescriptors(std::string *why)
{
#ifdef Q_OS_UNIX
    struct rlimit files;
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return true;
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= rlim_t(MinDescriptors))
        return true;
    // Below this the window system's libraries fail where they cannot recover (the open dialog's
    // first use ends the program with a trap), so the program does not start at all.
    if (why)
        *why = "quorvantel: too few open files allowed (" + std::to_string(files.rlim_cur) +
               "); it needs at least " + std::to_string(MinDescriptors) + " (ulimit -n)";
    return false;
#else
    Q_UNUSED(why);
    return true;
#endif
}

void installRunSafeguards()
{
#ifdef SIGXFSZ
    // A file larger than the size limit is one failed copy, not the end of the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // A close request of the main window during a run no longer only goes unheard: the program
    // ends as on TERM, after the step in progress.
    LongRun::setCloseRequestHandler(endNow);
#ifdef Q_OS_UNIX
    struct rlimit files;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    if (::pipe2(s_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(s_wake[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buffer[16];
        while (::read(s_wake[0], buffer, sizeof buffer) > 0) {
        }
        QCoreApplication::exit(0); // the handler has asked for the end
    });
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
#endif
}
