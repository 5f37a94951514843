#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The running window as the desktop sees it: its class is the one the desktop entry names
# (StartupWMClass, how X11 task bars and docks find the entry and its icon), and it offers the
# window manager every drawn icon size.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
make_work

entry=$(find "$(dirname "$QV_BIN")/../packaging" -maxdepth 1 -name '*.desktop' | head -n 1)
[ -f "$entry" ] || fail "no configured desktop entry next to $QV_BIN"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wm_class" ] || fail "$entry names no StartupWMClass"

start_program
class=$(xprop -id "$QV_WIN" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
[ "$class" = "$wm_class" ] || fail "window class '$class', the desktop entry expects '$wm_class'"

# _NET_WM_ICON holds width, height, then width x height pixels, for each picture in turn.
sizes=$(xprop -id "$QV_WIN" -notype 32c _NET_WM_ICON | /usr/bin/python3 -c '
import sys
values = [int(v) for v in sys.stdin.read().split("=", 1)[1].replace(" ", "").split(",") if v]
i, sizes = 0, []
while i + 1 < len(values):
    w, h = values[i], values[i + 1]
    sizes.append(f"{w}x{h}")
    i += 2 + w * h
print(" ".join(sizes))')
[ "$sizes" = "16x16 32x32 48x48 64x64 128x128 256x256" ] || fail "window icon sizes: $sizes"
end_program
echo ok
