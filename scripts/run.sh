#!/usr/bin/env bash
# Installs what building and running the two programs needs, builds just them
# (no tests, no benchmark tools), and starts the window. Run as root the first
# time, for apt; scripts/test.sh installs and builds everything.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --run

# Without the tests, GoogleTest is not needed to configure.
cmake --preset default -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset default --target varkinet varkinet-cli

# Qt aborts when it finds no display; say so plainly instead.
if [[ -n ${WAYLAND_DISPLAY:-} ]] || { [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; }; then
  exec build/default/ui/qt/varkinet
fi
echo "No display to show the window on: use build/default/cli/varkinet-cli instead (--help lists its commands)."
