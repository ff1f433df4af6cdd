#!/usr/bin/env bash
# The conventions, checked (see CONTRIBUTING.md): every tracked C++ file as
# .clang-format has it, clang-tidy (.clang-tidy) over the library, the
# fronts and the tools in each build that compiles them, and node's syntax
# check over the page's scripts. Debian's clang-format and clang-tidy 14
# are the versions. Every fault is printed; the exit status is 1 if any.
#
# clang-tidy reads the compile commands of the ci build (which must be
# built: the windows' sources include what Qt's tools make) and of the
# windows and web presets, which are configured here if they are not yet.
# The Win32 and browser halves are read for their own targets, with
# MinGW's C++ headers and Emscripten's sysroot. Tests are formatted, not
# tidied: their checking macros count as branches, and tidying them would
# about double the time.
#
# LINT_JOBS (default: the cores there are) files are tidied at once.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${LINT_JOBS:-$(nproc)}
failed=0

echo "== clang-format"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror || failed=1

echo "== node --check"
for script in web/*.js web/page/*.js; do
  node --check "$script" || failed=1
done

# compile_files BUILD REGEX: the sources of BUILD's compile commands whose
# path in the tree matches REGEX, one a line.
compile_files() {
  python3 - "$1" "$2" <<'PY'
import json, os, re, sys
root = os.getcwd() + "/"
pattern = re.compile(sys.argv[2])
with open(os.path.join(sys.argv[1], "compile_commands.json")) as f:
    for entry in json.load(f):
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if path.startswith(root) and pattern.search(path[len(root):]):
            print(path)
PY
}

# tidy BUILD REGEX EXTRA-ARGS...: clang-tidy over those files, `jobs` at a
# time; what it finds is printed whole, file by file.
tidy() {
  local build=$1 regex=$2
  shift 2
  local extra=() arg
  for arg in "$@"; do extra+=("--extra-arg=$arg"); done
  echo "== clang-tidy: $build"
  compile_files "$build" "$regex" |
    xargs -r -P "$jobs" -I{} sh -c 'out=$(clang-tidy-14 --quiet "$@" {} 2>&1) ||
      { printf "%s\n" "$out" | grep -v " warnings\? generated\.$"; exit 1; }' tidy -p "$build" "${extra[@]}" ||
    failed=1
}

[[ -f build/ci/compile_commands.json ]] || { echo "build/ci is not configured: cmake --preset ci && cmake --build --preset ci"; exit 1; }
for preset in windows web; do
  [[ -f build/$preset/compile_commands.json ]] || cmake --preset "$preset" >/dev/null || failed=1
done

# The library, the fronts and the tools, natively; the halves of the file
# layer and the fronts that only the other targets compile, there.
tidy build/ci '^(motion|cli|ui|bench)/'
mingw=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++ | sort -V | tail -n 1)
tidy build/windows '^(motion/file/win32|ui/win32)/|^cli/main\.cpp$' \
  --target=x86_64-w64-mingw32 "-isystem$mingw" "-isystem$mingw/x86_64-w64-mingw32" "-isystem$mingw/backward"
sysroot=/usr/share/emscripten/cache/sysroot
tidy build/web '^(motion/file/browser|web)/' \
  --target=wasm32-unknown-emscripten "--sysroot=$sysroot" "-isystem$sysroot/include/c++/v1" \
  "-isystem$sysroot/include/compat" "-isystem$sysroot/include"

if ((failed)); then
  echo "== lint FAILED"
  exit 1
fi
echo "== lint passed"
