#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CMakePresets.json: a schema CMake 3.25 (Debian 12) reads, and each configure preset the same
# folder and options as the script that makes that build: the run and test builds as
# scripts/build.sh makes them for scripts/run.sh and scripts/test.sh, the sanitizer builds as
# tests/sanitize and tests/tsan make them. An option changed in one place only fails here.
# Usage: check_presets.sh <source dir>
set -euo pipefail
src=$1
(cd "$src" && cmake --list-presets=all >/dev/null) || { echo "FAIL: cmake cannot read CMakePresets.json" >&2; exit 1; }
python3 - "$src" <<'PY'
import json, re, sys
src = sys.argv[1]
def read(path):
    with open(f"{src}/{path}") as f:
        return f.read()
presets = json.loads(read("CMakePresets.json"))
failures = []
if presets["version"] > 3:
    failures.append(f"schema version {presets['version']}: CMake 3.25 needs 3 or lower")
def options(text):
    # The -D options of the script's cmake or build.sh command lines (continued lines joined).
    text = text.replace("\\\n", " ")
    found = {}
    for line in text.splitlines():
        if line.lstrip().startswith("#") or not re.search(r"\bcmake -S|build\.sh\"", line):
            continue
        found.update(re.findall(r"-D([A-Z_]+)=(\S+)", line))
    return found
build_sh = options(read("scripts/build.sh"))
def script_build(script):
    line = next(l for l in read(script).splitlines() if 'scripts/build.sh"' in l)
    return re.search(r'build\.sh" "\$root/([^"]+)"', line).group(1), {**build_sh, **options(line)}
def test_build(folder, script):
    # The folder the test gives its script, under the test build's folder of tests/<folder>.
    sub = re.search(r"\$\{CMAKE_CURRENT_BINARY_DIR\}/(\w+)\)", read(f"tests/{folder}/CMakeLists.txt")).group(1)
    return f"build/tests/{folder}/{sub}", options(read(f"tests/{folder}/{script}"))
expected = {
    "run": script_build("scripts/run.sh"),
    "test": script_build("scripts/test.sh"),
    "sanitize": test_build("sanitize", "run_sanitized.sh"),
    "tsan": test_build("tsan", "run_tsan.sh"),
}
configure = {p["name"]: p for p in presets["configurePresets"]}
if set(configure) != set(expected):
    failures.append(f"configure presets {sorted(configure)}, builds {sorted(expected)}")
for name, (folder, opts) in expected.items():
    preset = configure.get(name)
    if preset is None:
        continue
    if preset.get("binaryDir") != "${sourceDir}/" + folder:
        failures.append(f"{name}: binaryDir {preset.get('binaryDir')}, the build is in {folder}")
    if preset.get("cacheVariables", {}) != opts:
        failures.append(f"{name}: options {preset.get('cacheVariables')}, the build's {opts}")
for kind in ("buildPresets", "testPresets"):
    for p in presets.get(kind, []):
        if p["configurePreset"] not in configure:
            failures.append(f"{kind} {p['name']}: no configure preset {p['configurePreset']}")
for f in failures:
    print("FAIL:", f, file=sys.stderr)
sys.exit(1 if failures else 0)
PY
echo ok
