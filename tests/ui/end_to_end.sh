#!/usr/bin/env bash
# The real varkinet in a real X server (Xvfb), driven with synthetic mouse and
# keyboard input: a whole replacement, then "Exit", then closing the window.
#
# usage: end_to_end.sh VARKINET FIXTURE_WRITER CLOSE_WINDOW
set -uo pipefail

varkinet=$(realpath "$1")
write_fixture=$(realpath "$2")
close_window=$(realpath "$3")
# Under the sanitizers a leak report would replace the exit status under test.
export LSAN_OPTIONS="suppressions=$(realpath "$(dirname "$0")/..")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

for tool in Xvfb xdotool xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
app_pid=

cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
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

# Xvfb picks a free display number itself and writes it to the descriptor.
# -noreset: a server that resets when the last client leaves can refuse the
# next one. The time limit outlives a run that is killed without clean-up.
exec 3>"$work/display"
timeout 150 Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [[ -s $work/display ]] && DISPLAY=:$(cat "$work/display") xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
export DISPLAY=:$(cat "$work/display")
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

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

# Waits until a window of the program other than the main one is shown: a
# popup, which has no title to search for.
wait_for_popup() {
  for _ in $(seq "${1:-100}"); do
    xdotool search --onlyvisible --classname '^varkinet$' 2>/dev/null | grep -qvx "$window" && return 0
    sleep 0.1
  done
  return 1
}

wait_until_gone() {
  local name=$1
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "$name" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# Waits for the program to end and sets `status`.
wait_for_exit() {
  for _ in $(seq 150); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "varkinet did not end"
  wait "$app_pid"
  status=$?
  app_pid=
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
    wait_for_popup 20 && break
    ((attempt < 3)) || fail "the File menu did not open"
  done
  sleep 0.2
  for _ in $(seq "$1"); do xdotool key Down; done
  xdotool key Return
}

# Types a path into the file dialog and accepts it.
choose_file() {
  wait_for_window '^Open$' >/dev/null || fail "no file dialog for $1"
  sleep 0.3
  xdotool type --delay 15 "$1"
  sleep 0.3
  xdotool key Return
  wait_until_gone '^Open$' || fail "the file dialog did not accept $1"
}

echo "replacing a motion"
start
choose_file_menu_item 1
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
