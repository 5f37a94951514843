#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds Quorvantel (RelWithDebInfo) into the given folder.
# Usage: bash scripts/build.sh <build folder> [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
