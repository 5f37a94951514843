#!/usr/bin/env bash
# Sets up, builds and starts Quorvantel.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
exec "$root/build/src/quorvantel"
