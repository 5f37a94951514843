#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the offscreen suites and their runs under the file-system shim once more as an ordinary
# user, when the test command runs as root: the program's users are not root, and root passes every
# permission check, so only this round shows what a user's rights change. The user is
# quorvantel-test (made here, a system user without a home, when it is missing); it gets a
# temporary folder, a home and a run-time folder of its own, and none of root's desktop settings.
#
# The build tree may lie where that user cannot go (a clone under /root is 0700): the suites run
# from a folder of their own that the user can enter, holding hard links to the built suites
# (copies where a link cannot be made or the file is not readable by others) and their CTest file
# with its paths turned to that folder. Not as root, the suites already run as an ordinary user:
# then there is nothing to do, and the test says so and counts as skipped.
#
# Usage: run_as_user.sh <build dir>
set -euo pipefail
build=$(cd "$1" && pwd)
user=quorvantel-test

if [ "$(id -u)" -ne 0 ]; then
  echo "The suites already run as $(id -un) (uid $(id -u)), an ordinary user:" \
    "no second round as another user."
  exit 77
fi

if ! id -u "$user" >/dev/null 2>&1; then
  # Another test command may make it at the same moment: what counts is that it is there.
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
    id -u "$user" >/dev/null
fi
uid=$(id -u "$user")
gid=$(id -g "$user")
as_user() {
  setpriv --reuid="$uid" --regid="$gid" --init-groups "$@"
}

base=$(mktemp -d "${TMPDIR:-/tmp}/qv-user.XXXXXX")
# What the user left behind (a FUSE mount of a suite that failed half-way included) goes, and
# nothing beyond this folder's file system.
trap 'rm -rf --one-file-system "$base"' EXIT
chmod 0755 "$base"
for d in tmp home run; do
  mkdir -m 0700 "$base/$d"
  chown "$uid:$gid" "$base/$d"
done
if ! as_user test -w "$base/tmp" -a -x "$base/tmp"; then
  echo "$user cannot reach $base (made under ${TMPDIR:-/tmp}): set TMPDIR to a folder" \
    "every user may enter, such as /tmp." >&2
  exit 1
fi

# The suites' CTest file, its paths into the build tree turned into paths into the copy. The
# sub-folders (source checks, sanitizer builds, real-window tests, this test) are not taken.
copy=$base/build
tests=$build/tests
if [ ! -f "$tests/CTestTestfile.cmake" ]; then
  echo "no CTest file in $tests: build first" >&2
  exit 1
fi
mkdir -p "$copy/tests"
text=$(grep -v '^subdirs(' "$tests/CTestTestfile.cmake")
printf '%s\n' "${text//"$build/"/"$copy/"}" >"$copy/tests/CTestTestfile.cmake"
# The files and folders it names: the suites and the shim are linked or copied, folders made.
linked=0 copied=0
while IFS= read -r path; do
  target=$copy/${path#"$build/"}
  if [ -d "$path" ]; then
    mkdir -p "$target"
  elif [ -f "$path" ]; then
    mkdir -p "$(dirname "$target")"
    # A link shares the file's own rights: only a file that others may read and run will do.
    if [ -n "$(find "$path" -maxdepth 0 -perm -o=rx)" ] && ln -f "$path" "$target" 2>/dev/null; then
      linked=$((linked + 1))
    else
      cp "$path" "$target"
      chmod 0755 "$target"
      copied=$((copied + 1))
    fi
  fi
done < <(grep -o "$(printf '%s' "$build/" | sed 's/[][\.*^$]/\\&/g')[^\";]*" "$tests/CTestTestfile.cmake" |
  sort -u)
# The folders are the user's (it writes its logs there and the suites may write in their working
# folder); the linked files stay root's, with their own rights.
find "$copy" -type d -exec chown "$uid:$gid" {} +
echo "Suites as $user (uid $uid) from $copy: $linked linked, $copied copied."

cd "$copy/tests"
as_user env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY -u DBUS_SESSION_BUS_ADDRESS \
  -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CONFIG_DIRS \
  -u XDG_SESSION_ID -u SUDO_USER -u SUDO_UID -u SUDO_GID -u MAIL \
  HOME="$base/home" TMPDIR="$base/tmp" XDG_RUNTIME_DIR="$base/run" USER="$user" LOGNAME="$user" \
  ctest -L 'offscreen|shim' -j "$(nproc)" --output-on-failure
