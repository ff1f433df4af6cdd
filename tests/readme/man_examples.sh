#!/usr/bin/env bash
# Turns the worked examples of a man page into the Markdown form that
# run_examples.sh runs: each ".nf" ... ".fi" block directly after the
# comment line '.\" example' becomes a fenced block after "<!-- example -->",
# with the roff escapes the page uses ("\-", "\e", "\(aq", "\&") undone and
# the indent requests (".RS", ".RE") dropped.
# Usage: man_examples.sh MAN_PAGE > examples.md
set -euo pipefail
awk '
  /^\.\\" example$/ { marked = 1; next }
  marked && /^\.nf$/ { inside = 1; marked = 0; print "<!-- example -->"; print "```"; next }
  inside && /^\.fi$/ { inside = 0; print "```"; print ""; next }
  inside && /^\.(RS|RE)( |$)/ { next }
  inside {
    line = $0
    gsub(/\\-/, "-", line)
    gsub(/\\\(aq/, "\047", line)
    gsub(/\\&/, "", line)
    gsub(/\\e/, "\\", line)
    print line
    next
  }
  { marked = 0 }
' "$1"
