#!/bin/sh
# Times sonivex-render side by side with the tools people would pick instead,
# on one generated 60 s 16-bit stereo file: sox with two shelving biquads, and
# Calf's Bass Enhancer and Exciter through lv2file, where those are installed.
# Whole processes, medians of RUNS alternating runs; prints the ratios.
#
#   tools/compare-speed.sh [BIN_DIR]     (default build/native/bin; RUNS=7)
set -eu

bin=${1:-build/native/bin}
runs=${RUNS:-7}
render=$bin/sonivex-render
[ -x "$render" ] || { echo "compare-speed: $render not found (run make native first)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/sonivex-speed.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
in=$work/in.wav
"$bin/sonivex-democlip" --seconds 60 "$in" >/dev/null

# name|command; only the tools that are installed take part.
commands="sonivex|$render --quiet $in $work/sonivex.wav
sonivex-block1|$render --quiet --block 1 $in $work/sonivex1.wav"
if command -v sox >/dev/null 2>&1; then
    commands="$commands
sox|sox $in $work/sox.wav bass +6 treble +3"
fi
if command -v lv2file >/dev/null 2>&1 && lv2file -l 2>/dev/null | grep -q calf.sourceforge.net/plugins/BassEnhancer; then
    commands="$commands
calf-bass|lv2file -i $in -o $work/calf-bass.wav http://calf.sourceforge.net/plugins/BassEnhancer
calf-exciter|lv2file -i $in -o $work/calf-exciter.wav http://calf.sourceforge.net/plugins/Exciter"
fi

now() { date +%s.%N; }
echo "$commands" | while IFS='|' read -r name cmd; do echo "$name"; done > "$work/names"
i=0
while [ "$i" -lt "$runs" ]; do
    echo "$commands" | while IFS='|' read -r name cmd; do
        start=$(now)
        # shellcheck disable=SC2086
        $cmd >/dev/null 2>&1 || { echo "compare-speed: '$cmd' failed" >&2; exit 1; }
        end=$(now)
        echo "$end - $start" | bc >> "$work/$name.times"
    done
    i=$((i + 1))
    printf '.' >&2
done
echo >&2

median() { sort -n "$work/$1.times" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "Median wall time of $runs runs on a 60 s stereo 16-bit file ($(nproc) cores):"
while read -r name; do printf '  %-16s %8.3f s\n' "$name" "$(median "$name")"; done < "$work/names"
ratio() { [ -f "$work/$1.times" ] && [ -f "$work/$2.times" ] && awk -v a="$(median "$1")" -v b="$(median "$2")" 'BEGIN { printf "%.2f", a / b }'; }
echo "Ratios (goal in brackets):"
r=$(ratio sonivex sox || true); [ -n "$r" ] && echo "  sonivex-render / sox bass+treble:          $r  (at most 1)"
r=$(ratio sonivex calf-bass || true); [ -n "$r" ] && echo "  sonivex-render / Calf Bass Enhancer:       $r  (at most 0.25)"
r=$(ratio sonivex calf-exciter || true); [ -n "$r" ] && echo "  sonivex-render / Calf Exciter:             $r"
r=$(ratio sonivex-block1 sonivex || true); [ -n "$r" ] && echo "  sonivex-render --block 1 / default block:  $r  (at most 1.5)"
exit 0
