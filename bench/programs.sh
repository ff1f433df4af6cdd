# Sourced by the benchmarks: the generator and the command line of the
# build in $build, and the timing tools, each checked before anything runs.
# Sets gen and cli.
gen=$build/bench/varkinet-bench-gen
cli=$build/cli/varkinet-cli
for program in "$gen" "$cli"; do
  [[ -x $program ]] || { echo "missing $program: build first (see the top of $0)" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is missing: bash scripts/install-deps.sh" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is missing: bash scripts/install-deps.sh" >&2; exit 1; }
