#!/usr/bin/env bash
# The whole update as a user runs it from the configuration program, with real timing: kestrava
# on a private X server (Xvfb) against the kbsim daemon with old firmware asks to update; the
# question is answered OK, kestrava lets go of the keyboard, hides and starts the real `update`
# beside it, which inherits KESTRAVA_UPDATE_AUTOPRESS and so presses "Upgrade" and, once done,
# "Ok". Asserted from kbsim's report log and state and from the windows on the display:
#   - kestrava's window is hidden while `update` runs and shown again after it ended;
#   - from the restart report to the loader's last image report only the updater talks to the
#     keyboard (the image's 2,890 reports, nothing else);
#   - afterwards kestrava asks the keyboard for its version again and gets 0x010B;
#   - the keyboard is back in its firmware, 0x010B, after one upgrade whose check passed.
# Skipped (77) where the machine has no Xvfb or xdotool.
#   kestrava_update_with_kbsim.sh BIN-DIR FIRMWARE-IMAGE
set -euo pipefail
bin="$1"
image="$2"
command -v Xvfb >/dev/null || { echo "SKIPPED: no Xvfb"; exit 77; }
command -v xdotool >/dev/null || { echo "SKIPPED: no xdotool"; exit 77; }
dir=$(mktemp -d)
chmod 700 "$dir"
sock="$dir/kbsim.sock"
pids=()
cleanup() {
  "$bin/kbsim" ctl --socket "$sock" quit >/dev/null 2>&1 || true
  # An updater still running (a failed run) is kestrava's child, not ours.
  [ -n "${updater:-}" ] && kill "$updater" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- kbsim state"; "$bin/kbsim" ctl --socket "$sock" state 2>/dev/null | head -14 || true
  echo "--- kbsim log, last lines"; "$bin/kbsim" ctl --socket "$sock" log 2>/dev/null | tail -12 || true
  echo "--- kestrava's standard error"; cat "$dir/err" 2>/dev/null || true
  exit 1
}
log() { "$bin/kbsim" ctl --socket "$sock" log; }
state() { "$bin/kbsim" ctl --socket "$sock" state; }
# Waits (at most $2 tenths of a second) until the shell condition $1 holds.
wait_for() { for _ in $(seq "$2"); do eval "$1" && return 0; sleep 0.1; done; return 1; }

# The image's bytes as the loader must receive them: 20,224 from offset 0x1000, 7 a report.
range_start=$((0x1000))
range_end=$((0x5F00))
image_reports=2890
restart=' set 07eedd0000000000$'

mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 number <"$dir/display" || fail "Xvfb did not start"
export DISPLAY=":$number"
export XDG_RUNTIME_DIR="$dir/run"  # both programs' single-instance sockets, away from the user's
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Firmware 0x0025, below the first current one: kestrava asks to update once connected.
"$bin/kbsim" serve --socket "$sock" --version 0025 > "$dir/serve.out" &
pids+=($!)
wait_for '[ -S "$sock" ]' 100 || fail "kbsim did not start"

KESTRAVA_SIM="$sock" QT_QPA_PLATFORM=xcb KESTRAVA_UPDATE_AUTOPRESS=upgrade,ok \
  "$bin/kestrava" > "$dir/out" 2> "$dir/err" &
program=$!
pids+=($program)

visible() { xdotool search --all --onlyvisible --pid "$program" "$@" 2>/dev/null; }
question() { visible --name '^Warning$' | head -1 || true; }
wait_for 'log | grep -q " get 0700250000000000$"' 200 || fail "kestrava did not read the old version"
wait_for '[ -n "$(question)" ]' 200 || fail "no update question"
# OK is the box's default button. Pressed again only while the box is still up.
for _ in $(seq 10); do
  box=$(question)
  [ -z "$box" ] && break
  xdotool windowfocus --sync "$box" 2>/dev/null && xdotool key Return 2>/dev/null || true
  wait_for '[ -z "$(question)" ]' 10 && break
done
[ -z "$(question)" ] || fail "the update question was not answered"

wait_for 'updater=$(pgrep -P "$program" -x update)' 100 || fail "kestrava did not start update"
wait_for '[ -n "$(xdotool search --all --onlyvisible --pid "$updater" 2>/dev/null)" ]' 200 ||
  fail "update shows no window"
[ -z "$(visible)" ] || fail "kestrava's window stays up while update runs"

# The upgrade takes about 32 s; update ends by itself once "Ok" is pressed.
wait_for '! kill -0 "$updater" 2>/dev/null' 1500 || fail "update did not end by itself"
updater=
wait_for '[ -n "$(visible)" ]' 100 || fail "kestrava's window did not come back"
kill -0 "$program" || fail "kestrava ended"

current=$(state)
echo "$current" | grep -q '"firmwareVersion": 267,' || fail "firmware is not 0x010B"
echo "$current" | grep -q '"mode": "firmware",' || fail "keyboard not back in its firmware"
echo "$current" | grep -q '"imageCheck": "passed",' || fail "the loader's check did not pass"
echo "$current" | grep -q '"upgrades": 1,' || fail "not exactly one upgrade"

# After the restart report: the loader's image reports with the image's bytes and nothing else,
# kestrava staying away while update runs; then kestrava asks for the new firmware's version.
wait_for 'log > "$dir/log"; grep -q " get 07010b0000000000$" "$dir/log"' 100 ||
  fail "kestrava did not read version 0x010B"
[ "$(grep -c "$restart" "$dir/log")" = 1 ] || fail "not exactly one restart report"
first=$(grep -n "$restart" "$dir/log" | cut -d: -f1)
tail -n +"$((first + 1))" "$dir/log" > "$dir/after"
head -n "$image_reports" "$dir/after" > "$dir/flash"
tail -n +"$((image_reports + 1))" "$dir/after" > "$dir/later"
{
  od -An -v -tx1 -j "$range_start" -N $((range_end - range_start)) "$image" | tr -d ' \n'
  printf 'ffffffffffff\n'
} | fold -w 14 | sed 's/^/set 07/' > "$dir/want"
cut -d' ' -f2- "$dir/flash" | cmp -s - "$dir/want" ||
  fail "other reports than the image's between the restart and the loader's end: $(
    cut -d' ' -f2- "$dir/flash" | diff "$dir/want" - | grep '^>' | head -3 | tr '\n' ' ')"
[ "$(cut -d' ' -f2- "$dir/later" | head -2 | tr '\n' ' ')" = \
  "set 07f2000000000000 get 07010b0000000000 " ] ||
  fail "the first reports after the flash are not a version read: $(head -2 "$dir/later" | tr '\n' ' ')"

# Not asked for, the diagnostic lines stay off standard output.
grep -aq "open dev\|got classs\|设备" "$dir/out" && fail "diagnostic lines on standard output: $(head -3 "$dir/out")"

echo "kestrava update with kbsim: ok"
