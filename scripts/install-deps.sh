#!/usr/bin/env bash
# Installs the Debian packages that are missing, asking apt only then. Run as
# root.
#   install-deps.sh        what the build, the tests and the benchmark need
#   install-deps.sh --run  only what building and running the two programs
#                          needs (scripts/run.sh)
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config       # build
  libcli11-dev                           # command-line parsing
  nlohmann-json3-dev                     # --json output, mod.json
  libxxhash-dev                          # the hash of a mod's records
  qt6-base-dev                           # the window
  libxcb1-dev                            # the window's hints to an X window manager
  x11-utils                              # xdpyinfo: is there a display to start the window on
)
if [[ ${1:-} != --run ]]; then
  packages+=(
    libgtest-dev libgmock-dev              # library and command-line tests
    dpkg-dev                               # the .debs: dpkg-shlibdeps and the hardening flags
    lintian                                # checking the .debs as Debian does
    xvfb xdotool                           # the window, end to end in a real X server
    clang libclang-rt-14-dev               # fuzzing and sanitizers
    clang-format clang-tidy                # the lint stage (scripts/lint.sh), version 14
    hyperfine time                         # the benchmark
    xfsprogs                               # the block-sharing benchmark and tests on XFS
    bindfs fuse3                           # tests on a FUSE file system
    strace                                 # killing a run at its rename, in a test
    zsh fish                               # the shell completions, loaded by their own shells
    python3-jsonschema                     # the --json outputs against their schemas
    acl                                    # setfacl and getfacl: the output's access list, in a test
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev  # the Windows build
    librsvg2-bin icoutils                  # the Windows icon, made from the SVG
    wine64                                 # running the Windows tests
    emscripten                             # the browser page: the library as WebAssembly
    chromium chromium-driver python3-selenium  # the page's tests, in a real browser
    firefox-esr                            # the page's tests in Firefox (driven by puppeteer-core, below)
    webkit2gtk-driver                      # ... and in WebKit: WebKitWebDriver, and its MiniBrowser
                                           # (in libwebkit2gtk-4.1-0, which it depends on)
  )
  # npm, for the page tests' node packages; only where there is none, as
  # Debian's npm conflicts with a node that is not Debian's.
  if ! command -v npm >/dev/null; then
    packages+=(npm)
  fi
fi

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

# puppeteer-core (which drives Firefox) and typescript, as the lock file pins
# them; puppeteer-core downloads no browser: the tests use Debian's.
if [[ ${1:-} != --run ]]; then
  (cd "$(dirname "$0")/.." && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi

# Emscripten's system libraries (libc, libc++ with exceptions, ...), built
# now where the package lacks any, so that no build stops to make them.
# Its tools run on node and look for their modules where Debian puts them.
if [[ ${1:-} != --run ]]; then
  NODE_PATH=/usr/share/nodejs embuilder build libc libdlmalloc libcompiler_rt libc++ libc++abi \
    libstubs libnoexit libhtml5 libGL libal libsockets >/dev/null
fi
