#!/usr/bin/env bash
# Sets up, builds and starts Quorvantel: the program alone (no tests, no benchmarks), in build-run/,
# apart from the test build in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" --run
bash "$root/scripts/build.sh" "$root/build-run" -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
exec "$root/build-run/src/quorvantel"
