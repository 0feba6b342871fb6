#!/usr/bin/env bash
# The Windows programs under Wine on a private X server (Xvfb) against kbsim.exe on a named pipe,
# as a user runs them:
#   connect   kestrava.exe connects: the connection sequence's bytes and its 100 ms pauses in
#             kbsim's log;
#   slider    a click on profile 1's brightness slider and the Right key reach the keyboard as
#             the lighting command 07 F7 with the brightness one up;
#   macro     a click on the key A opens the editor; a new group, "Start record", the keys B and C
#             typed on the keyboard (they reach the recorder through the low-level keyboard
#             hook), "Start record" again and OK write the macro into the keyboard's slot: the
#             block's 28 pieces, the first the macro command 07 F1, the next holding B (05) and
#             C (06);
#   update    with old firmware kestrava asks to update; OK starts update.exe from its folder,
#             which writes the image with real timing (about 35 s), and kestrava comes back and
#             reads the new version 0x010B.
# Skipped (77) without Xvfb, xdotool or Wine. WINEPREFIX is the caller's (scripts/test-windows
# keeps one Wine server up for it).
#   windows_with_kbsim.sh BIN-DIR connect|macro|update
set -euo pipefail
bin="$1"
part="$2"
command -v Xvfb >/dev/null || { echo "SKIPPED: no Xvfb"; exit 77; }
command -v xdotool >/dev/null || { echo "SKIPPED: no xdotool"; exit 77; }
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine) || { echo "SKIPPED: no Wine"; exit 77; }
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
dir=$(mktemp -d)
chmod 700 "$dir"
pipe="\\\\.\\pipe\\kestrava-e2e-$$-$RANDOM"
pids=()
kbsim() { "$wine" "$bin/kbsim.exe" "$@"; }
cleanup() {
  kbsim ctl --socket "$pipe" quit >/dev/null 2>&1 || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- kbsim log, last lines"; kbsim ctl --socket "$pipe" log 2>/dev/null | tail -12 || true
  echo "--- kestrava's standard error"; cat "$dir/err" 2>/dev/null || true
  exit 1
}
log() { kbsim ctl --socket "$pipe" log | tr -d '\r'; }
# Waits (at most $2 tenths of a second) until the shell condition $1 holds.
wait_for() { for _ in $(seq "$2"); do eval "$1" && return 0; sleep 0.1; done; return 1; }

# The display Wine's desktop was started on (scripts/test-windows starts one for the whole run
# and names it in KESTRAVA_TEST_DISPLAY); a server of our own where there is none, which serves
# when Wine starts its desktop here.
[ -n "${KESTRAVA_TEST_DISPLAY:-}" ] && export DISPLAY="$KESTRAVA_TEST_DISPLAY"
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  mkfifo "$dir/display"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
  pids+=($!)
  read -r -t 10 number <"$dir/display" || fail "Xvfb did not start"
  export DISPLAY=":$number"
fi

version=0102
[ "$part" = update ] && version=0025
kbsim serve --socket "$pipe" --version "$version" > "$dir/serve.out" 2>&1 &
pids+=($!)
wait_for 'kbsim ctl --socket "$pipe" state >/dev/null 2>&1' 300 || fail "kbsim.exe did not start"

KESTRAVA_SIM="$pipe" KESTRAVA_UPDATE_AUTOPRESS=upgrade,ok "$wine" "$bin/kestrava.exe" \
  > "$dir/out" 2> "$dir/err" &
program=$!
pids+=($program)
window() { xdotool search --all --onlyvisible --name '^Kestrava$' 2>/dev/null | head -1 || true; }

if [ "$part" = connect ]; then
  expected="set 07f2000000000000 get 0701020000000000 set 07fd000000000000 get 07fd010000000000 set 07fb000000000000 "
  connected() { [ "$(log | cut -d' ' -f2- | head -5 | tr '\n' ' ')" = "$expected" ]; }
  wait_for connected 300 || fail "connection sequence: $(log | head -5 | tr '\n' ' ')"
  # The driver pauses 100 ms after each reply before its next query; more is the machine's load.
  log | head -5 | awk '
    NR > 1 { gap[NR] = $1 - t } { t = $1 }
    END { exit !(gap[3] >= 100000 && gap[5] >= 100000) }' ||
    fail "the pauses between the connection's queries: $(log | head -5 | cut -d' ' -f1 | tr '\n' ' ')"
  log | grep -Evq '^[0-9]+ (set|get) [0-9a-f]{16}$' && fail "log line format"

  wait_for '[ -n "$(window)" ]' 200 || fail "no window of kestrava.exe"
  w=$(window)
  # Profile 1's brightness slider, 7 of 10 at the start; its handle sits here in the window's
  # fixed layout. The click gives it the focus, the key moves it.
  xdotool mousemove --window "$w" 507 566 click 1
  wait_for 'log | grep -q " set 07fd"' 50 || true
  kbsim ctl --socket "$pipe" clearlog >/dev/null
  xdotool key --window "$w" Right
  wait_for 'log | grep -q " set 07f7"' 50 || fail "no lighting command after the key press: $(log | tr '\n' ' ')"
  log | grep -q ' set 07f7000804000000$' ||
    fail "the key press did not send brightness 8: $(log | grep ' set 07f7' | tr '\n' ' ')"
  echo "kestrava.exe with kbsim.exe: connected, slider moved by a key: ok"
  exit 0
