# SPDX-License-Identifier: MIT
# Helpers for the real-window tests, sourced by a11y_bus.sh and by each test.

# Waits until a command succeeds, for at most $1 seconds.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}

# The id of the first visible window with exactly this title, waiting up to 60 s (a program
# started on a machine loaded with other builds can take long to show its first window).
window_named() {
  local id
  id=$(timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1) || return 1
  [ -n "$id" ] && echo "$id"
}

shot() { # $1 name
  import -window root "$QV_SHOTS/$1.png"
}

fail() {
  echo "FAIL: $*" >&2
  shot "failure-$(basename "$0" .sh)" || true
  exit 1
}

# Closes a window as its close box would: the window manager's close key on the active window.
# The key acts on the window the window manager holds active and reaches it through the
# keyboard focus: both are waited for, so that under load the key is not spent on another one.
close_window() { # $1 window id
  timeout 20 xdotool windowactivate --sync "$1" 2>/dev/null || true
  wait_for 20 is_active "$1" || fail "the window $1 did not become active to be closed (active: $(active_window))"
  has_focus "$1" || fail "the window $1 did not get the keyboard focus to be closed"
  xdotool key --clearmodifiers alt+F4
}

shot_window() { # $1 window id, $2 name: the window with its frame
  import -frame -window "$1" "$QV_SHOTS/$2.png"
}

# Commands run when the test ends, in the order given (one trap holds them all).
QV_AT_EXIT=()
at_exit() { # $1 command
  QV_AT_EXIT+=("$1")
  trap run_at_exit EXIT
}
run_at_exit() {
  local command
  for command in "${QV_AT_EXIT[@]}"; do eval "$command" || true; done
}

# Makes in folder $1 the entries $2..: "path/" a folder, "path=text" a file holding that line
# (its folders made as needed).
add_entries() {
  local base=$1 entry file
  shift
  for entry in "$@"; do
    case $entry in
      */) mkdir -p "$base/$entry" ;;
      *=*)
        file=$base/${entry%%=*}
        mkdir -p "$(dirname "$file")"
        printf '%s\n' "${entry#*=}" >"$file"
        ;;
      *) fail "entry \"$entry\" is neither a folder (path/) nor a file (path=text)" ;;
    esac
  done
}

# The test's work folder: a new temporary folder $work holding the entries $1.. (as add_entries
# takes them), removed when the test ends, with the program stopped first if it still runs.
make_work() {
  work=$(mktemp -d)
  at_exit 'stop_program; rm -rf "$work"'
  add_entries "$work" "$@"
}

stop_program() {
  [ -n "${QV_PID:-}" ] && kill "$QV_PID" 2>/dev/null && wait "$QV_PID" 2>/dev/null
  return 0
}

# Starts the program in folder $1 (the work folder if none) and waits for its main window to be
# active; sets QV_PID, QV_WIN. The program's controls are on the accessibility bus.
start_program() {
  cd "${1:-$work}" || fail "no folder ${1:-$work}"
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$QV_BIN" >"$QV_SHOTS/program-$(basename "$0" .sh).log" 2>&1 &
  QV_PID=$!
  QV_WIN=$(window_named Quorvantel) || fail "no window titled Quorvantel"
  wait_for 10 is_active "$QV_WIN" || fail "main window never became active"
}

# The active window: the window manager's record, or without one the window with the keyboard
# focus.
active_window() {
  if [ -n "${QV_NO_WM:-}" ]; then
    xdotool getwindowfocus 2>/dev/null
  else
    xdotool getactivewindow 2>/dev/null
  fi
}

is_active() { [ "$(active_window)" = "$1" ]; }

# The window $1 is no longer shown (unmapped or destroyed).
window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }

# Waits until the X keyboard focus is on window $1: from then on typed keys reach it.
has_focus() {
  wait_for 10 bash -c "[ \"\$(xdotool getwindowfocus 2>/dev/null)\" = '$1' ]"
}

# Waits until no visible window has exactly the title $1. A modal window's loop has ended once it
# is unmapped: keys typed before that would reach a window it still blocks, and be dropped.
wait_gone() {
  wait_for 10 bash -c "! xdotool search --onlyvisible --name '^$1\$' >/dev/null 2>&1"
}

# After answering a modal window titled $1: it is gone and the main window is active again.
back_from() {
  wait_gone "$1" || fail "the window \"$1\" did not close"
  wait_for 10 is_active "$QV_WIN" || fail "the main window did not become active again"
}

