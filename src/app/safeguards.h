// SPDX-License-Identifier: MIT
#pragma once

// What the program arranges at start-up so that no run is cut short half-way:
// - a file larger than the size limit is one failed copy (SIGXFSZ ignored), not the program's end;
// - the soft limit on open files is raised to the hard one, so that a run's batches have room;
// - TERM, INT and HUP (a logout, Ctrl+C) end the program cleanly after the step in progress: the
//   run in progress stops there, an open question of it is closed, and the program quits.
// Call once the application object exists.
void installRunSafeguards();

// Has one of those signals asked the program to end? The runs look before every step.
bool endRequested();
