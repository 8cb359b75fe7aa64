#!/bin/bash
# The Debian package unpacked into a scratch root (nothing installed on this
# machine): Sonivex.clap in /usr/lib/clap, loaded from there by Qtractor's
# scanner where Qtractor is installed, and the panel's skins where the
# plug-in looks for them from there.
#
#   package_test.sh BUILD_DIR CPACK [QTRACTOR_SCANNER]
set -euo pipefail
build=$1 cpack=$2 scanner=${3:-}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sonivex-clap-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/sonivex_*_amd64.deb)
dpkg-deb -x "$deb" "$scratch/root"
clap="$scratch/root/usr/lib/clap/Sonivex.clap"
[ -f "$clap" ] || { echo "no /usr/lib/clap/Sonivex.clap in the package"; dpkg-deb -c "$deb"; exit 1; }
[ -f "$scratch/root/usr/lib/clap/../lv2/sonivex.lv2/skins/builtin.bmp" ] \
  || { echo "no skins where the CLAP panel looks for them"; exit 1; }
# Stripped, and exporting the entry point alone.
exports=$(nm -D --defined-only "$clap" | awk '{print $3}')
[ "$exports" = "clap_entry" ] || { echo "exports: $exports"; exit 1; }
if [ -n "$scanner" ] && [ -x "$scanner" ]; then
  out=$(echo "CLAP:$clap" | QT_QPA_PLATFORM=offscreen timeout 30 "$scanner" 2>&1)
  echo "$out"
  grep -q "^CLAP|Sonivex Stereo|2:2|0:0|6:0|" <<<"$out" || { echo "the scanner did not list the stereo plug-in"; exit 1; }
  grep -q "^CLAP|Sonivex Mono|1:1|0:0|5:0|" <<<"$out" || { echo "the scanner did not list the mono plug-in"; exit 1; }
fi
echo "package ok: $(basename "$deb") has /usr/lib/clap/Sonivex.clap"
