#!/bin/bash
# The plug-ins in Ardour 7, headless, as a user meets them: listed among the
# LV2 plug-ins with their presets, the 1024-frame latency reported, a preset
# chosen; then a track through the stereo plug-in exported as 32-bit float.
# Exits 77 (skipped) where Ardour is not installed.
#   ardour_test.sh BUNDLE RENDER DEMOCLIP [ARDOUR_LUA ARDOUR_EXPORT]
set -euo pipefail
bundle=$1 render=$2 democlip=$3 lua=${4:-} export=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "$lua" ] || [ -z "$export" ] || [ ! -x "$lua" ] || [ ! -x "$export" ]; then
  echo "Ardour 7 is not installed: skipped"
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sonivex-ardour-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# Ardour keeps its configuration and caches below the home folder: a private
# one, so that the user's are never read or written.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_CACHE_HOME=$scratch/home/.cache
mkdir -p "$HOME"
# The LV2 specifications from the system, this bundle from the build (and not
# an installed copy of it).
mkdir "$scratch/lv2"
for d in /usr/lib/lv2/*.lv2; do
  [ "$(basename "$d")" = "$(basename "$bundle")" ] || ln -s "$d" "$scratch/lv2/"
done
ln -s "$bundle" "$scratch/lv2/"
export LV2_PATH=$scratch/lv2

base=http://www.kestrow-systems.example/plugins/sonivex
facts=$(timeout 120 "$lua" "$here/ardour_session.lua" "$scratch/session" session 2>"$scratch/lua.err" \
        | grep -P '^(plugin|preset|latency|chosen|value)\t') || { cat "$scratch/lua.err"; exit 1; }
echo "$facts"
fail=0
expect() {
  grep -qxF -- "$1" <<<"$facts" || { echo "missing: $1" | tr '\t' ' '; fail=1; }
}
tab=$'\t'
for v in "stereo${tab}Sonivex Stereo" "mono${tab}Sonivex Mono"; do
  uri=$base#${v%%$tab*}
  expect "plugin${tab}${uri}${tab}${v#*$tab}${tab}Equaliser Plugin${tab}Kestrow Systems"
  for p in classical hiphop jazz rock techno; do expect "preset${tab}${uri}${tab}${p}"; done
  expect "latency${tab}${uri}${tab}1024"
  expect "chosen${tab}${uri}${tab}techno"
  # The techno preset's values, as the preset table has them.
  expect "value${tab}${uri}${tab}bass${tab}0.699999988"
  expect "value${tab}${uri}${tab}exciter${tab}0.600000024"
  expect "value${tab}${uri}${tab}volume${tab}0.400000006"
  # The limiter, the one input after the output controls, stays off.
  expect "value${tab}${uri}${tab}Keep it clean${tab}0"
done
expect "value${tab}${base}#stereo${tab}stereo${tab}0.75"
[ "$(grep -c -P '^preset\t' <<<"$facts")" -eq 10 ] || { echo "not ten presets"; fail=1; }
[ "$fail" -eq 0 ] || exit 1

# The export: the demo clip on the stereo track, the plug-in at its defaults
# (the classical preset), against the renderer with the same values.
"$democlip" "$scratch/clip.wav" > /dev/null
python3 "$here/ardour_export.py" region "$scratch/session" session Stereo "$scratch/clip.wav"
# ardour7-export 7.3 sometimes aborts with a corrupted heap as it tears the
# finished export down (glibc's "free(): invalid next size", "double free or
# corruption", "munmap_chunk(): invalid pointer"), in Ardour's own export
# graph and channel objects, also for a session with no plug-in at all, and
# also with one export at a time on the machine: one such abort is retried,
# and said so. Any other failure, or a second abort, fails the test.
heap_abort='free\(\)|double free|corrupt|munmap_chunk|malloc'
export_float() {
  local attempt status
  for attempt in 1 2; do
    rm -f "$1"
    status=0
    timeout 120 "$export" -b float -o "$1" "$scratch/session" session > "$scratch/export.log" 2>&1 || status=$?
    if [ "$status" -eq 134 ] && [ "$attempt" -eq 1 ] && grep -qE "$heap_abort" "$scratch/export.log"; then
      echo "ardour7-export aborted on its own heap; exporting once more:"
      tr '\r' '\n' < "$scratch/export.log" | grep -E "$heap_abort"
      continue
    fi
    [ "$status" -eq 0 ] && [ -f "$1" ] || { cat "$scratch/export.log"; exit 1; }
    return 0
  done
}
export_float "$scratch/ardour.wav"
"$render" --quiet --align --bits 32 "$scratch/clip.wav" "$scratch/render.wav"
echo -n "Ardour's export against sonivex-render --align --bits 32: "
python3 "$here/ardour_export.py" compare "$scratch/ardour.wav" "$scratch/render.wav" 0 || true

# Before the session's first sample reaches the plug-in, Ardour 7.3's export
# runs it on this many frames of silence after its last activate(): its
# two-second export pre-roll and the latency pre-roll after it, at 44.1 kHz
# on the dummy backend's 1024-frame cycles. The engine's state after that
# silence is not its state at the start, so the first second differs from a
# render of the file alone; with the same silence in front of the file the
# render is Ardour's export.
preroll=94976
python3 "$here/ardour_export.py" pad "$scratch/clip.wav" "$scratch/padded.wav" "$preroll"
"$render" --quiet --align --bits 32 "$scratch/padded.wav" "$scratch/render-padded.wav"
# Ardour's default denormal handling (flush to zero, denormals are zero) in
# its own processing after the plug-in turns the quietest samples into 0...
echo -n "Ardour's export against the render after $preroll frames of silence: "
python3 "$here/ardour_export.py" compare "$scratch/ardour.wav" "$scratch/render-padded.wav" "$preroll" flushed
# ...and with that handling switched off in its preferences, every bit is
# the renderer's.
mkdir -p "$XDG_CONFIG_HOME/ardour7"
cat > "$XDG_CONFIG_HOME/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="denormal-model" value="DenormalNone"/>
  </Config>
</Ardour>
XML
export_float "$scratch/ardour-denormals.wav"
echo -n "The same with Ardour's denormal handling off: "
python3 "$here/ardour_export.py" compare "$scratch/ardour-denormals.wav" "$scratch/render-padded.wav" "$preroll"
