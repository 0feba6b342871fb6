#!/usr/bin/env bash
# Input that must not be quietly ignored. Every program refuses an option it does not know with
# GNU's "unrecognized option" and status 2. KESTRAVA_SIM naming a regular file, a folder or a
# missing path gives one line on standard error saying the emulated keyboard is not there; the
# socket of a running kbsim gives none.
#   command_line_test.sh BIN-DIR
set -euo pipefail
bin="$1"
dir=$(mktemp -d)
sock="$dir/kbsim.sock"
kbsim_pid=
cleanup() {
  [ -n "$kbsim_pid" ] && kill "$kbsim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$dir"

# program [words before the option]: the unknown option comes last.
for row in "kestrava" "update" "kbsim" "kbsim serve" "kbsim ctl" "kestrava-probe"; do
  read -r program words <<<"$row"
  [ -x "$bin/$program" ] || { echo "SKIP: no $program in this build"; continue; }
  status=0
  # shellcheck disable=SC2086
  timeout 20 "$bin/$program" $words --bogus >"$dir/out" 2>"$dir/err" || status=$?
  [ "$status" -eq 2 ] || fail "$row --bogus: exit status $status, expected 2"
  grep -qx "$program: unrecognized option '--bogus'" "$dir/err" ||
    fail "$row --bogus: said $(cat "$dir/err")"
  grep -qx "Try '$program --help' for more information." "$dir/err" ||
    fail "$row --bogus: no pointer to --help"
done

# What KESTRAVA_SIM names.
echo "not a socket" >"$dir/file"
mkdir "$dir/folder"
for row in "file:a regular file" "folder:a folder" "missing:no such file"; do
  name="${row%%:*}"
  reason="${row#*:}"
  status=0
  KESTRAVA_SIM="$dir/$name" timeout 20 "$bin/kestrava-probe" --once >/dev/null 2>"$dir/err" || status=$?
  lines=$(grep -c "the emulated keyboard is not there" "$dir/err" || true)
  [ "$lines" -eq 1 ] || fail "$name: $lines lines say the keyboard is not there: $(cat "$dir/err")"
  grep -q "^KESTRAVA_SIM=$dir/$name: $reason" "$dir/err" || fail "$name: said $(cat "$dir/err")"
  [ "$status" -eq 1 ] || fail "$name: exit status $status, expected 1 (no keyboard)"
done

"$bin/kbsim" serve --socket "$sock" >"$dir/kbsim.out" 2>&1 &
kbsim_pid=$!
for _ in $(seq 100); do [ -S "$sock" ] && break; sleep 0.1; done
[ -S "$sock" ] || { echo "FAIL: kbsim did not start"; exit 1; }
status=0
KESTRAVA_SIM="$sock" timeout 20 "$bin/kestrava-probe" --once >/dev/null 2>"$dir/err" || status=$?
[ "$status" -eq 0 ] || fail "a running kbsim: exit status $status ($(cat "$dir/err"))"
! grep -q "not there" "$dir/err" || fail "a running kbsim: said $(cat "$dir/err")"

[ "$failures" -eq 0 ] || exit 1
echo "PASS"
