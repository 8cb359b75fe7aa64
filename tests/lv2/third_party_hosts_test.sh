#!/bin/bash
# The stereo plug-in in a stock host (ecasound, lv2file, or jalv on a private
# JACK server) against the renderer: the demo groove as a 32-bit float WAV at
# 44.1 and 48 kHz, through a table of settings, each output compared bit for
# bit with sonivex-render --bits 32 --match-rate (the plug-in tunes its
# filters to the host's rate). Exits 77 (skipped) where the host is not
# installed.
#   third_party_hosts_test.sh HOST HOST_PROGRAM BUNDLE RENDER DEMOCLIP
#
# No host here compensates latency. ecasound and lv2file write as many frames
# as they read, the first 1024 of them the plug-in's silence, so the
# reference is the renderer without --align, which keeps the same delay.
# jalv runs in JACK, fed and recorded by ecasound's JACK client: see run_jalv.
set -euo pipefail
host=$1 program=$2 bundle=$3 render=$4 democlip=$5
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "$program" ] || [ ! -x "$program" ]; then
  echo "$host is not installed: skipped"
  exit 77
fi
if [ "$host" = jalv ]; then
  jackd=$(command -v jackd || true) ecasound=$(command -v ecasound || true)
  jack_lsp=$(command -v jack_lsp || true) jack_wait=$(command -v jack_wait || true)
  if [ -z "$jackd" ] || [ -z "$ecasound" ] || [ -z "$jack_lsp" ] || [ -z "$jack_wait" ]; then
    echo "jalv needs jackd, jack_lsp, jack_wait and ecasound: skipped"
    exit 77
  fi
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sonivex-$host-XXXXXX")
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
export HOME=$scratch
# This bundle from the build alone (not an installed copy of it, and not
# every installed plug-in parsed again for each run).
mkdir "$scratch/lv2"
ln -s "$bundle" "$scratch/lv2/"
export LV2_PATH=$scratch/lv2
uri=http://www.kestrow-systems.example/plugins/sonivex#stereo
latency=1024

"$democlip" --seconds 3 "$scratch/clip.wav" > /dev/null
frames=132300  # the clip's 3 s at its 44100 Hz, whatever rate its header is given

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

run_file_host() {  # INPUT OUTPUT RATE VALUES
  local values=$4 args=() v i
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

# jalv: one instance per case on a private JACK server's dummy backend, all
# fed and recorded by one ecasound JACK client, a playback and a recording
# chain per instance, so that every chain runs in the same cycles. What comes
# back is the plug-in's output one period late, that client's round trip
# through the graph (jalv publishes the plug-in's latency to JACK, but no
# client here shifts anything by it). Each instance has run on silence since
# it started; the engine settles on silence within 19 periods, and whole
# periods keep its 1024-frame blocks in step, so the reference is the
# renderer on the file after any whole number of periods of silence past
# that. A fresh instance for each case: after music, silence does not bring
# back that state as soon.
period=1024 preroll=$((64 * 1024))
run_jalv() {  # RATE
  local rate=$1 row name options values delay v i chains=() seconds
  export JACK_DEFAULT_SERVER=sonivex-test-$$-$rate
  "$jackd" --no-realtime -d dummy -r "$rate" -p "$period" > "$scratch/jackd-$rate.log" 2>&1 &
  local jackd_pid=$!
  pids+=($jackd_pid)
  timeout 10 "$jack_wait" -w > /dev/null 2>&1 || { cat "$scratch/jackd-$rate.log"; return 1; }
  # jalv reads commands from its standard input and quits at its end: one
  # pipe held open by this script for all of them.
  rm -f "$scratch/jalv.in"; mkfifo "$scratch/jalv.in"
  exec 7<> "$scratch/jalv.in"
  local started=()
  for row in "${cases[@]}"; do
    IFS='|' read -r name options values delay <<<"$row"
    name=${name// /} values=$(echo $values)
    local args=()
    if [ "$values" != - ]; then
      read -r -a v <<<"$values"
      for i in "${!symbols[@]}"; do args+=(-c "${symbols[$i]}=${v[$i]}"); done
    fi
    "$program" -x -n "sonivex-$name" "${args[@]}" "$uri" <&7 > "$scratch/jalv-$rate-$name.log" 2>&1 &
    pids+=($!) started+=($!)
    chains+=(-a:"p-$name" -i "$in" -o "jack,sonivex-$name"
             -a:"r-$name" -i "jack,sonivex-$name" -o "$scratch/jalv-$rate-$name.wav")
  done
  for row in "${cases[@]}"; do
    name=$(echo ${row%%|*})
    for i in $(seq 100); do
      "$jack_lsp" 2>/dev/null | grep -qx "sonivex-$name:out_r" && break
      sleep 0.1
    done
  done
  # Well past the 19 periods of silence (0.5 s) before the file starts.
  sleep 1
  # The file, the plug-in's latency and the round trip, and some to spare.
  seconds=$(python3 -c "import sys; print(int(sys.argv[1]) / int(sys.argv[2]) + 0.5)" "$frames" "$rate")
  timeout 60 "$ecasound" -q -G:jack,sonivex-test-$$,notransport -f:f32,2,"$rate" "${chains[@]}" \
    -t:"$seconds" > "$scratch/ecasound-$rate.log" 2>&1 || { cat "$scratch/ecasound-$rate.log"; return 1; }
  for i in "${started[@]}" "$jackd_pid"; do kill "$i"; wait "$i" 2>/dev/null || true; done
  exec 7<&-
  pids=()
}

fail=0
for rate in 44100 48000; do
  in=$scratch/in-$rate.wav
  python3 "$here/float_wav.py" make "$scratch/clip.wav" "$in" "$rate"
  if [ "$host" = jalv ]; then
    python3 "$here/float_wav.py" make "$scratch/clip.wav" "$scratch/padded-$rate.wav" "$rate" "$preroll"
    run_jalv "$rate" || { echo "jalv failed at $rate Hz"; fail=1; continue; }
  fi
  for row in "${cases[@]}"; do
    IFS='|' read -r name options values delay <<<"$row"
    name=${name// /} delay=${delay:-0} values=$(echo $values)
    read -r -a opts <<<"$options"
    ref=$scratch/ref-$rate-$name.wav out=$scratch/$host-$rate-$name.wav
    if [ "$host" = jalv ]; then
      "$render" --quiet --bits 32 --match-rate "${opts[@]}" "$scratch/padded-$rate.wav" "$ref"
      echo -n "jalv, $name, $rate Hz: "
      # The JACK path flushes denormal samples to zero (ecasound's file runs
      # keep them): those of the settled silence come back as 0.
      python3 "$here/float_wav.py" compare-part "$out" "$period" "$ref" $((preroll - delay)) \
        $((preroll - delay + frames)) flushed || fail=1
      continue
    fi
    "$render" --quiet --bits 32 --match-rate "${opts[@]}" "$in" "$ref"
    run_file_host "$in" "$out" "$rate" "$values" > "$scratch/host.log" 2>&1 || {
      echo "$host failed on $name at $rate Hz:"; cat "$scratch/host.log"; fail=1; continue; }
    echo -n "$host, $name, $rate Hz: "
    python3 "$here/float_wav.py" compare "$out" "$ref" "$delay" || fail=1
  done
done
exit $fail
