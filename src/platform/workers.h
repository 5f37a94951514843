// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// Threads for work that must not hold the window's thread. None of them is ever required: where a
// thread cannot be started (a limit on threads, processes or address space) the work is done
// where it stands, with the same results; and nothing waits for a thread it could not start.
namespace Workers {

// Starts the work on a thread of its own, which nobody joins: a call that never returns (a dead
// network share) keeps nobody waiting, not even the program's end. False when no thread could be
// started; the work has then not run.
bool startDetached(const std::function<void()> &work);

// Does the work, which must touch no widget, and returns once it is done, rethrowing what it
// raised. The work runs on a thread of its own; should it not be done at once, the windows are
// served meanwhile as during a long run (painted, user input dropped). Where no thread can be
// started, the work is done here and now.
void runServed(const std::function<void()> &work);

// Qt's painting hands big fills to its global thread pool and waits for them; a pool thread that
// cannot be created leaves its share queued for ever, and the window never paints again. Called
// once at start-up: the pool gets one thread, started now and kept, and everything it is given
// later waits for that thread instead of for a new one.
void holdPaintingThread();

// Test seams: refuse every thread from now on, as the system does under a limit; how many starts
// were refused since the program began; and a hook run on the worker's thread before the work of
// runServed (it may block, standing for a slow disk).
void setRefused(bool refused);
int refusedStarts();
using WorkHook = std::function<void()>;
WorkHook setServedWorkHook(WorkHook hook);

} // namespace Workers
