# Stages of scripts/test.sh: each timed, and lanes of them side by side.
# Sourced, not run.

stage_times=build/stage-times.txt
mkdir -p build/lanes
: >"$stage_times"

# stage NAME COMMAND...: runs COMMAND and records how long it took.
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== stage $name: $*"
  if ! "$@"; then
    echo "== stage $name FAILED after $((SECONDS - start)) s"
    return 1
  fi
  echo "stage $name: $((SECONDS - start)) s" | tee -a "$stage_times"
}

# lane NAME FUNCTION: runs FUNCTION in the background, its output in
# build/lanes/NAME.log, which is printed whole when it ends; `wait_lanes`
# waits for every lane and fails if any did.
lane_pids=()
lane_names=()
lane() {
  local name=$1 function=$2
  ( set -e; "$function" ) >"build/lanes/$name.log" 2>&1 &
  lane_pids+=($!)
  lane_names+=("$name")
  echo "== lane $name started"
}
wait_lanes() {
  local failed=0 i
  for i in "${!lane_pids[@]}"; do
    if wait "${lane_pids[$i]}"; then
      echo "== lane ${lane_names[$i]} passed; its output:"
    else
      echo "== lane ${lane_names[$i]} FAILED; its output:"
      failed=1
    fi
    cat "build/lanes/${lane_names[$i]}.log"
  done
  lane_pids=()
  lane_names=()
  return $failed
}
