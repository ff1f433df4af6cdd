#!/usr/bin/env bash
# Runs the shell examples of a Markdown file word for word, so that they
# cannot go stale. An example is a fenced block whose opening fence directly
# follows the line "<!-- example -->". In it, a line starting "$ " is a
# command (a trailing backslash continues it on the next line); the lines up
# to the next command or the fence's end are what it prints, standard output
# and standard error together, as a terminal shows them. Each command must
# print exactly that and succeed. Every example runs in a scratch folder of
# its own holding a copy of the sample databases (every .dat file of the
# sample folder), with the given program folders first on PATH.
# Usage: run_examples.sh MARKDOWN SAMPLE_FOLDER PROGRAM_DIR...
set -euo pipefail
markdown=$1 sample=$2
shift 2
path=$PATH
for ((i = $#; i > 0; i--)); do path=$(cd "${!i}" && pwd):$path; done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0 examples=0 commands=0
in_example=0 marked=0 command='' expected='' folder='' line_number=0 command_line=0

run_command() {
  [[ -n $command ]] || return 0
  commands=$((commands + 1))
  local actual status=0
  actual=$(cd "$folder" && PATH=$path bash -o pipefail -c "$command" 2>&1) || status=$?
  if ((status != 0)) || [[ $actual != "$expected" ]]; then
    failures=$((failures + 1))
    echo "FAIL: $markdown:$command_line: \$ $command"
    ((status == 0)) || echo "  exit status $status"
    [[ $actual == "$expected" ]] || diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") |
      sed 's/^/  /' || true
  fi
  command='' expected=''
}

while IFS= read -r line || [[ -n $line ]]; do
  line_number=$((line_number + 1))
  if ((in_example)); then
    if [[ $line == '```'* ]]; then
      run_command
      in_example=0
    elif [[ $line == '$ '* ]]; then
      run_command
      command=${line#'$ '} command_line=$line_number
      while [[ $command == *'\' ]] && IFS= read -r line; do
        line_number=$((line_number + 1))
        command+=$'\n'$line  # bash joins the lines itself
      done
    elif [[ -n $command ]]; then
      expected+=${expected:+$'\n'}$line
    elif [[ -n $line ]]; then
      echo "FAIL: $markdown:$line_number: output before any command"
      failures=$((failures + 1))
    fi
  elif ((marked)) && [[ $line == '```'* ]]; then
    examples=$((examples + 1))
    folder=$scratch/example-$examples
    mkdir "$folder"
    cp "$sample"/*.dat "$folder/"
    in_example=1
  fi
  [[ $line == '<!-- example -->' ]] && marked=1 || marked=0
done <"$markdown"

# A file whose markers were lost would otherwise pass with nothing run.
((examples > 0 && commands > 0)) || { echo "FAIL: no example found in $markdown"; exit 1; }
((in_example == 0)) || { echo "FAIL: $markdown ends inside an example"; exit 1; }
echo "$examples examples, $commands commands, $failures failed"
((failures == 0))
