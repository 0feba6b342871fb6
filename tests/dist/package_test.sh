#!/usr/bin/env bash
# The Debian package as a user gets it: built by cpack from this build tree; its control data
# (dependencies found from the programs' libraries); installable by apt on this Debian; unpacked
# and configured by dpkg into a scratch root, where its layout, launchers and programs are
# checked. Then the configuration program's non-window half, installed into that tree, runs
# against the emulated keyboard: its files go to the user's configuration folder, survive an
# upgrade of the package under the running program, and stay when the package is purged.
#
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
# shellcheck source=/dev/null
source "$build/package-layout.sh"
kbsim="$build/bin/kbsim"
work=$(mktemp -d)
sock="$work/kbsim.sock"
probe=
cleanup() {
  [ -n "$probe" ] && kill "$probe" 2>/dev/null && wait "$probe" 2>/dev/null
  "$kbsim" ctl --socket "$sock" quit >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "--- $*"; }
# Waits up to 10 s for a file to hold a line matching the pattern at least `count` times.
wait_for() {
  local file=$1 pattern=$2 count=${3:-1}
  for _ in $(seq 200); do
    [ "$(grep -cx -- "$pattern" "$file" 2>/dev/null)" -ge "$count" ] && return 0
    sleep 0.05
  done
  return 1
}

step "building the package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/pkg/kestrava_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one kestrava_*.deb: ${debs[*]}"
deb=${debs[0]}
echo "$(basename "$deb"), $(du -k "$deb" | cut -f1) KiB, programs: ${programs:-none yet}"

step "control data"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kestrava ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture $(field Architecture)"
depends=$(field Depends)
echo "Depends: ${depends:-(none)}"
# Package names alone, one a line: "libc6 (>= 2.34), a | b" gives libc6, a, b.
depended=$(sed 's/ *([^)]*)//g; s/ *[,|] */\n/g' <<<"$depends")
if [ -n "$programs" ]; then
  # The programs' libraries, as dpkg-shlibdeps finds them: the C and C++ runtimes at least.
  for lib in libc6 libstdc++6; do
    grep -qxF "$lib" <<<"$depended" || fail "Depends lacks $lib: $depends"
  done
  # The music mode's sound library is loaded at run time, where shlibdeps cannot see it.
  [ "$(field Recommends)" = libpulse0 ] || fail "Recommends: $(field Recommends), not libpulse0"
fi
grep -q -- '-dev$' <<<"$depended" && fail "Depends names a development package: $depends"
apt-get install --simulate -q "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt cannot install the package here"; }
grep -q '^Inst kestrava ' "$work/apt.log" || { cat "$work/apt.log"; fail "apt would not install it"; }

step "installing into a scratch root"
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
# Maintainer scripts run here, outside the root, with DPKG_ROOT set: ours then leave the host's
# udev alone. The dependencies are this host's, not the scratch root's.
dpkg_root() {
  dpkg --root="$root" --force-script-chrootless --force-not-root --force-depends \
    --log=/dev/null "$@"
}
dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' kestrava)" = \
  "install ok installed" ] || fail "not configured"

step "layout"
prog="$root/usr/$program_dir"
for f in config.xml ledeffect.xml sidemodel.xml installed-system-wide uires/icon/logo.png; do
  [ -f "$prog/$f" ] || fail "no $program_dir/$f"
done
rules="$root/usr/$udev_rules_dir/70-kestrava.rules"
[ -f "$rules" ] || fail "no udev rule in $udev_rules_dir"
desktop="$root/usr/$data_dir/applications/$app_id.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
[ -f "$root/usr/$data_dir/metainfo/$app_id.metainfo.xml" ] || fail "no AppStream metadata"
# The command line's manual page and bash completion come with the configuration program.
if [[ " $programs " == *" kestrava:kestrava "* ]]; then
  man_page="$root/usr/$data_dir/man/man1/kestrava.1.gz"
  [ -f "$man_page" ] || fail "no manual page of kestrava"
  zcat "$man_page" | grep -q '^\.SS lighting$' || fail "the manual page lacks the lighting command"
  completion="$root/usr/$data_dir/bash-completion/completions/kestrava"
  [ -f "$completion" ] || fail "no bash completion of kestrava"
  bash -n "$completion" || fail "the bash completion does not parse"
fi
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in $icon_sizes; do
  [ -f "$root/usr/$data_dir/icons/hicolor/${size}x$size/apps/$icon.png" ] ||
    fail "no ${size}px icon named $icon"
