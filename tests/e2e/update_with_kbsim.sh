#!/usr/bin/env bash
# The updater as a user runs it, with its real timing: `update` on a private X server (Xvfb)
# against the kbsim daemon, "Upgrade" pressed once the keyboard shows as connected and "Ok" once
# the upgrade completed (the test-only KESTRAVA_UPDATE_AUTOPRESS hook; see `update --help`).
# First a second start, which only brings the first one forward and ends; then the first one is
# killed in mid-transfer, which leaves the keyboard in its loader; a new updater recovers it.
# Asserted from kbsim's report log and state: after the last restart the erase wait, 2,890 image
# reports at least 3 ms apart with the image's bytes, and the keyboard back with firmware 0x010B.
#   update_with_kbsim.sh BIN-DIR FIRMWARE-IMAGE
set -euo pipefail
bin="$1"
image="$2"
dir=$(mktemp -d)
sock="$dir/kbsim.sock"
pids=()
cleanup() {
  "$bin/kbsim" ctl --socket "$sock" quit >/dev/null 2>&1 || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- kbsim state"; "$bin/kbsim" ctl --socket "$sock" state 2>/dev/null | head -14 || true
  exit 1
}

# The image's bytes as the loader must receive them: 20,224 from offset 0x1000.
range_start=$((0x1000))
range_end=$((0x5F00))
image_reports=2890
erase_wait_us=$((101 * 130 * 1000))
data_pause_us=3000

mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 640x360x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 number <"$dir/display" || fail "Xvfb did not start"
export DISPLAY=":$number"
export XDG_RUNTIME_DIR="$dir/run"  # the single-instance socket, away from the user's
mkdir -m 700 "$XDG_RUNTIME_DIR"

"$bin/kbsim" serve --socket "$sock" --version 0025 > "$dir/serve.out" &
pids+=($!)
for _ in $(seq 100); do [ -S "$sock" ] && break; sleep 0.05; done
[ -S "$sock" ] || fail "kbsim did not start"

export KESTRAVA_SIM="$sock"
state() { "$bin/kbsim" ctl --socket "$sock" state; }
# Waits (at most $2 tenths of a second) until the shell condition $1 holds.
wait_for() { for _ in $(seq "$2"); do eval "$1" && return 0; sleep 0.1; done; return 1; }

# 1. One instance: a second start ends at once and leaves the first one running.
KESTRAVA_UPDATE_AUTOPRESS=upgrade "$bin/update" > "$dir/first.out" 2>&1 &
first=$!
pids+=($first)
wait_for '[ -n "$(ls "$XDG_RUNTIME_DIR")" ]' 200 || fail "the first update did not start"
timeout 20 "$bin/update" > "$dir/second.out" 2>&1 || fail "the second start did not end by itself"
kill -0 "$first" 2>/dev/null || fail "the first update ended"

# 2. Killed in mid-transfer: the keyboard stays in its loader with part of the image.
wait_for 'state | grep -Eq "\"imageBytesReceived\": [0-9]{4,5},"' 600 || fail "no transfer began"
kill -KILL "$first"
wait "$first" 2>/dev/null || true
state | grep -q '"mode": "loader",' || fail "the keyboard left its loader"

# 3. A new updater recovers it. Bounded by the test's time limit; the upgrade takes about 32 s.
KESTRAVA_UPDATE_AUTOPRESS=upgrade,ok timeout 150 "$bin/update" > "$dir/update.out" 2>&1 ||
  fail "update did not end by itself after the upgrade (status $?)"

current=$(state)
echo "$current" | grep -q '"firmwareVersion": 267,' || fail "firmware is not 0x010B"
echo "$current" | grep -q '"mode": "firmware",' || fail "keyboard not back in its firmware"
echo "$current" | grep -q '"imageCheck": "passed",' || fail "the loader's check did not pass"
echo "$current" | grep -q '"upgrades": 1,' || fail "not exactly one upgrade"

"$bin/kbsim" ctl --socket "$sock" log | awk '$2 == "set"' > "$dir/sets"
restarts=$(grep -c ' 07eedd0000000000$' "$dir/sets" || true)
[ "$restarts" = 2 ] || fail "$restarts restart reports, not one per updater"
grep -n ' 07eedd0000000000$' "$dir/sets" | tail -1 | cut -d: -f1 > "$dir/last_restart"
tail -n +"$(($(cat "$dir/last_restart") + 1))" "$dir/sets" > "$dir/data"
[ "$(wc -l < "$dir/data")" = "$image_reports" ] || fail "$(wc -l < "$dir/data") image reports"

# Every report's bytes: 07 and the next 7 bytes of the range, the last padded with ff.
{
  od -An -v -tx1 -j "$range_start" -N $((range_end - range_start)) "$image" | tr -d ' \n'
  printf 'ffffffffffff\n'
} | fold -w 14 | sed 's/^/07/' > "$dir/want"
cut -d' ' -f3 "$dir/data" | cmp -s - "$dir/want" || fail "image reports differ from the image"

# Pauses from the log's timestamps: the erase wait after the restart, 3 ms after each report.
restart_us=$(grep ' 07eedd0000000000$' "$dir/sets" | tail -1 | cut -d' ' -f1)
first_us=$(head -1 "$dir/data" | cut -d' ' -f1)
[ $((first_us - restart_us)) -ge "$erase_wait_us" ] || fail "erase wait $((first_us - restart_us)) us"
awk -v min="$data_pause_us" 'NR > 1 && $1 - prev < min { bad = 1 } { prev = $1 } END { exit bad }' \
  "$dir/data" || fail "image reports closer than 3 ms"

echo "update with kbsim: ok"
