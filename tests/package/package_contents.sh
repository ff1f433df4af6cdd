#!/usr/bin/env bash
# Checks the two .debs that build_packages.sh made: what each installs, that
# the command line's needs no Qt and the window's does, and that the man
# pages, copyright file and changelog are the sources' own.
# Usage: package_contents.sh DEB_DIR SOURCE_DIR
set -euo pipefail
debs=$1
source=$2
status=0
fail() {
  echo "$*"
  status=1
}

arch=$(dpkg --print-architecture)
cli=$debs/varkinet-cli_1.0-1_$arch.deb
window=$debs/varkinet_1.0-1_$arch.deb
for deb in "$cli" "$window"; do
  [[ -f $deb ]] || { echo "missing: $deb; made: $(ls "$debs")"; exit 1; }
done

# PACKAGE DEB: the paths the package must hold, then those it must not.
check_contents() {
  local package=$1 deb=$2
  shift 2
  local contents
  contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
  while (($#)) && [[ $1 != -- ]]; do
    grep -qxF "$1" <<<"$contents" || fail "$package lacks $1"
    shift
  done
  shift
  for path in "$@"; do
    if grep -qxF "$path" <<<"$contents"; then fail "$package holds $path"; fi
  done
  if grep -e bench -e test <<<"$contents"; then fail "$package holds the build-only files above"; fi
}
check_contents varkinet-cli "$cli" \
  ./usr/bin/varkinet-cli ./usr/share/man/man1/varkinet-cli.1.gz \
  ./usr/share/doc/varkinet-cli/copyright ./usr/share/doc/varkinet-cli/changelog.Debian.gz \
  ./usr/share/bash-completion/completions/varkinet-cli ./usr/share/zsh/vendor-completions/_varkinet-cli \
  ./usr/share/fish/vendor_completions.d/varkinet-cli.fish ./usr/share/varkinet/varkinet.html -- \
  ./usr/bin/varkinet ./usr/share/man/man1/varkinet.1.gz ./usr/share/applications/varkinet.desktop
check_contents varkinet "$window" \
  ./usr/bin/varkinet ./usr/share/applications/varkinet.desktop \
  ./usr/share/icons/hicolor/scalable/apps/varkinet.svg ./usr/share/man/man1/varkinet.1.gz \
  ./usr/share/doc/varkinet/copyright ./usr/share/doc/varkinet/changelog.Debian.gz -- \
  ./usr/bin/varkinet-cli ./usr/share/man/man1/varkinet-cli.1.gz

# Depends comes from dpkg-shlibdeps: the C++ runtime for both, Qt for the
# window alone.
names_package() { grep -Eq "(^|, )$1( |,|$)" <<<"$2"; }
cli_depends=$(dpkg-deb -f "$cli" Depends)
names_package libstdc\\+\\+6 "$cli_depends" || fail "varkinet-cli's Depends lacks libstdc++6: $cli_depends"
if grep -qi qt <<<"$cli_depends"; then fail "varkinet-cli depends on Qt: $cli_depends"; fi
window_depends=$(dpkg-deb -f "$window" Depends)
names_package libqt6widgets6 "$window_depends" || fail "varkinet's Depends lacks libqt6widgets6: $window_depends"
[[ $(dpkg-deb -f "$window" Recommends) == varkinet-cli ]] || fail "varkinet does not recommend varkinet-cli"

# The files' contents, unpacked.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$cli" "$root"
dpkg-deb -x "$window" "$root"
for page in varkinet-cli varkinet; do
  cmp -s <(gzip -dc "$root/usr/share/man/man1/$page.1.gz") "$source/docs/man/$page.1" ||
    fail "$page.1.gz is not docs/man/$page.1"
done
for path in bash-completion/completions/varkinet-cli zsh/vendor-completions/_varkinet-cli \
  fish/vendor_completions.d/varkinet-cli.fish; do
  cmp -s "$root/usr/share/$path" "$source/packaging/completions/${path##*/}" ||
    fail "/usr/share/$path is not packaging/completions/${path##*/}"
done
# The copyright file's licence text, unindented, is the LICENSE's.
license=$(sed -n '/^Permission/,$p' "$source/LICENSE")
for package in varkinet-cli varkinet; do
  doc=$root/usr/share/doc/$package
  grep -qx 'Copyright: 2026 The Varkinet developers' "$doc/copyright" || fail "$package: no copyright line"
  text=$(sed -n '/^License: Expat$/,$p' "$doc/copyright" | tail -n +2 | sed 's/^ //; s/^\.$//')
  [[ $text == "$license" ]] || fail "$package: the copyright file's licence is not the LICENSE's"
  cmp -s <(gzip -dc "$doc/changelog.Debian.gz") "$source/packaging/debian/changelog" ||
    fail "$package: changelog.Debian.gz is not packaging/debian/changelog"
done
exit $status
