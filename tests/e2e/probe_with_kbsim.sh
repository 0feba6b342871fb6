#!/usr/bin/env bash
# The configuration program's non-window half and the kbsim daemon as separate processes: the
# connection sequence and a lighting change over the socket, then unplug and plug while the
# probe runs. Asserted from kbsim's report log and from what reached the window's model.
set -euo pipefail
bin="$1"
dir=$(mktemp -d)
sock="$dir/kbsim.sock"
cleanup() {
  "$bin/kbsim" ctl --socket "$sock" quit >/dev/null 2>&1 || true
  [ -n "${probe:-}" ] && kill "$probe" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- probe output"; cat "$dir/probe.out" 2>/dev/null || true; exit 1; }

"$bin/kbsim" serve --socket "$sock" --version 0025 > "$dir/serve.out" &
for _ in $(seq 100); do [ -S "$sock" ] && break; sleep 0.05; done
[ -S "$sock" ] || fail "kbsim did not start"
export KESTRAVA_SIM="$sock"

# 1. Connect, select profile 3's mode 5.
"$bin/kestrava-probe" --once --mode 2 5 > "$dir/probe.out" || fail "probe did not connect"
grep -qx "hid.inserted true" "$dir/probe.out" || fail "not connected"
grep -qx "keyboard.version 37" "$dir/probe.out" || fail "version 0x0025 not shown as 37"
"$bin/kbsim" ctl --socket "$sock" log > "$dir/log1"
grep -Evq '^[0-9]+ (set|get) [0-9a-f]{16}$' "$dir/log1" && fail "log line format"
cut -d' ' -f2- "$dir/log1" > "$dir/seq1"
expected="set 07f2000000000000
get 0700250000000000
set 07fd000000000000
get 07fd010000000000
set 07fb000000000000"
[ "$(head -5 "$dir/seq1")" = "$expected" ] || fail "connection sequence: $(head -5 "$dir/seq1")"
tail -1 "$dir/seq1" | grep -qx "set 07f7050704000000" || fail "mode change: $(tail -1 "$dir/seq1")"
# Pauses from the log's timestamps: 100 ms after each query's reply.
awk 'NR==2{a=$1} NR==3{b=$1} END{exit !((b-a) >= 100000)}' "$dir/log1" || fail "100 ms pause"

# 2. Hot plug while the probe runs.
"$bin/kbsim" ctl --socket "$sock" clearlog >/dev/null
"$bin/kestrava-probe" --seconds 30 > "$dir/probe.out" &
probe=$!
wait_for() { for _ in $(seq 100); do grep -qx "$1" "$dir/probe.out" && return 0; sleep 0.05; done; return 1; }
wait_for "keyboard.version 37" || fail "probe did not connect"
"$bin/kbsim" ctl --socket "$sock" unplug >/dev/null
wait_for "hid.inserted false" || fail "removal not seen"
"$bin/kbsim" ctl --socket "$sock" plug >/dev/null
for _ in $(seq 100); do [ "$(grep -cx 'hid.inserted true' "$dir/probe.out")" -ge 2 ] && break; sleep 0.05; done
[ "$(grep -cx 'hid.inserted true' "$dir/probe.out")" -ge 2 ] || fail "arrival not seen"
for _ in $(seq 100); do [ "$("$bin/kbsim" ctl --socket "$sock" log | grep -c ' set 07f2')" -ge 2 ] && break; sleep 0.05; done
[ "$("$bin/kbsim" ctl --socket "$sock" log | grep -c ' set 07f2')" -ge 2 ] || fail "no second connection sequence"
kill "$probe"; wait "$probe" || true; probe=
echo "probe with kbsim: ok"
