#!/usr/bin/env bash
# Runs the given Qt Test functions of a window test program in an Xvfb of its
# own, through Qt's xcb platform: for what the offscreen platform cannot show.
#
# usage: on_x_server.sh TEST_PROGRAM FUNCTION...
set -uo pipefail

program=$(realpath "$1")
shift
export LSAN_OPTIONS="suppressions=$(realpath "$(dirname "$0")/..")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
source "$(dirname "$0")/../support/x_display.sh"
command -v Xvfb >/dev/null || { echo "missing Xvfb (scripts/install-deps.sh installs it)"; exit 1; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work" 100 || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
status=0
for scale in 1 1.5; do
  echo "# scale $scale"
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$program" "$@" || status=1
done
exit $status
