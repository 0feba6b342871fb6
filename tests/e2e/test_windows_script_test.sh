#!/usr/bin/env bash
# scripts/test-windows takes its build folder absolute or relative to where it was started,
# passes JOBS to the build, and a step that fails says which. Run on a copy of the script in a
# checkout of stand-ins: install-deps, Wine, cmake and ctest only write down how they were called.
#   test_windows_script_test.sh SOURCE-DIR
set -euo pipefail
source_dir="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

checkout="$dir/checkout"
mkdir -p "$checkout/scripts" "$dir/stand-ins" "$dir/elsewhere/sub"
cp "$source_dir/scripts/test-windows" "$checkout/scripts/"
log="$dir/calls"
for tool in install-deps Xvfb wineboot wineserver cmake cpack ctest; do
  target="$dir/stand-ins/$tool"
  [ "$tool" = install-deps ] && target="$checkout/scripts/install-deps"
  # The display server tells its display's number on the descriptor it is given.
  tells=""
  [ "$tool" = Xvfb ] && tells='echo 99 >&4'
  cat >"$target" <<STUB
#!/usr/bin/env bash
echo "$tool \$* | WINEPREFIX=\${WINEPREFIX:-} | PWD=\$PWD" >>"$log"
$tells
[ "$tool" != "\${FAILING:-}" ]
STUB
  chmod +x "$target"
done

# run CALLER-DIR [ARGS...]: the script as a user starts it, from CALLER-DIR.
run() {
  local from="$1"
  shift
  : >"$log"
  status=0
  (cd "$from" && PATH="$dir/stand-ins:$PATH" "$checkout/scripts/test-windows" "$@") \
    >"$dir/out" 2>"$dir/err" || status=$?
}
expect_call() {  # a line of the log that must be there, as a fixed string
  grep -qF -- "$1" "$log" || fail "$2: no call like '$1' in: $(cat "$log")"
}

# Where the build goes, for each way of naming it.
for row in "absolute|$dir/elsewhere|$dir/abs-build|$dir/abs-build" \
           "relative|$dir/elsewhere/sub|../rel-build|$dir/elsewhere/sub/../rel-build" \
           "default|$dir/elsewhere||$checkout/build/windows"; do
  IFS='|' read -r what from arg build <<<"$row"
  if [ -n "$arg" ]; then run "$from" "$arg"; else run "$from"; fi
  [ "$status" -eq 0 ] || fail "$what: exit status $status: $(cat "$dir/err")"
  expect_call "wineboot --init | WINEPREFIX=$build/wine" "$what"
  expect_call "cmake -S . -B $build --preset windows" "$what"
  expect_call "ctest --test-dir $build" "$what"
  [ -d "$build" ] || fail "$what: $build was not made"
done

# The job count comes from JOBS.
JOBS=4 run "$dir/elsewhere" "$dir/abs-build"
expect_call "cmake --build $dir/abs-build -j4" "JOBS=4"

# A failing step says which one it was and ends the run.
for row in "wineboot|making the Wine prefix" "cmake|configuring the windows preset" \
           "cpack|making the installer" "ctest|running the tests under Wine" \
           "install-deps|installing"; do
  tool="${row%%|*}"
  said="${row#*|}"
  FAILING="$tool" run "$dir/elsewhere" "$dir/abs-build"
  [ "$status" -ne 0 ] || fail "$tool failing: the script succeeded"
  grep -q "^test-windows: $said.* failed" "$dir/err" || fail "$tool failing: said '$(cat "$dir/err")'"
done

[ "$failures" -eq 0 ] || exit 1
echo "PASS"
