#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmark need,
# asking apt only when something is missing. Run as root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config       # build
  libgtest-dev libgmock-dev              # library and command-line tests
  libcli11-dev                           # command-line parsing
  nlohmann-json3-dev                     # --json output
  qt6-base-dev                           # the window
  dpkg-dev                               # the .debs: dpkg-shlibdeps and the hardening flags
  lintian                                # checking the .debs as Debian does
  xvfb xdotool x11-utils                 # the window, end to end in a real X server
  clang libclang-rt-14-dev               # fuzzing and sanitizers
  hyperfine time                         # the benchmark
  xfsprogs                               # the block-sharing benchmark and tests on XFS
  bindfs fuse3                           # tests on a FUSE file system
  strace                                 # killing a run at its rename, in a test
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev  # the Windows build
  librsvg2-bin icoutils                  # the Windows icon, made from the SVG
  wine64                                 # running the Windows tests
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
