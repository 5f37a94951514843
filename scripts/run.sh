#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds and starts Quorvantel: the program alone (no tests, no benchmarks), in build-run/,
# apart from the test build in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Without a display to show the window on there is nothing to build for; a platform chosen by
# hand (offscreen, vnc, ...) is the caller's business.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
  [[ -z "${QT_QPA_PLATFORM:-}" || "$QT_QPA_PLATFORM" == xcb* || "$QT_QPA_PLATFORM" == wayland* ]]; then
  echo "quorvantel: no graphical session found: start it from a desktop, or under xvfb-run" >&2
  exit 1
fi
bash "$root/scripts/deps.sh" --run
bash "$root/scripts/build.sh" "$root/build-run" -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
exec "$root/build-run/src/quorvantel"
