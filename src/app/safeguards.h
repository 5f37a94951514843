// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

// What the program arranges at start-up so that no run is cut short half-way:
// - a file larger than the size limit is one failed copy (SIGXFSZ ignored), not the program's end;
// - the soft limit on open files is raised to the hard one, so that a run's batches have room;
// - TERM, INT and HUP (a logout, Ctrl+C) end the program cleanly after the step in progress: the
//   run in progress stops there, an open question of it is closed, and the program quits;
// - a close request of the main window while a run goes on (its close box, Alt+F4) does the same;
// - a step that waits on the run's threads is given up once the end is requested, so that a file
//   that never answers (a dead network share) does not keep the program from ending.
// Call once the application object exists.
void installRunSafeguards();

// Before the application object exists: raises the soft limit on open files to the hard one and
// answers whether that leaves the program enough to run at all (its window, the open dialog and a
// copy). Where it does not, *why is the line to tell the user.
bool enoughDescriptors(std::string *why);
// The fewest open files the program is started with.
constexpr long MinDescriptors = 64;

// Has the program been asked to end (one of those signals, or a close request during a run)?
// The runs look before every step.
bool endRequested();

// Asked by a run while it waits for a step (or its end) on its threads: true once the program is
// to end and the wait has gone on for StallGraceMs since the run first saw that. A step that
// ends in time ends as usual, and the copies made get their names; one that stalls (a file that
// never answers) is given up, so that the program can end.
bool giveUpStalledStep();
constexpr long long StallGraceMs = 5000;

namespace SafeguardsTesting {
// Forgets an end request, so that a suite can go on with further runs.
void forgetEndRequest();
// The clock the grace is measured with, in milliseconds (the system's monotonic one if none).
void setClock(std::function<long long()> clock);
} // namespace SafeguardsTesting
