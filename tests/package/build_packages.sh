#!/usr/bin/env bash
# Makes the .debs of a build tree into OUT_DIR (emptied first), as
# `cpack --preset deb` makes them, for the checks that follow.
# Usage: build_packages.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$1
out=$2

for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool not found (install dpkg-dev)"
    exit 77
  fi
done

rm -rf "$out"
mkdir -p "$out"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
ls "$out"/*.deb
