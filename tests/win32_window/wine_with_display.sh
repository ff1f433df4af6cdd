#!/usr/bin/env bash
# Runs a command under a Wine prefix of its own with an X display, where Wine
# draws its windows: the display in DISPLAY, or else an Xvfb of its own. When
# the command ends, the prefix's Wine server and what it still runs are
# stopped, and the Xvfb. Exits 77 (skipped) when there is no display and no
# Xvfb.
#
# usage: wine_with_display.sh WINEPREFIX COMMAND [ARGUMENT...]
set -uo pipefail

export WINEPREFIX=$1 WINEDEBUG=-all
# No "install Mono/Gecko?" questions while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
shift
source "$(dirname "$0")/../support/x_display.sh"

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  wineserver -k 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if [[ -z ${DISPLAY:-} ]]; then
  for tool in Xvfb xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "SKIPPED: no DISPLAY and no $tool (scripts/install-deps.sh installs it)"; exit 77; }
  done
  start_xvfb "$work" 600 || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
fi

"$@"
