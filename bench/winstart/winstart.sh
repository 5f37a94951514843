#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up under Wine: how long quorvantel.exe takes from its start to its visible main window,
# against a bare Qt window built and packed the same way (barewindow.exe beside it in the same
# unpacked folder, with the same DLLs and plugins), started the same way: the Windows platform
# plugin on this X display, by scripts/wine-run.sh, in the same Wine prefix.
# Run by `bash scripts/windows.sh bench` through tests/e2e/run_in_x.sh; prints figures and the
# ratio, cold (no Wine server running, as a user's first start) and warm (a Wine server kept).
#   QV_BENCH_FOLDER  the unpacked folder holding quorvantel.exe and barewindow.exe
#   QV_WINEPREFIX    the Wine prefix (made before the first timing)
#   QV_BENCH_ROUNDS  starts of each program per mode (default 7)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
run=$here/../../scripts/wine-run.sh
folder=${QV_BENCH_FOLDER:?}
rounds=${QV_BENCH_ROUNDS:-7}
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export QV_WIN_QT= QV_WINE_NO_RUNTIME_PATH=1 QV_WINE_KEEP_DISPLAY=1
unset QT_QPA_PLATFORM QT_PLUGIN_PATH

stop_wine() {
  WINEPREFIX=$QV_WINEPREFIX "$server" -k 2>/dev/null || true
  WINEPREFIX=$QV_WINEPREFIX "$server" -w 2>/dev/null || true
}

# Seconds from the start of $1 until a visible window titled $2 exists; then ends it.
start_time() {
  local exe=$1 title=$2 t0 t1 pid
  t0=$(date +%s%N)
  (cd "$folder" && exec "$run" "$exe") >/dev/null 2>&1 &
  pid=$!
  local deadline=$((SECONDS + 120))
  until xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || { echo "no window $title within 120 s" >&2; exit 1; }
    sleep 0.01
  done
  t1=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  # Ends the program too (it runs under the Wine server, not as the launcher's child).
  pkill_program
  wait "$pid" 2>/dev/null || true
  echo $(((t1 - t0) / 1000000))
}
pkill_program() {
  if [ "$mode" = cold ]; then
    stop_wine
  else
    # The Wine server stays; only the program's process goes (taskkill by image name).
    "$run" taskkill /f /im "$current" >/dev/null 2>&1 || true
    local deadline=$((SECONDS + 30))
    while xdotool search --onlyvisible --name "^$current_title\$" >/dev/null 2>&1; do
      [ $SECONDS -lt $deadline ] || break
      sleep 0.05
    done
  fi
}

median() { tr ' ' '\n' | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

# The prefix and Wine's font cache exist before the first timing.
"$run" cmd /c exit >/dev/null 2>&1 || true
for mode in cold warm; do
  stop_wine
  [ "$mode" = warm ] && { WINEPREFIX=$QV_WINEPREFIX "$server" -p & }
  declare -A times=([bare]="" [quorvantel]="")
  # One start of each first, not counted; then the two in turn.
  for round in $(seq 0 "$rounds"); do
    for program in bare quorvantel; do
      if [ $program = bare ]; then current=barewindow.exe current_title="Bare Qt window"
      else current=quorvantel.exe current_title=Quorvantel; fi
      ms=$(start_time "$current" "$current_title")
      [ "$round" -gt 0 ] && times[$program]+="$ms "
    done
  done
  bare=$(echo "${times[bare]}" | median)
  ours=$(echo "${times[quorvantel]}" | median)
  printf '%s start (%s rounds): bare Qt window %s ms [%s], quorvantel %s ms [%s], ratio %s\n' \
    "$mode" "$rounds" "$bare" "${times[bare]% }" "$ours" "${times[quorvantel]% }" \
    "$(awk -v a="$ours" -v b="$bare" 'BEGIN {printf "%.2f", a / b}')"
done
stop_wine
