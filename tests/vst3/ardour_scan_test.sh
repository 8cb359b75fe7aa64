#!/bin/bash
# Ardour's own VST3 scanner loads the bundle and indexes both effects with
# their channel counts. Skips (77) where Ardour is not installed.
# Usage: ardour_scan_test.sh BUNDLE [SCANNER]
set -euo pipefail
bundle=$1
scanner=${2:-}
if [ -z "$scanner" ] || [ ! -x "$scanner" ]; then
    echo "ardour-vst3-scanner not installed: skipped"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The scanner writes its cache under the user's cache folder and links
# against the libraries in its own folder.
HOME=$scratch XDG_CACHE_HOME=$scratch/cache LD_LIBRARY_PATH="$(dirname "$scanner")" \
    "$scanner" -f "$bundle" >"$scratch/log" 2>&1 || { cat "$scratch/log"; exit 1; }
cache=$(find "$scratch/cache" -name '*.v3i' | head -n 1)
[ -n "$cache" ] || { echo "no cache written"; cat "$scratch/log"; exit 1; }
cat "$cache"
grep -q 'name="Sonivex Stereo".*n_inputs="2" n_outputs="2"' "$cache"
grep -q 'name="Sonivex Mono".*n_inputs="1" n_outputs="1"' "$cache"
grep -q 'category="Fx"' "$cache"
