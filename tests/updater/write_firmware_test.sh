#!/usr/bin/env bash
# `update --write-firmware FILE` writes a new file beside FILE and renames it into place: a link
# at FILE is neither followed nor replaced, a FIFO, a folder or a device there is refused at once,
# a regular file there keeps its mode. Then, where root can become nobody, a folder that user
# may not write in: refused with the reason, nothing left.
#   write_firmware_test.sh UPDATE FIRMWARE-IMAGE
set -euo pipefail
update="$1"
image="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run EXPECTED-STATUS FILE: runs the option with a time limit (a FIFO opened for writing would
# wait for ever), keeps its standard error in $dir/err.
run() {
  local expected="$1" file="$2" status=0
  timeout 20 "$update" --write-firmware "$file" 2>"$dir/err" || status=$?
  [ "$status" -eq "$expected" ] || fail "$file: exit status $status, expected $expected ($(cat "$dir/err"))"
}

# Things that are not regular files: refused, left as they were, the reason names what is there.
echo "theirs" >"$dir/target"
ln -s "$dir/target" "$dir/link"
ln -s "$dir/nowhere" "$dir/dangling"
mkfifo "$dir/fifo"
mkdir "$dir/folder"
for row in "link:symbolic link" "dangling:symbolic link" "fifo:FIFO" "folder:folder" \
           "/dev/null:device"; do
  name="${row%%:*}"
  reason="${row#*:}"
  case "$name" in /*) file="$name" ;; *) file="$dir/$name" ;; esac
  kind_before=$(stat -c %F "$file")
  run 1 "$file"
  grep -q "$reason" "$dir/err" || fail "$name: no reason naming a $reason: $(cat "$dir/err")"
  [ "$(stat -c %F "$file")" = "$kind_before" ] || fail "$name: became $(stat -c %F "$file")"
done
[ "$(cat "$dir/target")" = "theirs" ] || fail "the link's target was written through"
[ -z "$(find "$dir" -name '*.tmp*')" ] || fail "temporary files stayed: $(find "$dir" -name '*.tmp*')"

# A regular file is replaced whole and keeps its mode; a missing one is made.
echo "old" >"$dir/image.bin"
chmod 0600 "$dir/image.bin"
run 0 "$dir/image.bin"
cmp -s "$dir/image.bin" "$image" || fail "image.bin does not hold the image"
[ "$(stat -c %a "$dir/image.bin")" = 600 ] || fail "image.bin's mode became $(stat -c %a "$dir/image.bin")"
run 0 "$dir/new.bin"
cmp -s "$dir/new.bin" "$image" || fail "new.bin does not hold the image"

# Permissions bite for a user without root's rights.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  mkdir "$dir/closed"
  chmod 0755 "$dir" "$dir/closed"
  status=0
  timeout 20 setpriv --reuid=nobody --regid=nogroup --clear-groups \
    "$update" --write-firmware "$dir/closed/image.bin" 2>"$dir/err" || status=$?
  [ "$status" -eq 1 ] || fail "unprivileged: exit status $status ($(cat "$dir/err"))"
  grep -q "Permission denied" "$dir/err" || fail "unprivileged: no reason: $(cat "$dir/err")"
  [ -z "$(ls -A "$dir/closed")" ] || fail "unprivileged: left $(ls -A "$dir/closed")"
else
  echo "SKIP: the unprivileged case needs root and setpriv"
fi

[ "$failures" -eq 0 ] || exit 1
echo "PASS"
