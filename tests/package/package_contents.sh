#!/usr/bin/env bash
# Builds the .deb from a build tree into a temporary folder and checks what
# it installs and that it depends on Qt 6 Widgets.
# Usage: package_contents.sh BUILD_DIR
set -euo pipefail
build=$1

for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool not found (install dpkg-dev)"
    exit 77
  fi
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log"
  exit 1
}
deb=$(find "$out" -maxdepth 1 -name 'varkinet_*.deb')
[[ $(basename "$deb") == varkinet_1.0_amd64.deb || $(dpkg --print-architecture) != amd64 ]] || {
  echo "unexpected package name: $deb"
  exit 1
}

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
status=0
for path in ./usr/bin/varkinet ./usr/bin/varkinet-cli ./usr/share/applications/varkinet.desktop \
  ./usr/share/icons/hicolor/scalable/apps/varkinet.svg ./usr/share/man/man1/varkinet.1 \
  ./usr/share/man/man1/varkinet-cli.1; do
  if ! grep -qx -e "$path" -e "$path.gz" <<<"$contents"; then
    echo "missing from the package: $path"
    status=1
  fi
done
if grep -q -e bench -e test <<<"$contents"; then
  echo "the package holds build-only files:"
  grep -e bench -e test <<<"$contents"
  status=1
fi

depends=$(dpkg-deb -f "$deb" Depends)
if ! grep -Eq '(^|, )libqt6widgets6( |,|$)' <<<"$depends"; then
  echo "Depends does not name libqt6widgets6: $depends"
  status=1
fi
exit $status
