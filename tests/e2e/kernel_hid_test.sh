#!/usr/bin/env bash
# The HID path through the real kernel: this machine's Debian kernel boots under QEMU with a
# small initramfs in which uhid-kbd emulates the keyboard through /dev/uhid, systemd-udevd
# applies our installed udev rule, and the installed configuration program's non-window half
# talks to the real hidraw nodes. Judged here from what the guest wrote out: the udev rule
# tagged the configuration interface for the user and not the typing interface; a user without
# access is told how to fix it; the connection sequence's bytes and pauses as the kernel side
# logged them; removal, and arrival under a renumbered node.
#
#   kernel_hid_test.sh BUILD_DIR UHID_KBD
# Exits 77 (skipped) when the machine lacks a kernel image, its modules, QEMU or udev.
set -euo pipefail
build=$(cd "$1" && pwd)
uhid_kbd=$2
here=$(cd "$(dirname "$0")" && pwd)
harness="$here/qemu_hid"
skip() { echo "SKIPPED: $* (scripts/install-deps installs it)"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

kernel=$(ls /boot/vmlinuz-* 2>/dev/null | sort -V | tail -1 || true)
[ -n "$kernel" ] || skip "no kernel image in /boot (linux-image-amd64)"
kver=${kernel#/boot/vmlinuz-}
[ -f "/lib/modules/$kver/modules.dep" ] || skip "no modules for kernel $kver in /lib/modules"
command -v qemu-system-x86_64 >/dev/null || skip "no qemu-system-x86_64 (qemu-system-x86)"
[ -x /bin/udevadm ] || skip "no udevadm (udev)"
file -L /bin/busybox 2>/dev/null | grep -q 'statically linked' || skip "no static busybox (busybox-static)"
for tool in cpio depmod readelf; do command -v "$tool" >/dev/null || skip "no $tool"; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$work/out"
mkdir -p "$out"

# The tree as the package installs it, with the probe beside the programs.
stage="$work/stage"
cmake --install "$build" --prefix "$stage/usr" --strip >/dev/null
cmake --install "$build" --prefix "$stage/usr" --component devtools --strip >/dev/null
prog="$stage/usr/lib/kestrava"
extra=("$uhid_kbd")
for f in kestrava-probe config.xml ledeffect.xml sidemodel.xml installed-system-wide; do
  extra+=("$prog/$f:/usr/lib/kestrava/$f")
done
# The package's rule, where this udevd reads rules (one folder on a merged-/usr system).
extra+=("$stage/usr/lib/udev/rules.d/70-kestrava.rules:/lib/udev/rules.d/70-kestrava.rules")

KVER=$kver WITH_UDEV=1 WITH_9P=1 "$harness/mkinitramfs.sh" "$work/vm.cpio.gz" \
  "$here/kernel_hid_guest.sh" "${extra[@]}" 2>"$work/mkinitramfs.log" ||
  { cat "$work/mkinitramfs.log"; fail "could not build the initramfs"; }
start=$(date +%s)
rc=0
KVER=$kver QUIET=1 SHARE="$out" LOG="$work/console.log" "$harness/run-vm.sh" "$work/vm.cpio.gz" 300 ||
  rc=$?
echo "VM ran $(($(date +%s) - start)) s, guest exit code $rc"
show() {
  for f in "$out"/*; do echo "--- ${f##*/}"; cat "$f"; done
  echo "--- console"; tr -d '\r' <"$work/console.log" | tail -40
}
[ "$rc" -eq 0 ] || { show; fail "the guest ended with $rc"; }
trap 'show >&2; echo "FAIL: at line $LINENO of $0" >&2' ERR

# 1. The udev rule: the configuration interface tagged for the seat's user, the typing
#    interface not, before and after the keyboard was plugged in again.
for listing in nodes-before nodes-after; do
  grep -q 'phys=.*/input1 tags=.*:uaccess:' "$out/$listing.txt" ||
    { show; fail "$listing: configuration interface not tagged uaccess"; }
  grep -q 'phys=.*/input0 ' "$out/$listing.txt" || { show; fail "$listing: no typing interface"; }
  grep 'phys=.*/input0 ' "$out/$listing.txt" | grep -q 'uaccess' &&
    { show; fail "$listing: the typing interface is tagged for the user"; }
done

# 2. A user without access: not connected, told which node and how to install the rule; the
#    user's files were made in the user's configuration folder.
[ "$(cat "$out/user.rc")" = 1 ] || { show; fail "user probe exit code $(cat "$out/user.rc")"; }
grep -q 'cannot open /dev/hidraw[0-9]* (HID device 1a2c:8b03, interface 1): Permission denied' \
  "$out/user.err" || { show; fail "no explanation of the refused node"; }
grep -q 'udevadm control --reload-rules' "$out/user.err" || { show; fail "no fix in the explanation"; }
grep -qx 'ledeffect.xml' "$out/user-files.txt" || { show; fail "user's files not in ~/.config/kestrava"; }

# 3. The connection sequence, twice (start, then after the replug), as the kernel delivered it
#    to the keyboard. Lines: "<seconds.micro> OUT vendor feature id=7 len=8: 07 F2 ..." for a
#    SET_REPORT, "... OUT vendor get_report feature id=7" for a GET_REPORT request and
#    "... IN  vendor feature id=7 len=8: ..." for its answer.
awk '
  $2 == "OUT" && $3 == "vendor" && $4 == "feature" { printf "%s set", $1; for (i = 7; i <= NF; i++) printf " %s", $i; print ""; next }
  $2 == "OUT" && $3 == "vendor" && $4 == "get_report" { print $1, "request"; next }
  $2 == "IN" && $3 == "vendor" { printf "%s get", $1; for (i = 7; i <= NF; i++) printf " %s", $i; print "" }
' "$out/kbd.log" >"$work/reports"
expected="set 07 F2 00 00 00 00 00 00
request
get 07 01 02 00 00 00 00 00
set 07 FD 00 00 00 00 00 00
request
get 07 00 02 00 00 00 00 00
set 07 FB 00 00 00 00 00 00
request
get 07 29 3A 3B 3C 3D 3E 3F
request
get 07 14 1A 08 15 17 1C 18
request
get 07 04 16 07 09 0A 0B 0D
request
get 07 2C 28 1E 27 65 00 00"
lines=$(echo "$expected" | wc -l)
starts=$(grep -n ' set 07 F2 ' "$work/reports" | cut -d: -f1 || true)
[ "$(echo "$starts" | wc -l)" -eq 2 ] || { show; fail "expected two connections, saw: $starts"; }
for first in $starts; do
  seen=$(sed -n "${first},$((first + lines - 1))p" "$work/reports" | cut -d' ' -f2-)
  [ "$seen" = "$expected" ] || { show; fail "connection at report $first: $seen"; }
  # Pauses, from the host-to-keyboard events only (each is logged before the keyboard
  # answers, so a gap between two of them is never shorter than the program's pause):
  # 100 ms after each query, 20 ms after the table request and before each table read,
  # 100 ms more between the two tables. Upward tolerance only.
  sed -n "${first},$((first + lines - 1))p" "$work/reports" | awk '
    $2 == "set" || $2 == "request" { t[++n] = $1 }
    END {
      # events: 1 set F2, 2 request, 3 set FD, 4 request, 5 set FB, 6..9 table requests
      split("3 2 100000|5 4 100000|6 5 40000|7 6 20000|8 7 120000|9 8 20000", pairs, "|")
      bad = 0
      for (i = 1; i in pairs; i++) {
        split(pairs[i], p, " ")
        gap = (t[p[1]] - t[p[2]]) * 1000000
        printf "pause before event %d: %.0f us (at least %d)\n", p[1], gap, p[3]
        if (gap < p[3]) bad = 1
      }
      exit bad
    }' || { show; fail "a pause was too short"; }
done

# 4. Removal and arrival: the probe saw the configuration interface go and come back under
#    another node number, and connected again.
old=$(grep -o 'hidraw[0-9]*' <(grep 'phys=.*/input1' "$out/nodes-before.txt") | head -1)
new=$(grep -o 'hidraw[0-9]*' <(grep 'phys=.*/input1' "$out/nodes-after.txt") | head -1)
[ -n "$old" ] && [ -n "$new" ] && [ "$old" != "$new" ] ||
  { show; fail "the configuration interface was not renumbered ($old, then $new)"; }
grep -q "^removal .*mi_01&col07#/dev/$old\$" "$out/probe.out" || { show; fail "removal of $old not seen"; }
grep -q "^arrival .*mi_01&col07#/dev/$new\$" "$out/probe.out" || { show; fail "arrival of $new not seen"; }
grep -qx 'hid.inserted false' "$out/probe.out" || { show; fail "not shown as removed"; }
[ "$(grep -cx 'hid.inserted true' "$out/probe.out")" -eq 2 ] || { show; fail "not connected twice"; }
[ ! -s "$out/probe.err" ] || { show; fail "the probe complained: $(cat "$out/probe.err")"; }
echo "kernel HID path: ok ($old, then $new)"
