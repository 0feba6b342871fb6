#!/usr/bin/env bash
# The Windows installer under Wine, as a user runs it: a silent install (/S) into
# Program Files\Kestrava with its Start-menu entries and uninstaller; the installed kestrava.exe
# starts and connects to kbsim.exe on a named pipe and keeps the user's files in
# %APPDATA%\Kestrava; a silent uninstall removes the program and leaves the user's files.
# Skipped (77) without Xvfb or Wine, or when the installer has not been made (cpack -G NSIS in
# the build folder; scripts/test-windows makes it). WINEPREFIX is the caller's.
#   windows_installer.sh BIN-DIR SETUP-EXE
set -euo pipefail
bin="$1"
setup="$2"
command -v Xvfb >/dev/null || { echo "SKIPPED: no Xvfb"; exit 77; }
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine) || { echo "SKIPPED: no Wine"; exit 77; }
[ -f "$setup" ] || { echo "SKIPPED: no installer at $setup (cpack -G NSIS makes it)"; exit 77; }
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
prefix=${WINEPREFIX:-$HOME/.wine}
dir=$(mktemp -d)
chmod 700 "$dir"
pipe="\\\\.\\pipe\\kestrava-installer-$$-$RANDOM"
pids=()
kbsim() { "$wine" "$bin/kbsim.exe" "$@"; }
cleanup() {
  kbsim ctl --socket "$pipe" quit >/dev/null 2>&1 || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- kestrava's standard error"; cat "$dir/err" 2>/dev/null || true; exit 1; }
log() { kbsim ctl --socket "$pipe" log | tr -d '\r'; }
wait_for() { for _ in $(seq "$2"); do eval "$1" && return 0; sleep 0.1; done; return 1; }
# A Windows path of the prefix as a Linux path.
unix() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }

appdata=$(unix "$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")
[ -n "$appdata" ] || fail "no %APPDATA% in the Wine prefix"
programs=$(unix 'C:\Program Files')
installed="$programs/Kestrava"
rm -rf "$appdata/Kestrava"
[ ! -e "$installed" ] || fail "$installed is there before the install"

"$wine" "$setup" /S || fail "the silent install failed"
for f in kestrava.exe update.exe config.xml ledeffect.xml sidemodel.xml installed-system-wide \
         uires/uires.idx uires/layout/main.ui uires/lang_cn.qm Uninstall.exe; do
  [ -f "$installed/$f" ] || fail "not installed: $f"
done
[ ! -e "$installed/kbsim.exe" ] || fail "the emulator is installed"
shortcuts=$(find "$prefix/drive_c" -path '*Start Menu/Programs/Kestrava/*.lnk' | wc -l)
[ "$shortcuts" -ge 2 ] || fail "Start-menu entries: $shortcuts"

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
kbsim serve --socket "$pipe" --version 0102 > "$dir/serve.out" 2>&1 &
pids+=($!)
wait_for 'kbsim ctl --socket "$pipe" state >/dev/null 2>&1' 300 || fail "kbsim.exe did not start"

KESTRAVA_SIM="$pipe" "$wine" "$installed/kestrava.exe" > "$dir/out" 2> "$dir/err" &
program=$!
pids+=($program)
expected="set 07f2000000000000 get 0701020000000000 set 07fd000000000000 get 07fd010000000000 set 07fb000000000000 "
wait_for '[ "$(log | cut -d" " -f2- | head -5 | tr "\n" " ")" = "$expected" ]' 300 ||
  fail "the installed kestrava.exe did not connect: $(log | head -5 | tr '\n' ' ')"
# Installed for all users: each user's files in %APPDATA%\Kestrava, seeded from the program's.
wait_for '[ -f "$appdata/Kestrava/ledeffect.xml" ] && [ -f "$appdata/Kestrava/sidemodel.xml" ]' 100 ||
  fail "no lighting files in %APPDATA%\\Kestrava"
echo "<!-- the user's own -->" > "$appdata/Kestrava/recordgroup.xml"
kill "$program"
wait "$program" 2>/dev/null || true

# The uninstaller copies itself away and returns at once; the folder goes when it is done.
"$wine" "$installed/Uninstall.exe" /S || fail "the silent uninstall failed"
wait_for '[ ! -e "$installed/kestrava.exe" ]' 300 || fail "kestrava.exe is still installed"
wait_for '[ ! -e "$installed" ]' 100 || fail "left in the program folder: $(ls -A "$installed" | tr '\n' ' ')"
[ "$(find "$prefix/drive_c" -path '*Start Menu/Programs/Kestrava*' | wc -l)" = 0 ] ||
  fail "Start-menu entries left"
for f in ledeffect.xml sidemodel.xml recordgroup.xml; do
  [ -f "$appdata/Kestrava/$f" ] || fail "the uninstall removed the user's $f"
done
grep -q "the user's own" "$appdata/Kestrava/recordgroup.xml" || fail "the user's file changed"
rm -rf "$appdata/Kestrava"
echo "installer under Wine: silent install, start and connect, silent uninstall: ok"
