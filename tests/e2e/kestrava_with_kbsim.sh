#!/usr/bin/env bash
# The real configuration program on a display (Xvfb) against the kbsim daemon: the connection
# sequence in the emulator's log once the window is up, then unplug and plug while it runs.
# Skipped (77) where the machine has no Xvfb.
set -euo pipefail
bin="$1"
command -v Xvfb >/dev/null || { echo "SKIPPED: no Xvfb"; exit 77; }
dir=$(mktemp -d)
chmod 700 "$dir"
sock="$dir/kbsim.sock"
cleanup() {
  "$bin/kbsim" ctl --socket "$sock" quit >/dev/null 2>&1 || true
  [ -n "${program:-}" ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- kestrava's standard error"; cat "$dir/err" 2>/dev/null || true; exit 1; }
log() { "$bin/kbsim" ctl --socket "$sock" log; }
# Waits up to 10 s for a command to succeed.
wait_for() { for _ in $(seq 200); do "$@" && return 0; sleep 0.05; done; return 1; }

"$bin/kbsim" serve --socket "$sock" --version 0102 > "$dir/serve.out" &
wait_for test -S "$sock" || fail "kbsim did not start"

# A display of our own; Xvfb writes the number it took.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3> "$dir/display" 2> "$dir/xvfb.err" &
xvfb=$!
wait_for test -s "$dir/display" || fail "Xvfb did not start"
# Its own runtime folder: the single-instance socket of another kestrava is not ours.
DISPLAY=":$(cat "$dir/display")" XDG_RUNTIME_DIR="$dir" KESTRAVA_SIM="$sock" QT_QPA_PLATFORM=xcb \
  "$bin/kestrava" --diagnostics > "$dir/out" 2> "$dir/err" &
program=$!

connected() { [ "$(log | cut -d' ' -f2- | head -5 | tr '\n' ' ')" = "$1" ]; }
expected="set 07f2000000000000 get 0701020000000000 set 07fd000000000000 get 07fd010000000000 set 07fb000000000000 "
wait_for connected "$expected" || fail "connection sequence: $(log | head -5)"
log | grep -Evq '^[0-9]+ (set|get) [0-9a-f]{16}$' && fail "log line format"
kill -0 "$program" || fail "kestrava ended"

"$bin/kbsim" ctl --socket "$sock" clearlog >/dev/null
"$bin/kbsim" ctl --socket "$sock" unplug >/dev/null
"$bin/kbsim" ctl --socket "$sock" plug >/dev/null
# A read of the first connection may still be under way when the log is cleared: the new
# connection's sequence starts at its version request.
reconnected() { [ "$(log | cut -d' ' -f2- | sed -n '/^set 07f2/,$p' | head -5 | tr '\n' ' ')" = "$1" ]; }
wait_for reconnected "$expected" || fail "no connection sequence after plugging in again: $(log | head -8)"
kill -0 "$program" || fail "kestrava ended after unplug and plug"
grep -q "设备移除vid: 1a2c, pid: 8b03" "$dir/out" || fail "no removal line"
grep -q "设备插入vid: 1a2c, pid: 8b03" "$dir/out" || fail "no arrival line"
# The keyboard's own profile key tells the host nothing: a click in the window makes kestrava ask,
# and read the slot tables of the profile now active.
export DISPLAY=":$(cat "$dir/display")"
"$bin/kbsim" ctl --socket "$sock" profile 3 >/dev/null || fail "kbsim has no profile key"
window=$(xdotool search --all --onlyvisible --pid "$program" 2>/dev/null | head -1)
[ -n "$window" ] || fail "no window of kestrava"
"$bin/kbsim" ctl --socket "$sock" clearlog >/dev/null
xdotool mousemove --window "$window" 40 40 click 1
asked() { log | cut -d' ' -f2- | grep -q '^get 07fd030000000000$' && log | grep -q ' set 07fb'; }
wait_for asked || fail "the profile key went unnoticed: $(log | head -4)"
echo "kestrava with kbsim: ok"
