#!/bin/sh
# Runs a command on an X server of its own (Xvfb, 1024x768) under the openbox
# window manager, then stops both. The server picks a free display number,
# so runs side by side never meet; openbox gets a home of its own.
set -u
work=$(mktemp -d)
xvfb=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "with_openbox: $1" >&2
  for log in "$work"/*.log; do [ -s "$log" ] && cat "$log" >&2; done
  exit 1
}

# Waits up to 10 s for a condition while a process lives.
wait_for() {
  i=0
  while ! eval "$1"; do
    kill -0 "$2" 2>/dev/null || fail "$3 ended"
    i=$((i + 1))
    [ "$i" -gt 200 ] && fail "$3 did not start"
    sleep 0.05
  done
}

: >"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
wait_for '[ "$(wc -l <"$work/display" 2>/dev/null || echo 0)" -ge 1 ]' "$xvfb" Xvfb
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache" XDG_DATA_HOME="$work/home/data" \
  openbox --sm-disable --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
wm=$!
wait_for '[ -e "$work/wm-ready" ]' "$wm" openbox

"$@"
status=$?
exit "$status"
