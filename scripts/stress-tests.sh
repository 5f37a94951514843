#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the suites again and again on a loaded machine, to find the tests whose outcome depends on
# timing or scheduling: the offscreen suites (plain, built with ASan and UBSan, the threaded ones
# built with ThreadSanitizer, and as root also as an ordinary user) at -j$(nproc) with $(nproc) busy
# loops beside them, then the real-window tests with the same load. Prints every failed test of
# every round as it happens, and a last line with the totals.
#
# Usage: bash scripts/stress-tests.sh
# Environment: STRESS_ROUNDS (offscreen rounds, default 20), STRESS_E2E_ROUNDS (real-window
# rounds, default 5), STRESS_LOAD (busy loops, default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${STRESS_ROUNDS:-20}
e2e_rounds=${STRESS_E2E_ROUNDS:-5}
load=${STRESS_LOAD:-$(nproc)}
jobs=$(nproc)
build=$root/build
sanitized=$build/tests/sanitize/build
tsan=$build/tests/tsan/build
as_user=0
[ "$(id -u)" -ne 0 ] || as_user=1
logs=$(mktemp -d)

bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" "$build" -DQV_WERROR=ON >"$logs/build.log" 2>&1 ||
  { cat "$logs/build.log"; exit 1; }

busy=()
stop_load() {
  [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
  busy=()
}
trap 'stop_load; rm -rf "$logs"' EXIT
start_load() {
  for _ in $(seq 1 "$load"); do
    (while :; do :; done) &
    busy+=($!)
  done
}

flakes=0
runs=0
# One round: runs ctest with the given arguments in the given folder; a failed test is a flake.
round() {
  local name=$1 dir=$2
  shift 2
  local log=$logs/round.log
  runs=$((runs + 1))
  if (cd "$dir" && "$@") >"$log" 2>&1; then
    return 0
  fi
  local failed
  failed=$(sed -n '/The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/p')
  if [ -z "$failed" ]; then
    # Not a test that failed (a build, a set-up): show it whole and stop.
    echo "$name: the round itself failed:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
  for t in $failed; do
    flakes=$((flakes + 1))
    echo "FLAKE $name: $t"
    grep -E '^(FAIL!|   Loc:|FAIL: )' "$log" | sed 's/^/    /' | head -n 6 || true
  done
}

start_load
for i in $(seq 1 "$rounds"); do
  round "offscreen round $i" "$build" ctest -LE 'e2e|lint|pkg|sanitize|tsan|user' -j "$jobs" --output-on-failure
  # The sanitized suites as the test command runs them (after the first round, their builds are
  # up to date and cost a few seconds).
  round "sanitized round $i" "$root" bash tests/sanitize/run_sanitized.sh "$root" "$sanitized"
  round "TSan round $i" "$root" bash tests/tsan/run_tsan.sh "$root" "$tsan"
  # As an ordinary user: only root can switch to one (not as root, the rounds above are that).
  if [ "$as_user" -eq 1 ]; then
    round "as-user round $i" "$root" bash tests/user/run_as_user.sh "$build"
  fi
  echo "round $i of $rounds: $flakes flakes so far (${SECONDS} s)"
done
for i in $(seq 1 "$e2e_rounds"); do
  round "real-window round $i" "$build" ctest -L e2e --output-on-failure
  echo "real-window round $i of $e2e_rounds: $flakes flakes so far (${SECONDS} s)"
done
stop_load
kinds="plain, sanitized, TSan"
[ "$as_user" -eq 0 ] || kinds+=" and as an ordinary user"
echo "stress-tests: $flakes flakes in $runs runs ($rounds offscreen rounds $kinds," \
  "$e2e_rounds real-window rounds, $load busy loops, -j$jobs, ${SECONDS} s)"
[ "$flakes" -eq 0 ]
