#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the suites whose code runs on threads of its own (the copies and syncs of a run, the runs
# as the window starts them and the lists read after them, the open dialog's and the file lists'
# readings: the list is in tests/CMakeLists.txt) once more with ThreadSanitizer in a build folder
# of their own, and runs them there with their runs under the file-system shim: any report fails
# the suite that made it. Qt itself is not built with the
# sanitizer: the suites link qt_order.cpp, which tells it the order Qt keeps where our code hands
# work to other threads, and nothing is suppressed. tsan_probe checks both: hand-overs pass, a race
# beside them is reported. Usage: run_tsan.sh <source dir> <build dir>
set -euo pipefail
src=$1 build=$2
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TSAN=ON -DQV_WERROR=ON \
  -DQV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }
# Every report is told (not only the first of a suite), and any makes the suite fail.
# Qt is not built with the sanitizer: it sees none of Qt's own reads and writes, and none of the
# locking inside Qt's libraries that orders them (Qt's mutexes wait on futexes it cannot follow).
# Of Qt's accesses it would see only its calls into the C library (memcpy, malloc, free), without
# that order, and tell each as a race: those calls are left out (ignore_noninstrumented_modules),
# the accesses of our code and of Qt's inline code compiled into it are all watched.
# The suites fork children that start threads of their own (a copy killed half-way, a case run as
# another user): the sanitizer would end such a child at once; with die_after_fork=0 it goes on,
# watched as any process.
export TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 history_size=4 \
ignore_noninstrumented_modules=1 die_after_fork=0"
cd "$build"
# The sanitizer's runtime needs the address layout it was made for: on kernels that randomise more
# address bits than it expects it may stop with "unexpected memory mapping". Without the
# randomisation (for these suites only) it runs there too.
setarch "$(uname -m)" -R ctest -j "$(nproc)" --output-on-failure
