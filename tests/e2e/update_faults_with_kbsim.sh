#!/usr/bin/env bash
# The updater as a user meets it when things go wrong, with real timing, on a private X server
# against the kbsim daemon (the test-only KESTRAVA_UPDATE_AUTOPRESS hook presses the buttons; see
# `update --help`):
#   1. The keyboard unplugged in mid-transfer (at 7,000 image bytes), plugged back 1 s later: the
#      job ends with the report that failed on standard error, "Upgrade" is offered again, and
#      pressed again it upgrades the keyboard from its loader; "Ok" then ends the program.
#   2. A second updater with a runtime folder of its own (the single instance does not stop it)
#      pressing "Upgrade" during the first one's transfer: it says that an upgrade is running and
#      sends nothing; the first one's 2,890 image reports all go through.
#   3. kestrava started while a standalone updater writes the image: it says it waits, sends
#      nothing until the upgrade has ended, and then reads the new firmware's version.
#   4. The update started from kestrava, the keyboard pulled during the countdown and plugged back:
#      "Restart chip failed", "Upgrade" offered again; the user presses "Cancel", the updater ends,
#      and kestrava comes back and reads the keyboard's version again.
# Skipped (77) where the machine has no Xvfb or xdotool.
#   update_faults_with_kbsim.sh BIN-DIR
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
fail() {
  echo "FAIL: $*"
  echo "--- kbsim state"; "$bin/kbsim" ctl --socket "$sock" state 2>/dev/null | head -14 || true
  for f in "$dir"/*.err; do echo "--- $f"; cat "$f"; done
  exit 1
}
ctl() { "$bin/kbsim" ctl --socket "$sock" "$@"; }
state() { ctl state; }
# Waits (at most $2 tenths of a second) until the shell condition $1 holds.
wait_for() { for _ in $(seq "$2"); do eval "$1" && return 0; sleep 0.1; done; return 1; }
received() { state | sed -n 's/.*"imageBytesReceived": \([0-9]*\),.*/\1/p'; }
restart=' set 07eedd0000000000$'
# This run's transfer is under way: its restart is in the log, which fresh_keyboard empties (the
# image bytes alone may still be the last run's), and 7,000 of its bytes have come in.
transfer_began() { ctl log | grep -q "$restart" && [ "$(received)" -ge 7000 ] 2>/dev/null; }
image_reports=2890

mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 number <"$dir/display" || fail "Xvfb did not start"
export DISPLAY=":$number"
mkdir -m 700 "$dir/run" "$dir/run2" "$dir/run3" "$dir/run4"
export XDG_RUNTIME_DIR="$dir/run"

"$bin/kbsim" serve --socket "$sock" --version 0025 > "$dir/serve.out" &
pids+=($!)
wait_for '[ -S "$sock" ]' 100 || fail "kbsim did not start"
export KESTRAVA_SIM="$sock"
fresh_keyboard() { ctl version 0025 >/dev/null; ctl clearlog >/dev/null; }

# 1. Unplugged in mid-transfer, back 1 s later, the upgrade pressed again.
KESTRAVA_UPDATE_AUTOPRESS=upgrade,retry,ok "$bin/update" > "$dir/1.out" 2> "$dir/1.err" &
first=$!
pids+=($first)
wait_for transfer_began 600 || fail "1: no transfer began"
ctl unplug >/dev/null
sleep 1  # the user's second with the cable out
ctl plug >/dev/null
unplugged_at=$(date +%s)
wait_for '! kill -0 "$first" 2>/dev/null' 900 || fail "1: update did not end by itself (stuck?)"
wait "$first" || fail "1: update ended with status $?"
grep -q 'image report [0-9]* of 2890 (image transfer) failed 4 times: the keyboard was removed' \
  "$dir/1.err" || fail "1: no failure with its report on standard error"
grep -q 'pressing "Upgrade" again' "$dir/1.err" || fail "1: \"Upgrade\" was not offered again"
current=$(state)
echo "$current" | grep -q '"firmwareVersion": 267,' || fail "1: firmware is not 0x010B"
echo "$current" | grep -q '"imageCheck": "passed",' || fail "1: the loader's check did not pass"
[ "$(ctl log | grep -c "$restart")" = 2 ] || fail "1: not one restart per attempt"
echo "1: $(grep -o 'image report [0-9]* of 2890[^:]*: .*' "$dir/1.err"); done $(( $(date +%s) - unplugged_at )) s after the replug"

# 2. A second updater during the first one's transfer.
fresh_keyboard
KESTRAVA_UPDATE_AUTOPRESS=upgrade,ok "$bin/update" > "$dir/2a.out" 2> "$dir/2a.err" &
first=$!
pids+=($first)
wait_for transfer_began 600 || fail "2: no transfer began"
XDG_RUNTIME_DIR="$dir/run2" KESTRAVA_UPDATE_AUTOPRESS=upgrade "$bin/update" > "$dir/2b.out" 2> "$dir/2b.err" &
second=$!
pids+=($second)
wait_for 'grep -q "another program is upgrading the keyboard" "$dir/2b.err"' 300 ||
  fail "2: the second updater did not say that an upgrade runs"
wait_for '! kill -0 "$first" 2>/dev/null' 600 || fail "2: the first update did not end by itself"
wait "$first" || fail "2: the first update ended with status $?"
kill -0 "$second" 2>/dev/null || fail "2: the second updater ended"
kill "$second"
ctl log > "$dir/2.log"
[ "$(grep -c "$restart" "$dir/2.log")" = 1 ] || fail "2: the second updater restarted the keyboard"
first_line=$(grep -n "$restart" "$dir/2.log" | cut -d: -f1)
tail -n +"$((first_line + 1))" "$dir/2.log" | head -n "$image_reports" > "$dir/2.flash"
grep -vc ' set 07' "$dir/2.flash" >/dev/null && fail "2: other reports during the transfer"
[ "$(grep -c ' set 07' "$dir/2.flash")" = "$image_reports" ] || fail "2: not 2,890 image reports"
state | grep -q '"imageCheck": "passed",' || fail "2: the loader's check did not pass"
echo "2: the second updater said: $(grep -o 'another program.*' "$dir/2b.err" | head -1)"

# 3. kestrava started while a standalone updater writes the image.
fresh_keyboard
KESTRAVA_UPDATE_AUTOPRESS=upgrade,ok "$bin/update" > "$dir/3a.out" 2> "$dir/3a.err" &
first=$!
pids+=($first)
wait_for transfer_began 600 || fail "3: no transfer began"
XDG_RUNTIME_DIR="$dir/run3" QT_QPA_PLATFORM=xcb "$bin/kestrava" > "$dir/3b.out" 2> "$dir/3b.err" &
program=$!
pids+=($program)
wait_for 'grep -q "being upgraded" "$dir/3b.err"' 200 || fail "3: kestrava did not say it waits"
wait_for '! kill -0 "$first" 2>/dev/null' 600 || fail "3: update did not end by itself"
wait "$first" || fail "3: update ended with status $?"
wait_for 'ctl log | grep -q " get 07010b0000000000$"' 200 || fail "3: kestrava did not read 0x010B"
kill -0 "$program" 2>/dev/null || fail "3: kestrava ended"
ctl log > "$dir/3.log"
first_line=$(grep -n "$restart" "$dir/3.log" | cut -d: -f1)
tail -n +"$((first_line + 1))" "$dir/3.log" > "$dir/3.after"
head -n "$image_reports" "$dir/3.after" | grep -v ' set 07' && fail "3: kestrava spoke during the upgrade"
[ "$(tail -n +"$((image_reports + 1))" "$dir/3.after" | head -2 | cut -d' ' -f2- | tr '\n' ' ')" = \
  "set 07f2000000000000 get 07010b0000000000 " ] ||
  fail "3: the first reports after the upgrade are not kestrava's version read"
grep -q '"imageCheck": "passed",' <(state) || fail "3: the loader's check did not pass"
echo "3: $(grep -o "kestrava: the keyboard is being upgraded.*" "$dir/3b.err" | head -1)"

kill "$program"

# 4. From kestrava: pulled during the countdown, back, "Cancel" in the updater.
fresh_keyboard
XDG_RUNTIME_DIR="$dir/run4" QT_QPA_PLATFORM=xcb KESTRAVA_UPDATE_AUTOPRESS=upgrade \
  "$bin/kestrava" > "$dir/4.out" 2> "$dir/4.err" &
program=$!
pids+=($program)
question() { xdotool search --all --onlyvisible --pid "$program" --name '^Warning$' 2>/dev/null | head -1 || true; }
wait_for '[ -n "$(question)" ]' 200 || fail "4: no update question"
for _ in $(seq 10); do
  box=$(question)
  [ -z "$box" ] && break
  xdotool windowfocus --sync "$box" 2>/dev/null && xdotool key Return 2>/dev/null || true
  wait_for '[ -z "$(question)" ]' 10 && break
done
wait_for 'updater=$(pgrep -P "$program" -x update)' 100 || fail "4: kestrava did not start update"
wait_for 'window=$(xdotool search --all --onlyvisible --pid "$updater" 2>/dev/null | head -1); [ -n "$window" ]' 200 ||
  fail "4: update shows no window"
sleep 3  # into the countdown
ctl unplug >/dev/null
# Out until the countdown has ended and the restart failed, then back in.
wait_for 'grep -q "restart into the loader (after the countdown) failed" "$dir/4.err"' 200 ||
  fail "4: no restart failure said"
ctl plug >/dev/null
sleep 1  # the keyboard's arrival shown
ctl clearlog >/dev/null
# "Cancel", at the right of the window's bottom row, as the user clicks it.
xdotool mousemove --window "$window" 345 160 click 1
wait_for '! kill -0 "$updater" 2>/dev/null' 100 || fail "4: the updater did not close on Cancel"
wait_for 'ctl log | grep -q " get 0700250000000000$"' 100 || fail "4: kestrava did not read the version again"
state | grep -q '"mode": "firmware",' || fail "4: the keyboard left its firmware"
echo "4: after Cancel, kestrava read: $(ctl log | grep -m1 ' get 070025')"

echo "update faults with kbsim: ok"
