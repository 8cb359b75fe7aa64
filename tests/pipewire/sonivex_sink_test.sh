#!/bin/bash
# The example "Sonivex" output for real: a private PipeWire daemon under the
# test's own runtime folder loads lv2/pipewire/sonivex-sink.conf as a drop-in,
# with a null sink as the graph's clock instead of a sound card. pw-cat plays
# a file into the Sonivex sink, another pw-cat records the filter's output
# where the device would get it, and the recording is compared bit for bit
# with sonivex-render's output for what the plug-in was given.
#
# There is no session manager here: the test does its two jobs itself, giving
# the stream nodes their ports (PortConfig in dsp mode) and linking them.
#
# Exit 77 (skipped) only when the PipeWire programs are not installed.
# SONIVEX_KEEP_SCRATCH=1 keeps the files and logs for a look afterwards.
set -uo pipefail
conf=$1 lv2_path=$2 render=$3 audio=$4

for program in pipewire pw-cli pw-cat pw-link timeout; do
  command -v "$program" > /dev/null || { echo "SKIP: $program is not installed"; exit 77; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sonivex-pipewire-XXXXXX")
pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2> /dev/null; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
  done
  pids=()
}
finish() {
  stop_all
  [ -n "${SONIVEX_KEEP_SCRATCH:-}" ] && echo "kept $scratch" || rm -rf "$scratch"
}
trap finish EXIT