fi

if [ "$part" = macro ]; then
  wait_for 'log | grep -q " set 07fb"' 300 || fail "kestrava.exe did not connect"
  wait_for '[ -n "$(window)" ]' 200 || fail "no window of kestrava.exe"
  w=$(window)
  # In the window's and the editor's fixed layouts: the "Key assignment" tab, the key A; the
  # editor's "+", "Start record" and OK.
  xdotool mousemove --window "$w" 278 376 click 1
  sleep 0.5
  xdotool mousemove --window "$w" 129 227 click 1
  editor() { xdotool search --all --onlyvisible --name '^Assign key$' 2>/dev/null | head -1 || true; }
  wait_for '[ -n "$(editor)" ]' 100 || fail "the macro editor did not open"
  e=$(editor)
  kbsim ctl --socket "$pipe" clearlog >/dev/null
  xdotool mousemove --window "$e" 46 510 click 1
  sleep 0.5
  xdotool mousemove --window "$e" 710 115 click 1
  sleep 0.5
  xdotool key b
  sleep 0.2
  xdotool key c
  sleep 0.3
  xdotool mousemove --window "$e" 710 115 click 1
  sleep 0.5
  xdotool mousemove --window "$e" 723 570 click 1
  wait_for 'log | grep -q " set 07fb"' 100 || fail "OK wrote nothing: $(log | tr '\n' ' ')"
  log | cut -d' ' -f2- > "$dir/log"
  awk '/^set 07f1/ { on = 1 } /^set 07fb/ { on = 0 } on' "$dir/log" > "$dir/block"
  grep -q '^set 07f1' "$dir/log" || fail "no macro command: $(tr '\n' ' ' < "$dir/log")"
  [ "$(wc -l < "$dir/block")" = 28 ] || fail "the macro block is not 28 pieces: $(wc -l < "$dir/block")"
  grep -vq '^set 07' "$dir/block" && fail "other reports within the block"
  sed -n 2p "$dir/block" | grep -q '^set 0700.*05.*06' ||
    fail "B and C are not in the block: $(sed -n 2p "$dir/block")"
  echo "kestrava.exe with kbsim.exe: a recorded macro written into the keyboard: ok"
  exit 0
fi

# The update, as the Linux check runs it (kestrava_update_with_kbsim.sh), asserted from the log
# and the state.
question() { xdotool search --all --onlyvisible --name '^Warning$' 2>/dev/null | head -1 || true; }
wait_for 'log | grep -q " get 0700250000000000$"' 300 || fail "kestrava did not read the old version"
wait_for '[ -n "$(question)" ]' 300 || fail "no update question"
for _ in $(seq 10); do
  box=$(question)
  [ -z "$box" ] && break
  xdotool key --window "$box" Return 2>/dev/null || true
  wait_for '[ -z "$(question)" ]' 10 && break
done
[ -z "$(question)" ] || fail "the update question was not answered"
wait_for 'log | grep -q " set 07eedd0000000000$"' 600 || fail "update.exe did not restart the keyboard"
[ -z "$(window)" ] || fail "kestrava's window stays up while update.exe runs"
wait_for 'kbsim ctl --socket "$pipe" state | grep -q "\"upgrades\": 1,"' 1200 ||
  fail "the image was not written: $(kbsim ctl --socket "$pipe" state | tr -d '\n' | head -c 300)"
wait_for 'log | grep -q " get 07010b0000000000$"' 600 || fail "kestrava did not read version 0x010B"
wait_for '[ -n "$(window)" ]' 300 || fail "kestrava's window did not come back"
state=$(kbsim ctl --socket "$pipe" state)
echo "$state" | grep -q '"firmwareVersion": 267,' || fail "firmware is not 0x010B"
echo "$state" | grep -q '"imageCheck": "passed",' || fail "the loader's check did not pass"
# The image's 2,890 reports follow the restart with nothing else between them.
log > "$dir/log"
first=$(grep -n ' set 07eedd0000000000$' "$dir/log" | cut -d: -f1)
others=$(tail -n +"$((first + 1))" "$dir/log" | head -n 2890 | grep -cv ' set 07' || true)
[ "$others" = 0 ] || fail "$others other reports among the image's"
echo "kestrava.exe and update.exe with kbsim.exe: the update: ok"
