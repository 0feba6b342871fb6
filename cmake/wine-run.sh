#!/usr/bin/env bash
# Runs a Windows program of the cross-build under Wine: the emulator that CMake's test discovery
# and ctest put before each test executable. Wine's own diagnostics stay off unless WINEDEBUG
# says otherwise; WINEPREFIX picks the prefix (CI makes a fresh one per run, see .ci/run).
set -euo pipefail
export WINEDEBUG="${WINEDEBUG:--all}"
# A new prefix would otherwise offer to download Mono and Gecko.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Debian's wine script asks for the 32-bit half on every start; the 64-bit loader is all we need.
if [ -x /usr/lib/wine/wine64 ]; then
  exec /usr/lib/wine/wine64 "$@"
fi
exec wine "$@"
