// SPDX-License-Identifier: MIT
#include "platform/workers.h"

#include "platform/longrun.h"

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {
std::atomic<bool> s_refused{false};
std::atomic<int> s_refusedStarts{0};
Workers::WorkHook s_servedHook;

// Work done within this time keeps the window's thread no longer than a short handler does; only
// longer work has the windows served, with the busy cursor and input dropped.
constexpr auto QuietTime = std::chrono::milliseconds(20);
constexpr auto ServeEvery = std::chrono::milliseconds(5);

// A thread for the work, or none where the system refuses one (std::thread reports it, unlike
// QThreadPool, which would leave the work queued for a thread that never comes).
std::optional<std::thread> startThread(const std::function<void()> &work)
{
    if (s_refused.load()) {
        ++s_refusedStarts;
        return std::nullopt;
    }
    try {
        return std::thread(work);
    } catch (const std::exception &) {
        ++s_refusedStarts;
        return std::nullopt;
    }
}
} // namespace

namespace Workers {

bool startDetached(const std::function<void()> &work)
{
    std::optional<std::thread> t = startThread(work);
    if (!t)
        return false;
    t->detach();
    return true;
}

void runServed(const std::function<void()> &work)
{
    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::exception_ptr error;
    };
    State state;
    const WorkHook hook = s_servedHook;
    std::optional<std::thread> worker = startThread([&state, &work, &hook] {
        try {
            if (hook)
                hook();
            work();
        } catch (...) {
            state.error = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.done = true;
        state.finished.notify_one();
    });
    if (!worker) {
        work();
        return;
    }
    auto waitFor = [&state](std::chrono::milliseconds time) {
        std::unique_lock<std::mutex> lock(state.mutex);
        return state.finished.wait_for(lock, time, [&state] { return state.done; });
    };
    if (!waitFor(QuietTime)) {
        // Inside a run its arrangements hold already; otherwise this work is one of its own.
        std::optional<LongRun> busy;
        if (!LongRun::running())
            busy.emplace();
        while (!waitFor(ServeEvery))
            LongRun::breathe();
    }
    worker->join();
    if (state.error)
        std::rethrow_exception(state.error);
}

void holdPaintingThread()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(1);
    pool->start([] {});
}

void setRefused(bool refused)
{
    s_refused = refused;
}

int refusedStarts()
{
    return s_refusedStarts.load();
}

WorkHook setServedWorkHook(WorkHook hook)
{
    WorkHook old = std::move(s_servedHook);
    s_servedHook = std::move(hook);
    return old;
}

} // namespace Workers
