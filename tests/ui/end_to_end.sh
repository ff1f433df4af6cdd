#!/usr/bin/env bash
# The real varkinet in a real X server (Xvfb), driven with synthetic mouse and
# keyboard input: a whole replacement, then "Exit", then closing the window.
# Each run has a scratch HOME, where the program must leave nothing: it
# keeps no settings, not even those of Qt's file dialogs.
#
# usage: end_to_end.sh VARKINET FIXTURE_WRITER CLOSE_WINDOW
set -uo pipefail

varkinet=$(realpath "$1")
write_fixture=$(realpath "$2")
close_window=$(realpath "$3")
# Under the sanitizers a leak report would replace the exit status under test.
export LSAN_OPTIONS="suppressions=$(realpath "$(dirname "$0")/..")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
source "$(dirname "$0")/../support/x_display.sh"

for tool in Xvfb xdotool xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
home=$(mktemp -d)
xvfb_pid=
app_pid=

cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work" "$home"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAIL: $*"
  [[ -s $work/varkinet.log ]] && sed 's/^/varkinet: /' "$work/varkinet.log"
  exit 1
}

# Where Qt would put settings, caches and data: all under the scratch HOME.
export HOME=$home
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME

start_xvfb "$work" 150 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

"$write_fixture" "$work" || fail "could not write the fixture"
cd "$work" || exit 1

# Waits until a visible window's name matches; prints its id.
wait_for_window() {
  local name=$1 id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -1)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits for the program to end and sets `status`; the scratch HOME must
# still be empty.
wait_for_exit() {
  wait_for_child "$app_pid" 150 || fail "varkinet did not end"
  app_pid=
  local left
  left=$(cd "$home" && find . -mindepth 1 | sort | tr '\n' ' ')
  [[ -z $left ]] || fail "the program left in HOME: $left"
}

# No output, finished or not, is left after an opening that was not spliced.
only_the_fixture_left() {
  local left
  left=$(ls -A "$work" | tr '\n' ' ')
  [[ $left == "display expected.db motions.db run.bin varkinet.log xvfb.log " ]] || fail "$1 left: $left"
}

start() {
  "$varkinet" >>"$work/varkinet.log" 2>&1 &
  app_pid=$!
  window=$(wait_for_window '^Varkinet v1\.0$') || fail "the window did not appear"
  sleep 0.3
  # The client area is 154 pixels high, and the menu bar lies above it.
  menu_height=$(($(xdotool getwindowgeometry --shell "$window" | sed -n 's/^HEIGHT=//p') - 154))
}

click() {  # x y, inside the window
  xdotool mousemove --window "$window" "$1" "$2" click 1
}

# "File", then the item that many places down the menu.
choose_file_menu_item() {
  # A click that comes while the program is still busy can go astray; a
  # person clicks again.
  local attempt
  for attempt in 1 2 3; do
    click 15 $((menu_height / 2))
    wait_for_other_window '^varkinet$' "$window" 20 && break
    ((attempt < 3)) || fail "the File menu did not open"
  done
  sleep 0.2
  for _ in $(seq "$1"); do xdotool key Down; done
  xdotool key Return
}

# "Open Motion Database" with the keyboard: F10 opens "File", Down takes its
# first item.
open_by_keyboard() {
  click 200 $((menu_height + 140))  # the window has the keyboard
  sleep 0.2
  xdotool key F10
  wait_for_other_window '^varkinet$' "$window" 20 || fail "F10 did not open the File menu"
  sleep 0.2
  xdotool key Down Return
}

# Types a path into the file dialog and accepts it.
choose_file() {
  wait_for_window '^Open$' >/dev/null || fail "no file dialog for $1"
  sleep 0.3
  xdotool type --delay 15 "$1"
  sleep 0.3
  xdotool key Return
  wait_until_gone '^Open$' 100 || fail "the file dialog did not accept $1"
}

echo "replacing a motion"
start
open_by_keyboard
choose_file "$work/motions.db"
sleep 0.3
click 60 $((menu_height + 26))    # into the list's field
xdotool key ctrl+a
xdotool type --delay 50 rU        # selects "Run", whatever the case
click 111 $((menu_height + 68))   # "Replace!"
choose_file "$work/run.bin"
wait_for_exit
[[ $status == 1 ]] || fail "a replacement ended with status $status, not 1"
cmp "$work/motions.db_new" "$work/expected.db" || fail "motions.db_new is not the expected output"

echo "Exit"
rm -f "$work/motions.db_new"
start
choose_file_menu_item 1
choose_file "$work/motions.db"
sleep 0.3
choose_file_menu_item 2
wait_for_exit
[[ $status == 1 ]] || fail "Exit ended with status $status, not 1"
only_the_fixture_left "Exit"

echo "closing the window"
start
choose_file_menu_item 1
choose_file "$work/motions.db"
sleep 0.3
"$close_window" "$window" || fail "could not ask the window to close"
wait_for_exit
[[ $status == 0 ]] || fail "closing the window ended with status $status, not 0"
only_the_fixture_left "closing the window"

echo "PASS"
