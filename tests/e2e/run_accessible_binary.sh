#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A real-window test written with QtTest, run with the accessibility bus of run_in_x.sh switched
# on for it, as a screen reader switches it on: Qt then tells that bus of every change.
set -euo pipefail
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$QV_BIN"
