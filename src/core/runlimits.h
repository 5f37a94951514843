// SPDX-License-Identifier: MIT
#pragma once

// A run takes at most this many files, the first ones of its list; the rest are left as they are.
// The file operations size their batches by it too, so both sides follow this one figure.
constexpr int MaxFilesPerRun = 1000;
