#!/usr/bin/env bash
# The Windows build's whole-program figures under Wine on a virtual display (Xvfb):
# kestrava.exe's start to its window being mapped, connected to kbsim.exe, next to a minimal Qt
# window built with the same Qt (the ratio is what compares across machines), and the sizes of
# the shipping folder and the installer. Wine's own start is in both starts alike.
#   bench/windows_cost.sh BUILD-DIR [RUNS]     (scripts/bench --windows)
set -euo pipefail
build="$1"
runs="${2:-5}"
bin="$build/bin"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=wine
work=$(mktemp -d)
chmod 700 "$work"
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  wineserver --kill >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3> "$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
wineboot --init >/dev/null 2>&1
wineserver --wait
wineserver --persistent >/dev/null 2>&1 </dev/null
wineboot >/dev/null 2>&1 </dev/null

pipe="\\\\.\\pipe\\kestrava-bench-$$"
"$wine" "$bin/kbsim.exe" serve --socket "$pipe" --version 0102 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do "$wine" "$bin/kbsim.exe" ctl --socket "$pipe" state >/dev/null 2>&1 && break; sleep 0.1; done

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Milliseconds from the start of the program to its window being mapped, one run.
start_to_window() {
  local title="$1"; shift
  local t0 pid t1
  t0=$(now_ms)
  KESTRAVA_SIM="$pipe" "$wine" "$@" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 3000); do
    xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 && break
    sleep 0.01
  done
  t1=$(now_ms)
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  # The window must be gone before the next run counts.
  for _ in $(seq 500); do xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 || break; sleep 0.01; done
  echo $((t1 - t0))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One run of each first, untimed: the first start in a prefix fills Wine's caches.
start_to_window '^Kestrava$' "$bin/kestrava.exe" >/dev/null
start_to_window '^Minimal window$' "$build/bench/minimal_window.exe" >/dev/null
k=$(for _ in $(seq "$runs"); do start_to_window '^Kestrava$' "$bin/kestrava.exe"; done | median)
m=$(for _ in $(seq "$runs"); do start_to_window '^Minimal window$' "$build/bench/minimal_window.exe"; done | median)
echo "start to window mapped under Wine, median of $runs: kestrava.exe $k ms, minimal Qt window $m ms, ratio $(awk -v a="$k" -v b="$m" 'BEGIN { printf "%.2f", a / b }')"

size() { du -sb "$@" | awk '{ s += $1 } END { printf "%.1f MB", s / 1e6 }'; }
echo "shipping folder ($(grep -m1 CMAKE_BUILD_TYPE: "$build/CMakeCache.txt" | cut -d= -f2)): kestrava.exe $(size "$bin/kestrava.exe"), update.exe $(size "$bin/update.exe"), uires $(size "$bin/uires"), whole $(size "$bin/kestrava.exe" "$bin/update.exe" "$bin/uires" "$bin/config.xml" "$bin/ledeffect.xml" "$bin/sidemodel.xml")"
for f in kestrava update; do
  x86_64-w64-mingw32-strip -o "$work/$f.exe" "$bin/$f.exe"
done
echo "stripped, as the installer holds them: kestrava.exe $(size "$work/kestrava.exe"), update.exe $(size "$work/update.exe")"
setup=$(ls "$build"/kestrava-*-setup.exe 2>/dev/null | head -1 || true)
if [ -n "$setup" ]; then
  echo "installer $(basename "$setup"): $(size "$setup")"
else
  echo "installer: not made (cpack -G NSIS in $build)"
fi
