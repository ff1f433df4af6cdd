#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset default >/dev/null
cmake --build --preset default

# Qt aborts when it finds no display; say so plainly instead.
if [[ -n ${WAYLAND_DISPLAY:-} ]] || { [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; }; then
  exec build/default/ui/qt/varkinet
fi
echo "No display to show the window on: use build/default/cli/varkinet-cli instead (--help lists its commands)."