done
for pair in $programs; do
  program=${pair%%:*} launcher=${pair#*:}
  link="$root/usr/$bin_dir/$launcher"
  [ -L "$link" ] || fail "launcher $launcher is not a link"
  [ "$(readlink -f "$link")" = "$(readlink -f "$prog/$program")" ] ||
    fail "launcher $launcher leads to $(readlink -f "$link")"
  [ -x "$prog/$program" ] || fail "$program is not executable"
  line=$("$link" --version | head -1)
  [ "$line" = "$program (Kestrava) $version" ] || fail "$launcher --version: $line"
  "$link" --help | grep -q "^Usage: $launcher" || fail "$launcher --help"
done
exec_word=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
if grep -qw "kestrava:kestrava" <<<"$programs"; then
  [ -x "$root/usr/$bin_dir/$exec_word" ] || fail "the desktop entry starts $exec_word, which is not installed"
fi

step "an installed program against the emulated keyboard"
cmake --install "$build" --component devtools --prefix "$root/usr" >/dev/null
"$kbsim" serve --socket "$sock" --version 0025 >"$work/kbsim.out" &
for _ in $(seq 100); do [ -S "$sock" ] && break; sleep 0.05; done
[ -S "$sock" ] || fail "kbsim did not start"
export KESTRAVA_SIM="$sock" XDG_CONFIG_HOME="$work/config"
user="$XDG_CONFIG_HOME/kestrava"
before=$(cd "$prog" && find . | sort)
"$root/usr/$bin_dir/kestrava-probe" --once >"$work/probe1.out" 2>&1 ||
  { cat "$work/probe1.out"; fail "the installed probe did not connect"; }
grep -qx "keyboard.version 37" "$work/probe1.out" || fail "no version read: $(cat "$work/probe1.out")"
[ "$(stat -c %a "$user")" = 700 ] || fail "user folder mode $(stat -c %a "$user")"
for f in ledeffect.xml sidemodel.xml; do
  cmp -s "$prog/$f" "$user/$f" || fail "$f not seeded from the shipped copy"
done
[ "$(cd "$prog" && find . | sort)" = "$before" ] || fail "the program wrote into its installed folder"

step "upgrade under the running program"
"$root/usr/$bin_dir/kestrava-probe" --seconds 60 >"$work/probe2.out" 2>&1 &
probe=$!
wait_for "$work/probe2.out" "keyboard.version 37" || fail "running probe did not connect"
printf '<?xml version="1.0"?>\n<effect sel="4" />\n' >"$user/ledeffect.xml"  # the user's own
# The next version ships another lighting default.
dpkg-deb -R "$deb" "$work/v2"
sed -i "s/^Version: .*/Version: $version+1/" "$work/v2/DEBIAN/control"
sed -i 's/sel="0"/sel="7"/' "$work/v2/usr/$program_dir/ledeffect.xml"
(cd "$work/v2" && find usr -type f -exec md5sum {} + >DEBIAN/md5sums)
dpkg-deb --root-owner-group --build "$work/v2" "$work/v2.deb" >/dev/null
dpkg_root -i "$work/v2.deb" >"$work/dpkg2.log" 2>&1 || { cat "$work/dpkg2.log"; fail "upgrade failed"; }
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Version}' kestrava)" = "$version+1" ] ||
  fail "not upgraded"
grep -q 'sel="7"' "$prog/ledeffect.xml" || fail "the upgrade did not replace the shipped copy"
grep -q 'sel="4"' "$user/ledeffect.xml" || fail "the upgrade touched the user's file"
kill -0 "$probe" || fail "the running probe ended with the upgrade"
"$kbsim" ctl --socket "$sock" unplug >/dev/null
wait_for "$work/probe2.out" "hid.inserted false" || fail "removal after the upgrade not seen"
"$kbsim" ctl --socket "$sock" plug >/dev/null
wait_for "$work/probe2.out" "hid.inserted true" 2 || fail "arrival after the upgrade not seen"
kill "$probe"
wait "$probe" || true
probe=
"$root/usr/$bin_dir/kestrava-probe" --once >"$work/probe3.out" 2>&1 ||
  fail "a probe started after the upgrade did not connect: $(cat "$work/probe3.out")"
grep -q 'sel="4"' "$user/ledeffect.xml" || fail "a new start replaced the user's file"

step "purge"
rm "$prog/kestrava-probe" "$root/usr/$bin_dir/kestrava-probe"  # installed beside the package
dpkg_root --purge kestrava >"$work/dpkg3.log" 2>&1 || { cat "$work/dpkg3.log"; fail "purge failed"; }
[ ! -e "$prog" ] || fail "purge left $(cd "$prog" && find . | tr '\n' ' ')"
[ ! -e "$rules" ] || fail "purge left the udev rule"
grep -q 'sel="4"' "$user/ledeffect.xml" || fail "purge touched the user's file"
echo "package: ok"
