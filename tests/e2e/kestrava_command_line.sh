#!/usr/bin/env bash
# kestrava's command line against the kbsim daemon, as a user's script runs it: each command's
# reports and pauses in the emulator's log, first with no window (the command opens the keyboard
# itself), then with a kestrava window running (offscreen), which carries the commands out;
# bad input refused with its message and nothing sent.
set -euo pipefail
bin=$(cd "$1" && pwd)
dir=$(mktemp -d)
chmod 700 "$dir"
sock="$dir/kbsim.sock"
cleanup() {
  "$bin/kbsim" ctl --socket "$sock" quit >/dev/null 2>&1 || true
  [ -n "${window:-}" ] && kill "$window" 2>/dev/null && wait "$window" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- last command's output"; cat "$dir/out" "$dir/err" 2>/dev/null || true
  echo "--- kbsim log"; "$bin/kbsim" ctl --socket "$sock" log 2>/dev/null | tail -40 || true
  [ -f "$dir/window.err" ] && { echo "--- window's standard error"; cat "$dir/window.err"; }
  exit 1
}
wait_for() { for _ in $(seq 200); do "$@" && return 0; sleep 0.05; done; return 1; }

# A program folder of its own, so that the macro files written here are not the build's.
prog="$dir/prog"
mkdir "$prog"
cp "$bin/kestrava" "$bin/config.xml" "$prog/"
ln -s "$bin/uires" "$prog/uires"
export XDG_RUNTIME_DIR="$dir" KESTRAVA_SIM="$sock" QT_QPA_PLATFORM=offscreen
unset KESTRAVA_DIAGNOSTICS

"$bin/kbsim" serve --socket "$sock" --version 0102 > "$dir/serve.out" &
wait_for test -S "$sock" || fail "kbsim did not start"

ctl() { "$bin/kbsim" ctl --socket "$sock" "$@"; }
clear_log() { ctl clearlog >/dev/null; }
# Runs kestrava with the arguments; its status in $rc, its output in $dir/out and $dir/err.
k() {
  rc=0
  "$prog/kestrava" "$@" > "$dir/out" 2> "$dir/err" || rc=$?
}
expect_rc() { [ "$rc" = "$1" ] || fail "kestrava ${*:2}: exit status $rc, expected $1"; }
# The reports the host set since the log was cleared, without those of the connection a command
# run on its own makes first (version, profile, slot tables).
sets() {
  ctl log | awk '$2 == "set" { print $3 }' | {
    if [ "$mode" = alone ]; then sed '1{/^07f2/d}' | sed '1{/^07fd/d}' | sed '1{/^07fb/d}'; else cat; fi
  } | tr '\n' ' '
}
expect_sets() { [ "$(sets)" = "$1" ] || fail "$2: reports '$(sets)', expected '$1'"; }
# Microseconds from the first report starting with $1 to the next one starting with $2.
gap() {
  ctl log | awk -v a="$1" -v b="$2" '$2 == "set" && index($3, a) == 1 && !t { t = $1; next }
    $2 == "set" && t && index($3, b) == 1 { print $1 - t; exit }'
}
expect_gap_at_least() {
  local g
  g=$(gap "$1" "$2")
  [ -n "$g" ] && [ "$g" -ge "$3" ] || fail "$4: ${g:-no} µs from $1 to $2, expected at least $3"
}
expect_nothing_sent() { [ -z "$(ctl log)" ] || fail "$1: reports sent: $(ctl log | head -3)"; }
expect_err() { grep -qF -- "$1" "$dir/err" || fail "standard error lacks '$1': $(cat "$dir/err")"; }

printf '<?xml version="1.0"?>\n<record code="0" type="0" name="Hello">\n\t<item code="11" state="1" delay="50" name="H" />\n\t<item code="11" state="0" delay="50" name="H" />\n</record>\n' > "$dir/hello.xml"
echo "not a macro file" > "$dir/bad.xml"

