#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset ci
cmake --build --preset ci
ctest --preset ci
cpack --preset ci-deb  # build/ci/varkinet-cli_1.0-1_amd64.deb and varkinet_1.0-1_amd64.deb

# The Windows build, cross-compiled with MinGW-w64, its tests under Wine,
# and the zip: build/windows/varkinet-1.0-win64.zip.
cmake --preset windows
cmake --build --preset windows
ctest --preset windows
cpack --preset windows

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the library and command-line tests under ThreadSanitizer.
cmake --preset asan
cmake --build --preset asan
ctest --preset asan -j2
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan -j2

# A minute of fuzzing, built with clang in a configuration of its own.
cmake --preset fuzz
cmake --build --preset fuzz
bash tests/fuzz/run.sh 60
