#!/usr/bin/env bash
# Varkinet.exe under Wine in a real X server, driven with synthetic mouse and
# keyboard input: a whole replacement, finished with the keyboard alone after
# a second opening, then "Exit", then closing the window.
# Runs under wine_with_display.sh, which gives it a Wine prefix and an Xvfb.
# Exits 77 (skipped) when Wine or xdotool is missing.
#
# usage: end_to_end.sh WINE VARKINET_EXE FIXTURE_WRITER_EXE
set -uo pipefail

wine=$1
varkinet=$(realpath "$2")
write_fixture=$(realpath "$3")
source "$(dirname "$0")/../support/x_display.sh"

skip() {
  echo "SKIPPED: $*"
  exit 77
}
command -v "$wine" >/dev/null || skip "no Wine at $wine (Debian package wine64)"
command -v xdotool >/dev/null || skip "no xdotool (scripts/install-deps.sh installs it)"
[[ -n ${DISPLAY:-} ]] || skip "no display"

work=$(mktemp -d)
app_pid=

cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAIL: $*"
  [[ -s $work/varkinet.log ]] && sed 's/^/varkinet: /' "$work/varkinet.log"
  exit 1
}

# Wine sees the root folder as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The fixture also makes the Wine prefix, the first time.
(cd "$work" && timeout 120 "$wine" "$write_fixture" .) || fail "could not write the fixture"
fixture="expected.db motions.db run.bin"
for file in $fixture; do [[ -s $work/$file ]] || fail "the fixture wrote no $file"; done

# Waits (at most `seconds`) until a visible window's name matches; prints its id.
wait_for_window() {
  local name=$1 seconds=${2:-20}
  timeout "$seconds" xdotool search --sync --onlyvisible --name "$name" 2>/dev/null | head -1
}

# Waits for the program to end and sets `status`.
wait_for_exit() {
  wait_for_child "$app_pid" 300 || fail "Varkinet.exe did not end"
  app_pid=
}

only_the_fixture_left() {
  local left
  left=$(cd "$work" && ls -A | grep -vx varkinet.log | tr '\n' ' ')
  [[ $left == "$fixture " ]] || fail "$1 left: $left"
}

start() {
  (cd "$work" && exec "$wine" "$varkinet") >>"$work/varkinet.log" 2>&1 &
  app_pid=$!
  window=$(wait_for_window '^Varkinet v1\.0$' 60) || fail "the window did not appear"
  [[ -n $window ]] || fail "the window did not appear"
  # The X window holds the menu bar and the 154 pixels high client area;
  # Wine leaves the title bar to a window manager, and there is none.
  menu_height=$(($(xdotool getwindowgeometry --shell "$window" | sed -n 's/^HEIGHT=//p') - 154))
  ((menu_height > 0)) || fail "the window is not 154 pixels high below its menu bar"
}

click() {  # x y, inside the window
  xdotool mousemove --window "$window" "$1" "$2" click 1
}

# "File", then the item that many places down the menu.
choose_file_menu_item() {
  local attempt
  for attempt in 1 2 3; do
    click 15 $((menu_height / 2))
    wait_for_other_window '^varkinet\.exe$' "$window" 20 && break
    ((attempt < 3)) || fail "the File menu did not open"
  done
  for _ in $(seq "$1"); do xdotool key Down; done
  xdotool key Return
}

# "Open Motion Database" with the keyboard: F10 takes the menu bar, Down
# opens "File" on its first item.
open_by_keyboard() {
  xdotool key F10
  sleep 0.2
  xdotool key Down
  wait_for_other_window '^varkinet\.exe$' "$window" 20 || fail "F10 and Down did not open the File menu"
  xdotool key Return
}

# Types a path into the file dialog and accepts it. Wine's file name field
# can take the first Enter for its own completion list; a person presses
# again.
choose_file() {
  local dialog attempt
  dialog=$(wait_for_window '^Open$') || fail "no file dialog for $1"
  [[ -n $dialog ]] || fail "no file dialog for $1"
  xdotool type --delay 10 "$(windows_path "$1")"
  for attempt in 1 2 3; do
    xdotool key Return
    wait_until_gone '^Open$' 50 && return 0
  done
  fail "the file dialog did not accept $1"
}

echo "replacing a motion"
start
click 200 $((menu_height + 140))  # the window has the keyboard
open_by_keyboard
choose_file "$work/motions.db"
# With the prompt in the field, "Replace!" asks for a motion first, in a box
# titled by the program file's name: "Varkinet", its case as the rule gives
# it (xdotool's search ignores case).
click 111 $((menu_height + 68))
box=$(wait_for_window '^Varkinet$' 10)
[[ -n $box ]] || fail "no box after Replace! with no motion"
[[ $(xdotool getwindowname "$box") == Varkinet ]] || fail "the box is titled '$(xdotool getwindowname "$box")', not Varkinet"
xdotool key Return
wait_until_gone '^Varkinet$' 50 || fail "Enter did not close the box"
click 60 $((menu_height + 26))  # into the list's field
xdotool key End shift+Home      # all of it selected
xdotool type --delay 50 jU      # selects "Jump", whatever the case
xdotool key Tab                 # the keyboard on "Replace!"
# A second opening; from here on the keyboard alone: the list has it, the
# caret after the prompt.
open_by_keyboard
choose_file "$work/motions.db"
xdotool key End shift+Home      # all of the prompt selected
xdotool type --delay 50 rU      # selects "Run", whatever the case
xdotool key Tab Return          # Enter on the focused "Replace!"
choose_file "$work/run.bin"
wait_for_exit
[[ $status == 1 ]] || fail "a replacement ended with status $status, not 1"
cmp "$work/motions.db_new" "$work/expected.db" || fail "motions.db_new is not the expected output"

echo "Exit"
rm -f "$work/motions.db_new"
start
choose_file_menu_item 1
choose_file "$work/motions.db"
choose_file_menu_item 2
wait_for_exit
[[ $status == 1 ]] || fail "Exit ended with status $status, not 1"
only_the_fixture_left "Exit"

echo "closing the window"
start
choose_file_menu_item 1
choose_file "$work/motions.db"
click 200 $((menu_height + 140))  # the window has the keyboard
xdotool key alt+F4
wait_for_exit
[[ $status == 0 ]] || fail "closing the window ended with status $status, not 0"
only_the_fixture_left "closing the window"

echo "PASS"