run_checks() {
  rm -f "$dir/exported.xml"
  # Bad input: refused before anything reaches the keyboard, even its connection.
  clear_log
  k assign esc --key B; expect_rc 2 unknown key
  expect_err 'unknown key "esc"; closest: Escape'
  k lighting --profile 3 --mode 30; expect_rc 2 mode out of range
  expect_err "valid are 1 to 26"
  k lighting --profile 2 --mode 4 --speed 99; expect_rc 2 speed out of range
  expect_err "valid are 0 to 10"
  k reset; expect_rc 2 reset without --yes
  expect_err "add --yes"
  k macros import "$dir/bad.xml"; expect_rc 1 not a macro file
  expect_err "is not a macro group file"
  k profile 4; expect_rc 2 profile out of range
  # A mistyped command is said to be one, rather than a window opening instead.
  k statsu; expect_rc 2 unknown command
  expect_err "unknown command 'statsu'; closest: status"
  expect_nothing_sent "bad input"

  # Every subcommand answers --help on standard output.
  for sub in status profile lighting assign unassign macros reset; do
    k "$sub" --help; expect_rc 0 "$sub" --help
    grep -q "^Usage: kestrava $sub" "$dir/out" || fail "$sub --help: $(head -1 "$dir/out")"
  done

  clear_log
  k status --json; expect_rc 0 status
  grep -q '"connected":true,"firmware":"v1.2","firmwareVersion":258,"activeProfile":1,' "$dir/out" ||
    fail "status --json: $(cat "$dir/out")"
  # The window asks for the active profile first, as when the user turns to it.
  if [ "$mode" = alone ]; then expect_sets "" status; else expect_sets "07fd000000000000 " status; fi

  clear_log
  k profile 2; expect_rc 0 profile 2
  expect_sets "07fc020000000000 07fb000000000000 " "profile 2"
  expect_gap_at_least 07fc 07fb 50000 "profile 2"

  clear_log
  k lighting --mode "ripple" --speed 8 --brightness 3 --color blue; expect_rc 0 lighting
  grep -q "^Profile 2: mode 4 Ripple, speed 8, brightness 3, colour Blue$" "$dir/out" ||
    fail "lighting: $(cat "$dir/out")"
  # The mode chosen with its settings, then as a slider moved: the new settings.
  expect_sets "07f7030704000000 07f7030308020000 " lighting

  clear_log
  k assign f5 --key b; expect_rc 0 assign --key
  expect_sets "07fa02013e010501 07fb000000000000 " "assign F5 --key B"
  expect_gap_at_least 07fa 07fb 20000 "assign F5 --key B"

  clear_log
  k macros import "$dir/hello.xml"; expect_rc 0 macros import
  k macros list; expect_rc 0 macros list
  grep -q "Hello" "$dir/out" || fail "macros list: $(cat "$dir/out")"
  k macros export "$dir/exported.xml" hello; expect_rc 0 macros export
  grep -q 'name="Hello"' "$dir/exported.xml" || fail "export: $(cat "$dir/exported.xml")"
  expect_nothing_sent "macros"

  clear_log
  k assign "Left Shift" --macro Hello; expect_rc 0 assign --macro
  # The macro block: 28 pieces 20 ms apart, the first carrying the command code, then the tables.
  local pieces
  pieces=$(sets | tr ' ' '\n' | grep -c '^07' || true)
  [ "$pieces" = 29 ] || fail "assign --macro: $pieces reports, expected 28 pieces and the table request"
  sets | grep -q '^07f1' || fail "assign --macro: the block does not start with 07f1: $(sets)"
  expect_gap_at_least 07f1 07 20000 "macro block pieces"

  k status; expect_rc 0 status
  grep -q "Macro slots (1 of 12 used): 1 Left Shift" "$dir/out" || fail "status: $(cat "$dir/out")"
  grep -q "Single-key slots (1 of 12 used): 1 F5" "$dir/out" || fail "status: $(cat "$dir/out")"

  clear_log
  k unassign F5; expect_rc 0 unassign
  expect_sets "07fa020100010001 07fb000000000000 " "unassign F5"
  k unassign F5; expect_rc 1 unassign again
  expect_err "F5 has no assignment in profile 2"

  # Refused by the keyboard: every report fails, so the tables read back lack the key.
  ctl fail set 1000 >/dev/null
  k assign F7 --key C; expect_rc 1 assign refused
  expect_err "the keyboard did not take the assignment of F7"
  ctl fail set 0 >/dev/null

  clear_log
  k reset --yes; expect_rc 0 reset
  expect_sets "07f0aa0000000000 07fd000000000000 07fb000000000000 " "reset --yes"

  # No keyboard: said, and the exit status is 1.
  ctl unplug >/dev/null
  if [ "$mode" = window ]; then
    wait_for bash -c "! '$prog/kestrava' status | grep -q 'Keyboard: connected'" || fail "the window missed the unplug"
  fi
  k profile 1; expect_rc 1 profile without keyboard
  expect_err "no keyboard is connected"
  ctl plug >/dev/null
  rm -f "$prog/recordgroup.xml" "$prog/recordparam.xml"
}

mode=alone
run_checks
# On its own, the command line leaves the keyboard to others again: it opened and closed it.
k --diagnostics profile 1; expect_rc 0 "profile 1 with diagnostics"
grep -q "open dev" "$dir/out" || fail "no diagnostic line of the keyboard being opened: $(cat "$dir/out")"

mode=window
ctl profile 1 >/dev/null
clear_log
"$prog/kestrava" > "$dir/window.out" 2> "$dir/window.err" &
window=$!
expected="set 07f2000000000000 get 0701020000000000 set 07fd000000000000 get 07fd010000000000 set 07fb000000000000 "
# Connected once the slot tables' replies are in: the version's, the profile's and four more.
connected() {
  [ "$(ctl log | cut -d' ' -f2- | head -5 | tr '\n' ' ')" = "$expected" ] &&
    [ "$(ctl log | awk '$2 == "get"' | wc -l)" -ge 6 ]
}
wait_for connected || fail "the window did not connect: $(ctl log | head -9)"
run_checks
# The command line did not open the keyboard: the window's driver service did the work.
k --diagnostics status; expect_rc 0 "status with diagnostics"
grep -q "open dev" "$dir/out" && fail "the command line opened the keyboard beside the window"
kill -0 "$window" || fail "the window ended"
echo "kestrava command line with kbsim: ok"
