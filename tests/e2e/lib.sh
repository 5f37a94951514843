# Helpers for the real-window tests, sourced by run_in_x.sh and by each test.

# Waits until a command succeeds, for at most $1 seconds.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}

# The id of the first visible window with exactly this title, waiting up to 20 s.
window_named() {
  local id
  id=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1) || return 1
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
close_window() { # $1 window id
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
}

shot_window() { # $1 window id, $2 name: the window with its frame
  import -frame -window "$1" "$QV_SHOTS/$2.png"
}
