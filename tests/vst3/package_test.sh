#!/bin/bash
# The Debian package holds the bundle in the system VST 3 folder, and the
# bundle unpacked from it loads: our host's factory check through the test
# program pointed at it, Ardour's scanner where Ardour is installed.
# Usage: package_test.sh BUILD CPACK TESTS [SCANNER]
set -euo pipefail
build=$1 cpack=$2 tests=$3 scanner=${4:-}
here=$(dirname "$0")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sonivex-vst3-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/sonivex_*.deb)
dpkg-deb -x "$deb" "$scratch/root"
bundle="$scratch/root/usr/lib/vst3/Sonivex.vst3"
module="$bundle/Contents/x86_64-linux/Sonivex.so"
[ -f "$module" ] || { echo "missing /usr/lib/vst3/Sonivex.vst3/Contents/x86_64-linux/Sonivex.so"; dpkg-deb -c "$deb"; exit 1; }
for skin in builtin.bmp about.bmp sonivex1.bmp; do
  [ -f "$bundle/Contents/Resources/skins/$skin" ] || { echo "missing the panel's $skin in the bundle"; exit 1; }
done
# Stripped, as every module of the package.
if file "$module" | grep -q 'not stripped'; then echo "the module is not stripped"; exit 1; fi
SONIVEX_VST3_BUNDLE_OVERRIDE="$bundle" "$tests" --gtest_filter='Vst3.FactoryLists*:Vst3.StaticOutput*'
if [ -n "$scanner" ] && [ -x "$scanner" ]; then
  bash "$here/ardour_scan_test.sh" "$bundle" "$scanner"
fi
