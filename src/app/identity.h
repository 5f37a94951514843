// SPDX-License-Identifier: MIT
#pragma once

// Tells Qt who the program is: its name, version and organisation (from the generated version.h),
// the desktop entry it belongs to, and its window icon in every size it is drawn in.
void applyIdentity();
