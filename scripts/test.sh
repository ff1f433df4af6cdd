#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
#
# Two cores: the builds each take both, but many tests wait on something
# else (Wine, a browser, a killed process), so the stages that share no
# build run in two lanes side by side. Each stage's time goes to
# build/stage-times.txt and the end of the output.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh
start=$SECONDS

stage install bash scripts/install-deps.sh
stage ci-build bash -c 'cmake --preset ci && cmake --build --preset ci'
# The browser page, which the packages ship, before the tests that make them.
stage web-build bash -c 'cmake --preset web && cmake --build --preset web'

# The Windows build's compile commands, which the lint reads, before the
# lane that builds it starts.
stage windows-configure cmake --preset windows

# The native build's tests, then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the library and
# command-line tests under ThreadSanitizer.
native_and_sanitizers() {
  stage ci-test ctest --preset ci
  stage asan-build bash -c 'cmake --preset asan && cmake --build --preset asan'
  stage asan-test ctest --preset asan -j2
  stage tsan-build bash -c 'cmake --preset tsan && cmake --build --preset tsan'
  stage tsan-test ctest --preset tsan -j2
}
# The browser page's tests in Chromium, Firefox ESR and WebKitGTK; the
# Windows build, cross-compiled with MinGW-w64, its tests under Wine; a
# minute of fuzzing, built with clang in a configuration of its own; and
# last the lint (scripts/lint.sh) over the compile commands of the three
# builds: on two cores the first lane ran some 300 s past this one with
# the lint at its end, and with the lint here the two end together.
page_windows_and_fuzzing() {
  stage web-test ctest --preset web
  stage windows-build bash -c 'cmake --preset windows && cmake --build --preset windows'
  stage windows-test ctest --preset windows
  stage fuzz-build bash -c 'cmake --preset fuzz && cmake --build --preset fuzz'
  stage fuzz-run bash tests/fuzz/run.sh 60
  stage lint bash scripts/lint.sh
}
lane native-and-sanitizers native_and_sanitizers
lane page-windows-and-fuzzing page_windows_and_fuzzing
wait_lanes

# The packages, each with the page: build/ci/varkinet-cli_1.0-1_amd64.deb
# and varkinet_1.0-1_amd64.deb, and build/windows/varkinet-1.0-win64.zip.
stage packages bash -c 'cpack --preset ci-deb && cpack --preset windows'

echo "== stage times (s), $((SECONDS - start)) s in all:"
cat "$stage_times"
