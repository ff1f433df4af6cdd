#!/usr/bin/env bash
# Runs lintian on the .debs that build_packages.sh made, and fails on any
# error or warning, and on the hardening that lintian reports missing only as
# information: bindnow, relro and PIE. (Not fortified functions: lintian
# reports them missing from a program that has no call whose fortified form
# applies, as the window has none.)
# Usage: package_lintian.sh DEB_DIR
set -euo pipefail
debs=$1

if ! command -v lintian >/dev/null; then
  echo "SKIP: lintian not found (scripts/install-deps.sh installs it)"
  exit 77
fi

# Lintian's own note that it runs as root goes to standard error.
report=$(lintian --display-info --tag-display-limit 0 "$debs"/*.deb 2>/dev/null) || true
[[ -z $report ]] || echo "$report"
if grep -E '^[EW]: |^I: [^ ]+: hardening-no-(bindnow|relro|pie)' <<<"$report"; then
  echo "lintian: errors, warnings or missing hardening above"
  exit 1
fi
echo "lintian: no errors or warnings on $(cd "$debs" && echo *.deb)"
