#!/bin/bash
# The Debian package as lintian judges it: built into a scratch folder, not
# one error or warning allowed (information and pedantic notes are shown).
# Exits 77 (skipped) where lintian is not installed.
set -euo pipefail
build=$1 cpack=$2 lintian=${3:-}
if [ -z "$lintian" ] || [ ! -x "$lintian" ]; then
  echo "lintian is not installed: skipped"
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sonivex-lintian-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/*.deb)

status=0
report=$("$lintian" --display-info --pedantic --tag-display-limit 0 "$deb" 2>&1) || status=$?
echo "$report"
if grep -q '^[EW]: ' <<<"$report"; then
  echo "lintian reports errors or warnings for $(basename "$deb")"
  exit 1
fi
# Beyond tags it reports failures of its own (an unreadable package, say).
[ "$status" -eq 0 ] || { echo "lintian exited with $status"; exit 1; }
echo "lintian: no errors, no warnings"
