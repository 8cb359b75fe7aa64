#!/bin/bash
# Qtractor's plug-in scanner (the helper Qtractor itself runs on every
# plug-in file it finds) on Sonivex.clap: both plug-ins, with their audio
# channels and their parameter counts.
#
#   qtractor_scan_test.sh CLAP_FILE SCANNER   (exit 77: no scanner)
set -u
clap=$1
scanner=${2:-}
if [ -z "$scanner" ] || [ ! -x "$scanner" ]; then
    echo "qtractor_plugin_scan is not installed (Debian package qtractor): skipped"
    exit 77
fi
# The scanner is a Qt program; it draws nothing, so Qt's offscreen platform
# stands in for a display.
out=$(echo "CLAP:$clap" | QT_QPA_PLATFORM=offscreen timeout 30 "$scanner" 2>&1)
status=$?
echo "$out"
if [ $status -ne 0 ]; then
    echo "the scanner exited with $status"
    exit 1
fi
# TYPE|name|audio in:out|midi in:out|parameters in:out|...|file|index|id
fail=0
expect() {
    if ! grep -qxF -- "$1" <<<"$(cut -d'|' -f1-5,7,8 <<<"$out")"; then
        echo "missing: $1"
        fail=1
    fi
}
expect "CLAP|Sonivex Stereo|2:2|0:0|6:0|$clap|0"
expect "CLAP|Sonivex Mono|1:1|0:0|5:0|$clap|1"
exit $fail