# The id of the active window once its title is exactly $1.
wait_active_titled() {
  local end=$((SECONDS + 20)) id
  while [ $SECONDS -lt $end ]; do
    id=$(active_window) || true
    if [ -n "$id" ] && [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Closes the main window and checks the program ends with status 0. Without a window manager
# there is no close box to press: the program is stopped.
end_program() {
  if [ -n "${QV_NO_WM:-}" ]; then
    kill "$QV_PID" 2>/dev/null || true
    wait "$QV_PID" 2>/dev/null || true
    return 0
  fi
  close_window "$QV_WIN"
  # Two stages, told apart when one fails: the window closes, then the program ends.
  if ! wait_for 30 window_gone "$QV_WIN"; then
    # Still a failure; a second close key only tells whether the first one was lost on the way
    # or the program does not close at all.
    local state="active: $(active_window), focus: $(xdotool getwindowfocus 2>/dev/null)"
    xdotool key --clearmodifiers alt+F4
    local second="a second close key did not close it either"
    wait_for 10 window_gone "$QV_WIN" && second="a second close key closed it"
    fail "the main window did not close after the close key ($state; $second)"
  fi
  wait_for 30 bash -c "! kill -0 $QV_PID 2>/dev/null" || {
    local state
    state=$(ps -o stat=,wchan= -p "$QV_PID" 2>/dev/null || true)
    kill "$QV_PID"
    fail "program did not end after close (its window is gone; process state: $state)"
  }
  local status=0
  wait "$QV_PID" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status"
}

# Waits until the folder $1 holds exactly the names $2.. (sorted, one per argument), and then,
# while the program runs, until its run has ended: input sent before that would be discarded.
expect_names() {
  local folder=$1; shift
  local want
  want=$(printf '%s\n' "$@" | LC_ALL=C sort)
  wait_for 10 bash -c "[ \"\$(ls -1A '$folder' | LC_ALL=C sort)\" = \"$want\" ]" \
    || fail "folder $folder holds: $(ls -1A "$folder" | tr '\n' ' ') instead of: $(echo $want)"
  if [ -n "${QV_PID:-}" ] && kill -0 "$QV_PID" 2>/dev/null; then
    wait_run_ended
  fi
}

# Waits until the main window takes input again: it reads busy while a run goes on.
wait_run_ended() {
  probe state '!busy' "frame:Quorvantel" >&2 || fail "the run did not end"
}

# Chooses a file with "&Select File" in the real open dialog: type its path (or its name, when
# the dialog opens in its folder), Enter.
select_file() { # $1 path or name
  xdotool key --clearmodifiers alt+s
  local dialog
  dialog=$(wait_active_titled Open) || fail "the open dialog did not appear"
  has_focus "$dialog" || fail "the open dialog did not get the keyboard focus"
  xdotool type --delay 15 "$1"
  xdotool key Return
  back_from Open
}

# A region of a screenshot file, as a new file.
crop() { # $1 shot, $2 geometry WxH+X+Y, $3 out
  convert "$1" -crop "$2" +repage "$3"
}

# Number of pixels that differ between two pictures.
pixels_differing() {
  # compare exits non-zero when the pictures differ; the count is what matters here.
  local out
  out=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  echo "${out%% *}"
}

# The main window's client area origin on the screen, as "X Y" (xwininfo's absolute corner; the
# position xdotool reports counts the frame twice under a reparenting window manager).
client_origin() {
  xwininfo -id "$QV_WIN" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}'
}

# The program's controls, found as a screen reader finds them: by role and accessible name, a
# path of steps ROLE:NAME (or ROLE alone, any name) each inside the one before, e.g.
#   "push button:Help"    "dialog:Save " "list" "list item:out"
# The lookups wait (up to 20 s) for the control to be there and showing.
QV_PROBE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/atspi_probe.py
probe() { /usr/bin/python3 "$QV_PROBE" "$@"; }

# Moves the pointer to the middle of the control (its box on the screen, "X Y W H").
point_at() { # control path
  local box x y w h
  box=$(probe box "$@") || fail "no control $* on the screen"
  read -r x y w h <<<"$box"
  # The box is in Qt's device-independent pixels: at a scale factor the screen's are more.
  read -r x y < <(awk -v s="${QT_SCALE_FACTOR:-1}" -v x="$x" -v y="$y" -v w="$w" -v h="$h" \
    'BEGIN { printf "%d %d\n", (x + w / 2) * s, (y + h / 2) * s }')
  xdotool mousemove "$x" "$y"
}

click_control() { # control path
  point_at "$@"
  xdotool click 1
}

double_click_control() { # control path
  point_at "$@"
  xdotool click --repeat 2 --delay 80 1
}

# Waits until the control has the state $1 (checked, focused, selected, showing, ...).
wait_state() { # $1 state, then the control path
  probe state "$@" >&2 || fail "the control ${*:2} never got the state $1"
}

# Waits until the control's text is $1.
wait_text() { # $1 text, then the control path
  probe text "$@" >&2 || fail "the control ${*:2} never showed the text \"$1\""
}

# Mounts one of the tests' FUSE file systems (tests/support/$1) of $work/backing at $work/mnt,
# with the path of its hold, $work/hold, in the environment variable $2; where FUSE cannot be used
# here the test is skipped (77). The hold is let go and the file system unmounted when the test
# ends. Needs make_work with backing/ and mnt/.
mount_test_fs() { # $1 script name, $2 hold variable
  if [ "$(id -u)" != 0 ] || [ ! -e /dev/fuse ] || ! /usr/bin/python3 -c 'import fusepy' 2>/dev/null; then
    echo "SKIP: needs root, /dev/fuse and python3-fusepy"
    exit 77
  fi
  hold=$work/hold
  env "$2=$hold" /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../support/$1" "$work/backing" "$work/mnt" &
  fuse_pid=$!
  at_exit "rm -f '$hold'; umount -l '$work/mnt' 2>/dev/null; wait $fuse_pid 2>/dev/null || true"
  wait_for 20 mountpoint -q "$work/mnt" || fail "the FUSE file system did not mount"
}
