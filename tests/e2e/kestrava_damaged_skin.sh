#!/usr/bin/env bash
# The real configuration program with a damaged skin, on a display (Xvfb): the main layout
# missing, broken, not in the index, or a FIFO. Each time the program shows one plain box
# captioned "Warning" and no window of its own, names the file on standard error, and ends with
# status 1 once the box is answered. Skipped (77) where the machine has no Xvfb or xdotool.
set -euo pipefail
bin="$1"
command -v Xvfb >/dev/null || { echo "SKIPPED: no Xvfb"; exit 77; }
command -v xdotool >/dev/null || { echo "SKIPPED: no xdotool"; exit 77; }
# Beside the build's programs, so that the program can be linked there rather than copied.
dir=$(realpath "$(mktemp -d "$bin/../damaged-skin.XXXXXX")")
chmod 700 "$dir"
cleanup() {
  [ -n "${program:-}" ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- kestrava's standard error"; cat "$dir/err" 2>/dev/null || true; exit 1; }
# Waits up to n times 50 ms (200 unless given) for a command to succeed.
wait_for() { for _ in $(seq "${2:-200}"); do eval "$1" && return 0; sleep 0.05; done; return 1; }

Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3> "$dir/display" 2> "$dir/xvfb.err" &
xvfb=$!
wait_for '[ -s "$dir/display" ]' || fail "Xvfb did not start"
export DISPLAY=":$(cat "$dir/display")"

# One damaged copy of the program's folder per case: name, damage, the file to be named.
run_case() {
  local name="$1" damage="$2" blamed="$3"
  local folder="$dir/$name"
  mkdir -p "$folder"
  ln "$bin/kestrava" "$folder/kestrava" 2>/dev/null || cp "$bin/kestrava" "$folder/kestrava"
  cp -r "$bin/uires" "$folder/uires"
  (cd "$folder/uires" && eval "$damage")
  mkdir -m 700 "$folder/run"
  XDG_RUNTIME_DIR="$folder/run" QT_QPA_PLATFORM=xcb "$folder/kestrava" > "$dir/out" 2> "$dir/err" &
  program=$!
  visible() { xdotool search --all --onlyvisible --pid "$program" "$@" 2>/dev/null || true; }
  box() { visible --name '^Warning$' | head -1; }
  wait_for '[ -n "$(box)" ]' || fail "$name: no box"
  [ "$(visible | wc -l)" = 1 ] || fail "$name: a window besides the box"
  grep -q "$folder/uires/$blamed" "$dir/err" || fail "$name: $blamed not named on standard error"
  for _ in $(seq 10); do
    local shown
    shown=$(box)
    [ -z "$shown" ] && break
    xdotool windowfocus --sync "$shown" 2>/dev/null && xdotool key Return 2>/dev/null || true
    wait_for '[ -z "$(box)" ]' 10 && break
  done
  wait_for '! kill -0 "$program" 2>/dev/null' 100 || fail "$name: kestrava did not end"
  local status=0
  wait "$program" || status=$?
  program=
  [ "$status" = 1 ] || fail "$name: ended with status $status"
  echo "ok: $name"
}

run_case missing 'rm layout/main.ui' layout/main.ui
run_case broken 'printf "<ui version=\"4.0\"><widget class=\"QWidget\"" > layout/main.ui' layout/main.ui
run_case unlisted 'sed -i "/^LAYOUT:XML_MAINWND/d" uires.idx' uires.idx
run_case fifo 'rm layout/main.ui && mkfifo layout/main.ui' layout/main.ui
