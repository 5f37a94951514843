#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what the include lines of the program's sources say: every header of the program is
# included by its layer's name ("core/fileops.h"), a layer includes nothing from a layer above it
# (app -> platform -> core), and every source file carries its licence line.
# Usage: check_layers.sh <source dir>
set -euo pipefail
cd "$1"
status=0
allowed() { # $1 layer: the layers its files may include
  case $1 in
    core) echo core ;;
    platform) echo "core platform" ;;
    app) echo "core platform app" ;;
  esac
}
for layer in core platform app; do
  for f in src/$layer/*.cpp src/$layer/*.h; do
    while IFS= read -r line; do
      header=${line#*\"}
      header=${header%%\"*}
      case $header in
        */*)
          below=${header%%/*}
          if ! [[ " $(allowed "$layer") " == *" $below "* ]]; then
            echo "$f: includes $header from a layer above it" >&2
            status=1
          fi
          ;;
        ui_*.h | version.h) ;; # generated
        *)
          echo "$f: includes \"$header\" without its layer" >&2
          status=1
          ;;
      esac
    done < <(grep -E '^\s*#\s*include\s+"' "$f" || true)
  done
done
for f in $(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tests/*.c' 'bench/*.cpp' 'bench/*.h'); do
  head -n 3 "$f" | grep -q 'SPDX-License-Identifier:' || { echo "$f: no SPDX-License-Identifier line" >&2; status=1; }
done
[ $status -eq 0 ] && echo "layers and licence lines as they should be"
exit $status
