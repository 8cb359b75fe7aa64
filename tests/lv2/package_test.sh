#!/bin/bash
# Builds the Debian package into a scratch folder, unpacks it into a scratch
# root (no installation on this machine) and asks lilv to find the plug-ins
# there.
set -euo pipefail
build=$1 cpack=$2 lv2ls=$3 lv2info=$4

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sonivex-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; exit 1; }
deb="$scratch/out/sonivex_1.1-1_amd64.deb"
[ -f "$deb" ] || { echo "no $deb; cpack made:"; ls "$scratch/out"; exit 1; }

dpkg-deb -x "$deb" "$scratch/root"
root="$scratch/root"
for f in usr/lib/lv2/sonivex.lv2/manifest.ttl usr/lib/lv2/sonivex.lv2/sonivex.ttl \
         usr/lib/lv2/sonivex.lv2/presets.ttl usr/lib/lv2/sonivex.lv2/sonivex.so \
         usr/bin/sonivex-render usr/share/man/man1/sonivex-render.1.gz \
         usr/share/doc/sonivex/examples/sonivex-sink.conf usr/share/doc/sonivex/copyright \
         usr/share/doc/sonivex/changelog.Debian.gz usr/share/lintian/overrides/sonivex; do
  [ -f "$root/$f" ] || { echo "missing /$f in the package"; exit 1; }
done

# Nothing but the bundle beside it, or lilv would report errors.
found=$(LV2_PATH="$root/usr/lib/lv2" "$lv2ls" 2>"$scratch/lv2ls.err")
expected="http://www.kestrow-systems.example/plugins/sonivex#mono
http://www.kestrow-systems.example/plugins/sonivex#stereo"
[ "$found" = "$expected" ] || { echo "lv2ls found: $found"; cat "$scratch/lv2ls.err"; exit 1; }
[ ! -s "$scratch/lv2ls.err" ] || { cat "$scratch/lv2ls.err"; exit 1; }
# Read whole before the search: grep -q stops at the line, and lv2info still
# writing into the closed pipe would fail the pipeline (pipefail) at random.
info=$(LV2_PATH="$root/usr/lib/lv2" "$lv2info" "http://www.kestrow-systems.example/plugins/sonivex#stereo")
grep -qF "Binary:            file://$root/usr/lib/lv2/sonivex.lv2/sonivex.so" <<<"$info" \
  || { echo "lv2info does not point at the unpacked library"; exit 1; }

# The package's control data: a name, a version, a dependency list from the
# libraries the programs really use.
control=$(dpkg-deb -f "$deb" Package Version Architecture Depends)
echo "$control"
grep -q '^Package: sonivex$' <<<"$control"
grep -q '^Version: 1.1-1$' <<<"$control"
grep -q '^Depends: .*libsndfile1' <<<"$control"
# The long description as written, quotes and all, each line indented once.
description=$(dpkg-deb -f "$deb" Description)
grep -q '^ configuration offering a system-wide "Sonivex" output is in$' <<<"$description" \
  || { echo "description mangled:"; echo "$description"; exit 1; }
! grep -q ';' <<<"$description" || { echo "description mangled:"; echo "$description"; exit 1; }
gzip -dc "$root/usr/share/doc/sonivex/changelog.Debian.gz" | head -n 1 | grep -q '^sonivex (1.1-1) '

"$root/usr/bin/sonivex-render" --help | grep -q techno
gzip -dc "$root/usr/share/man/man1/sonivex-render.1.gz" | grep -q '^.TH SONIVEX-RENDER 1'
echo "package ok: $(basename "$deb")"