fail() {
  echo "FAIL: $*"
  [ -S "$scratch/run/pipewire-0" ] && { echo "--- ports and links"; pw pw-link -iol; }
  for log in "$scratch"/*.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -n 40 "$log"; }
  done
  exit 1
}

# Polls a command until it succeeds or the deadline (seconds) passes.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" > /dev/null 2>&1; do
    ((SECONDS < deadline)) || fail "gave up after ${seconds} s waiting for $what"
    sleep 0.1
  done
}

# Everything PipeWire looks at stays inside the scratch folder: nothing of a
# desktop session on this machine is seen or touched.
mkdir -m 700 "$scratch/run"
mkdir -p "$scratch/conf/pipewire.conf.d" "$scratch/config"
export XDG_RUNTIME_DIR="$scratch/run" PIPEWIRE_RUNTIME_DIR="$scratch/run"
export XDG_CONFIG_HOME="$scratch/config"
unset PIPEWIRE_REMOTE PIPEWIRE_CONFIG_DIR PIPEWIRE_DEBUG DBUS_SESSION_BUS_ADDRESS
pw() { timeout 10 "$@"; }

rate=44100
cat > "$scratch/conf/pipewire.conf" << EOF
context.properties = {
    core.daemon                 = true
    core.name                   = pipewire-0
    default.clock.rate          = $rate
    default.clock.allowed-rates = [ $rate ]
    support.dbus                = false
    log.level                   = 2
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    # Without it no client is ever granted permissions and every tool waits
    # forever for its first reply.
    { name = libpipewire-module-access }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
]
# The null sink is the graph's only driver, the sound card's clock.
context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = test_output
            node.description = "Test output"
            media.class      = Audio/Sink
            audio.rate       = $rate
            audio.channels   = 2
            audio.position   = [ FL FR ]
            monitor.channel-volumes = false
            adapter.auto-port-config = { mode = dsp monitor = true position = preserve }
        }
    }
]
EOF
cp "$conf" "$scratch/conf/pipewire.conf.d/"

PIPEWIRE_CONFIG_DIR="$scratch/conf" LV2_PATH="$lv2_path" pipewire > "$scratch/daemon.log" 2>&1 &
pids+=($!)

sonivex_listed() {
  pw pw-cli ls Node > "$scratch/nodes.txt" 2>&1 || return 1
  grep -q 'node.name = "effect_input.sonivex"' "$scratch/nodes.txt" &&
    grep -q 'node.description = "Sonivex"' "$scratch/nodes.txt"
}
wait_for 20 "the daemon and the Sonivex node" sonivex_listed
grep -B2 -A3 'effect_input.sonivex' "$scratch/nodes.txt"
grep -q 'media.class = "Audio/Sink"' <(grep -A4 'effect_input.sonivex' "$scratch/nodes.txt") \
  || fail "the Sonivex node is not an Audio/Sink"

# What a session manager does for every stream: expose one port a channel.
# (One port for both channels, "convert" mode, would make a single link of
# the two, but the filter's sink stream cannot start in it: start node error
# -22, and the 0.3.65 daemon crashed right after.)
dsp_ports() {
  local node=$1 direction=$2
  pw pw-cli set-param "$node" PortConfig "{ \"direction\": \"$direction\", \"mode\": \"dsp\",
    \"format\": { \"mediaType\": \"audio\", \"mediaSubtype\": \"raw\", \"format\": \"F32P\",
                  \"rate\": $rate, \"channels\": 2, \"position\": [ \"FL\", \"FR\" ] } }" \
    >> "$scratch/pw-cli.log" 2>&1 || fail "cannot give $node its ports"
}
has_port() { pw pw-link "$1" 2> /dev/null | grep -qx "$2"; }
link() {
  local from=$1 to=$2 channel
  for channel in FL FR; do
    wait_for 10 "port $from$channel" has_port -o "$from$channel"
    wait_for 10 "port $to$channel" has_port -i "$to$channel"
    pw pw-link "$from$channel" "$to$channel" >> "$scratch/pw-link.log" 2>&1 \
      || fail "cannot link $from$channel to $to$channel"
  done
}

dsp_ports effect_input.sonivex Input
dsp_ports effect_output.sonivex Output

# The generated file and what the renderer makes of it, at the sink's values
# (the classical preset, the renderer's default).
# Three seconds, to a whole number of pw-cat's buffers: pw-cat leaves out a
# file's last, part-filled buffer (the player's own quirk, seen with 0.3.65).
# Silent at both ends. The first 16384 frames cover the moment between the
# player's FL and FR links, when the filter already runs with one of them.
# The last 4096, more than the plug-in's latency, let all its sound out before
# the player leaves: then PipeWire rearranges the graph, and one cycle of the
# filter's output may be lost on the way out (seen with 0.3.65).
frames=$((8 * 16384))
"$audio" make "$scratch/music.wav" "$frames" 16384 4096 || fail "cannot write the test file"
"$render" --quiet --bits 32 "$scratch/music.wav" "$scratch/rendered.wav" > "$scratch/render.log" 2>&1 \
  || fail "the renderer failed"

# The order of the links decides what the plug-in sees and what is recorded
# of it. The filter runs on the cycles of its sink side (effect_input), so
# linking its output straight to the recorder leaves both idle, and the
# player's links start all three together: the capture holds the plug-in's
# output from its first frame (or its second cycle) on. The recorder stands in
# for the device; the null sink is the clock that drives the graph.
pw-cat --record --target 0 -P '{ node.name = "sonivex-test-recorder" node.want-driver = false }' \
  --rate "$rate" --channels 2 --format f32 "$scratch/captured.wav" > "$scratch/recorder.log" 2>&1 &
recorder=$!
pids+=($recorder)
wait_for 10 "the recorder's node" pw pw-cli info sonivex-test-recorder
dsp_ports sonivex-test-recorder Input
link effect_output.sonivex:output_ sonivex-test-recorder:input_

pw-cat --playback --target effect_input.sonivex \
  -P '{ node.name = "sonivex-test-player" node.want-driver = false }' \
  "$scratch/music.wav" > "$scratch/player.log" 2>&1 &
player=$!
pids+=($player)
wait_for 10 "the player's node" pw pw-cli info sonivex-test-player
dsp_ports sonivex-test-player Output
link sonivex-test-player:output_ effect_input.sonivex:playback_

# The player leaves when the whole file has gone out; the recorder goes on a
# second longer for the plug-in's 1024 frames of latency and what follows.
player_done() { ! kill -0 "$player" 2> /dev/null; }
wait_for 30 "the player to finish the file" player_done
wait "$player" || fail "the player failed"
sleep 1
kill -INT "$recorder"
recorder_done() { ! kill -0 "$recorder" 2> /dev/null; }
wait_for 10 "the recorder to close its file" recorder_done
wait "$recorder" 2> /dev/null
stop_all

# What the plug-in was given: some silence, then the file. The renderer gets
# the same.
read -r start silence from < <("$audio" align "$scratch/rendered.wav" "$scratch/captured.wav" 2> "$scratch/align.log") \
  || fail "cannot find the file in the capture: $(cat "$scratch/align.log")"
cat "$scratch/align.log"
"$audio" pad "$scratch/music.wav" "$silence" 0 "$scratch/heard.wav" || fail "cannot pad the file"
"$render" --quiet --bits 32 "$scratch/heard.wav" "$scratch/rendered-heard.wav" >> "$scratch/render.log" 2>&1 \
  || fail "the renderer failed"
"$audio" compare "$scratch/rendered-heard.wav" "$scratch/captured.wav" "$start" "$from" || fail "the capture differs"
