#!/usr/bin/env bash
# A plug storm while the real configuration program runs on a display (Xvfb) against the kbsim
# daemon with old firmware: 100 quick unplug and plug cycles. Afterwards, from kbsim's log: the
# keyboard is connected once, as it is now (one version read after the storm, none left queued
# behind it), and one update question at most is on screen; kestrava keeps running.
# Skipped (77) where the machine has no Xvfb or xdotool.
#   kestrava_plug_storm_with_kbsim.sh BIN-DIR
set -euo pipefail
bin="$1"
command -v Xvfb >/dev/null || { echo "SKIPPED: no Xvfb"; exit 77; }
command -v xdotool >/dev/null || { echo "SKIPPED: no xdotool"; exit 77; }
dir=$(mktemp -d)
chmod 700 "$dir"
sock="$dir/kbsim.sock"
pids=()
cleanup() {
  "$bin/kbsim" ctl --socket "$sock" quit >/dev/null 2>&1 || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- kestrava's standard error"; cat "$dir/err" 2>/dev/null || true; exit 1; }
ctl() { "$bin/kbsim" ctl --socket "$sock" "$@"; }
wait_for() { for _ in $(seq "$2"); do eval "$1" && return 0; sleep 0.1; done; return 1; }
cycles=100

mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 number <"$dir/display" || fail "Xvfb did not start"
export DISPLAY=":$number"
export XDG_RUNTIME_DIR="$dir"

"$bin/kbsim" serve --socket "$sock" --version 0025 > "$dir/serve.out" &
pids+=($!)
wait_for '[ -S "$sock" ]' 100 || fail "kbsim did not start"
KESTRAVA_SIM="$sock" QT_QPA_PLATFORM=xcb "$bin/kestrava" > "$dir/out" 2> "$dir/err" &
program=$!
pids+=($program)
questions() { xdotool search --all --onlyvisible --pid "$program" --name '^Warning$' 2>/dev/null | wc -l; }
wait_for '[ "$(questions)" -ge 1 ]' 200 || fail "no update question at the first connection"

start=$(date +%s%N)
# Plugged long enough each time for a connection to begin.
for _ in $(seq "$cycles"); do ctl unplug >/dev/null; sleep 0.02; ctl plug >/dev/null; sleep 0.1; done
storm_ms=$(( ($(date +%s%N) - start) / 1000000 ))
# What comes after the storm: the connection to the keyboard as it is now, and nothing stale.
ctl clearlog >/dev/null
reads() { ctl log | grep -c ' set 07f2000000000000$' || true; }
wait_for '[ "$(reads)" -ge 1 ]' 200 || fail "no connection after the storm"
# Time for stale connections to show, were any queued: each takes about 0.4 s.
sleep 3
kill -0 "$program" || fail "kestrava ended"
[ "$(reads)" = 1 ] || fail "$(reads) version reads after the storm, not one"
[ "$(questions)" -le 1 ] || fail "$(questions) update questions on screen"
echo "plug storm: $cycles cycles in $storm_ms ms; afterwards $(reads) version read, $(questions) question on screen"
echo "kestrava plug storm with kbsim: ok"
