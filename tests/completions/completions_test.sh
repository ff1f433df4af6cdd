#!/usr/bin/env bash
# Completes command lines with the bash script as bash would at a Tab, and
# checks the offers; the zsh, fish and PowerShell scripts are parsed (and
# fish's asked) where those shells are installed, and named as skipped where
# they are not.
# Usage: completions_test.sh COMPLETIONS_DIR
set -uo pipefail
scripts=$(cd "$1" && pwd)
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# A scratch folder with one file and one folder, so that file and folder
# offers are known.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" && touch a.dat && mkdir mods

# The offers, sorted and space-separated, for the words after the program's
# name; the last word is the one under the cursor.
bash_offers() {
  bash --norc --noprofile -c '
    source "$1"/varkinet-cli || exit 1
    registered=$(complete -p varkinet-cli) || exit 1
    function=${registered#*-F } function=${function%% *}
    shift
    COMP_WORDS=(varkinet-cli "$@") COMP_CWORD=$#
    "$function"
    printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " "' _ "$scripts" "$@"
}

# words (| between them; a trailing | is an empty word) => offers
cases=(
  'ap' 'apply'
  '--v' '--version'
  '' 'apply diff extract help inspect list replace'
  'replace|--f' '--force'
  'list|--' '--help --json'
  'apply|--' '--dry-run --force --help --json --later-wins --output --reverse --skip-missing'
  'help|e' 'extract'
  'apply|' 'a.dat mods'
  'apply|a.dat|' 'mods'
  'apply|a.dat|mods|' 'mods'
  'apply|--output|out.dat|a.dat|' 'mods'
  'diff|a.dat|a.dat|--write-mod|' 'mods'
  'diff|a.dat|a.dat|' 'a.dat mods'
  'diff|--w' '--with-base --write-mod'
  'diff|a.dat|--title|' ''
  'diff|a.dat|--title|Fast run|' 'a.dat mods'
  'extract|a.dat|--index|' ''
  'extract|a.dat|--index|3|' 'a.dat mods'
  'replace|a.dat|--name|' ''
  'replace|a.dat|--index|3|' 'a.dat mods'
  'replace|a.dat|--index|3|run.bin|--f' '--force'
  'replace|a.dat|--index|3|-' ''
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  IFS='|' read -r -a words <<<"${cases[i]}"
  [[ ${cases[i]} == *'|' ]] && words+=('')
  ((${#words[@]})) || words=('')
  got=$(bash_offers "${words[@]}")
  [[ $got == "${cases[i + 1]}" ]] ||
    fail "bash: varkinet-cli ${cases[i]//|/ } offers '$got', not '${cases[i + 1]}'"
done

if command -v zsh >/dev/null; then
  zsh -n "$scripts/_varkinet-cli" || fail "zsh cannot parse _varkinet-cli"
  head -n 1 "$scripts/_varkinet-cli" | grep -qx '#compdef varkinet-cli' || fail "_varkinet-cli lacks its #compdef line"
else
  echo "SKIP: zsh is not installed; _varkinet-cli was not parsed"
fi

if command -v fish >/dev/null; then
  fish_offers() { fish --no-config -c "source '$scripts/varkinet-cli.fish'; complete -C '$1'" | cut -f1 | paste -sd ' '; }
  fish -n "$scripts/varkinet-cli.fish" || fail "fish cannot parse varkinet-cli.fish"
  # command line => offers; apply's database is a file, its mods folders
  fish_cases=(
    'varkinet-cli ap' 'apply'
    'varkinet-cli replace --f' '--force'
    'varkinet-cli diff a.dat a.dat --write-mod ' 'mods/'
    'varkinet-cli apply ' 'a.dat mods/'
    'varkinet-cli apply a.dat ' 'mods/'
    'varkinet-cli apply --output out.dat a.dat mods ' 'mods/'
  )
  for ((i = 0; i < ${#fish_cases[@]}; i += 2)); do
    got=$(fish_offers "${fish_cases[i]}")
    [[ $got == "${fish_cases[i + 1]}" ]] || fail "fish: ${fish_cases[i]} offers '$got', not '${fish_cases[i + 1]}'"
  done
  # Each command's --force is described as that command means it.
  fish_force() { fish --no-config -c "source '$scripts/varkinet-cli.fish'; complete -C 'varkinet-cli $1 --f'" | cut -f2; }
  [[ $(fish_force apply) == *'neither the base nor the new record'* ]] ||
    fail "fish: apply --force is described as '$(fish_force apply)'"
  [[ $(fish_force replace) == *'layout gives another length'* ]] ||
    fail "fish: replace --force is described as '$(fish_force replace)'"
else
  echo "SKIP: fish is not installed; varkinet-cli.fish was not checked"
fi

if command -v pwsh >/dev/null; then
  pwsh -NoProfile -NonInteractive -Command "
    \$errors = \$null
    [void][System.Management.Automation.Language.Parser]::ParseFile('$scripts/varkinet-cli.ps1', [ref]\$null, [ref]\$errors)
    if (\$errors) { \$errors; exit 1 }" || fail "PowerShell cannot parse varkinet-cli.ps1"
else
  echo "SKIP: pwsh is not installed; varkinet-cli.ps1 was not parsed"
fi

((status == 0)) && echo "completions: $((${#cases[@]} / 2)) bash cases as expected"
exit $status
