#!/bin/bash
# The stereo plug-in in a stock file host (ecasound or lv2file) against the
# renderer: the demo groove as a 32-bit float WAV at 44.1 and 48 kHz, through
# a table of settings, each output compared bit for bit with
# sonivex-render --bits 32 --match-rate --player-stream (the plug-in tunes its filters to the
# host's rate). Exits 77 (skipped) where the host is not installed.
#   third_party_hosts_test.sh HOST HOST_PROGRAM BUNDLE RENDER DEMOCLIP
#
# Neither host compensates latency: each writes as many frames as it reads,
# the first 1024 of them the plug-in's silence, so the reference is the
# renderer's player stream, which keeps the same delay (and is compared as
# far as the host's output goes). jalv is not here:
# through JACK's dummy backend on a loaded machine it crashed at start or came
# back out of step often enough that a failure would say nothing of the
# plug-in, so the panel's test host stands in for a JACK-style host.
set -euo pipefail
host=$1 program=$2 bundle=$3 render=$4 democlip=$5
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "$program" ] || [ ! -x "$program" ]; then
  echo "$host is not installed: skipped"
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sonivex-$host-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch
# This bundle from the build alone (not an installed copy of it, and not
# every installed plug-in parsed again for each run).
mkdir "$scratch/lv2"
ln -s "$bundle" "$scratch/lv2/"
export LV2_PATH=$scratch/lv2
uri=http://www.kestrow-systems.example/plugins/sonivex#stereo
latency=1024

"$democlip" --seconds 3 "$scratch/clip.wav" > /dev/null

# name | renderer options | enabled bass exciter stereo volume ("-": the
# ports keep their defaults, where the host lets them) | delay of the host's
# output against the render, in frames
cases=(
  "defaults|                                    |-"
  "wide    |--bass 0.9 --stereo 1 --volume 0.3  |1 0.9 0.35 1 0.3"
  "rock    |--preset rock                       |1 0.45 0.7 0.6 0.5"
  "bypassed|--bypass                            |0 0.3 0.35 0.25 0.5|$latency"
)
# The defaults, for a host that has no way to leave a port at its default.
defaults="1 0.3 0.35 0.25 0.5"
symbols=(enabled bass exciter stereo volume)

run_host() {  # INPUT OUTPUT RATE VALUES
  local values=$4 args=()
  case $host in
    ecasound)
      # -elv2 takes the control inputs in port order; ecasound sets every one
      # left out to 0 (and not to its default), so all five are given (the
      # options after them are off at 0).
      [ "$values" = - ] && values=$defaults
      timeout 60 "$program" -q -i "$1" -f:f32,2,"$3" -o "$2" "-elv2:$uri,${values// /,}" ;;
    lv2file)
      if [ "$values" != - ]; then
        read -r -a v <<<"$values"
        for i in "${!symbols[@]}"; do args+=(-p "${symbols[$i]}:${v[$i]}"); done
      fi
      timeout 60 "$program" -i "$1" -o "$2" "${args[@]}" "$uri" ;;
    *) echo "unknown host $host"; return 1 ;;
  esac
}

fail=0
for rate in 44100 48000; do
  in=$scratch/in-$rate.wav
  python3 "$here/float_wav.py" make "$scratch/clip.wav" "$in" "$rate"
  for row in "${cases[@]}"; do
    IFS='|' read -r name options values delay <<<"$row"
    name=${name// /} delay=${delay:-0}
    values=$(echo $values)
    read -r -a opts <<<"$options"
    ref=$scratch/ref-$rate-$name.wav out=$scratch/$host-$rate-$name.wav
    "$render" --quiet --bits 32 --match-rate --player-stream "${opts[@]}" "$in" "$ref"
    run_host "$in" "$out" "$rate" "$values" > "$scratch/host.log" 2>&1 || {
      echo "$host failed on $name at $rate Hz:"; cat "$scratch/host.log"; fail=1; continue; }
    echo -n "$host, $name, $rate Hz: "
    python3 "$here/float_wav.py" compare "$out" "$ref" "$delay" || fail=1
  done
done
exit $fail
