# For the scripts that drive a program's windows in an X server with xdotool:
# an Xvfb of their own and the waits for windows and for the program's end.
# Sourced, not run.

# Starts an Xvfb, its files in FOLDER, that lives at most SECONDS; sets
# `xvfb_pid` and exports DISPLAY. Returns 1 when the server does not answer;
# FOLDER/xvfb.log then says why.
start_xvfb() {  # FOLDER SECONDS
  local folder=$1 seconds=$2
  # Xvfb picks a free display number itself and writes it to the descriptor.
  # -noreset: a server that resets when the last client leaves can refuse the
  # next one. The time limit outlives a run that is killed without clean-up.
  exec 3>"$folder/display"
  timeout "$seconds" Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 >"$folder/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do
    [[ -s $folder/display ]] && DISPLAY=:$(cat "$folder/display") xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  export DISPLAY=:$(cat "$folder/display" 2>/dev/null)
  xdpyinfo >/dev/null 2>&1
}

# Waits at most TRIES tenths of a second until no visible window's name
# matches NAME.
wait_until_gone() {  # NAME TRIES
  for _ in $(seq "$2"); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# Waits at most TRIES tenths of a second until a visible window of class
# CLASS other than WINDOW is shown: a popup or a menu, which has no title to
# search for.
wait_for_other_window() {  # CLASS WINDOW TRIES
  for _ in $(seq "$3"); do
    xdotool search --onlyvisible --classname "$1" 2>/dev/null | grep -qvx "$2" && return 0
    sleep 0.1
  done
  return 1
}

# Waits at most TRIES tenths of a second for the child PID to end and sets
# `status` to its exit status; returns 1 if it is still running.
wait_for_child() {  # PID TRIES
  for _ in $(seq "$2"); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$1" 2>/dev/null && return 1
  wait "$1"
  status=$?
}
