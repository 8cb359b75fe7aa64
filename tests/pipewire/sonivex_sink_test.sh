#!/bin/bash
# The example "Sonivex" output for real: a private PipeWire daemon under the
# test's own runtime folder loads lv2/pipewire/sonivex-sink.conf as a drop-in,
# with a null sink as the graph's clock instead of a sound card. pw-cat plays
# a file into the Sonivex sink, another pw-cat records the filter's output
# where the device would get it, and the recording is compared bit for bit
# with sonivex-render's output for what the plug-in was given.
#
# Exit 77 (skipped) only when the PipeWire programs are not installed.
# SONIVEX_KEEP_SCRATCH=1 keeps the files and logs for a look afterwards.
conf=$1 lv2_path=$2 render=$3 audio=$4
rate=44100
source "$(dirname "$0")/../desktop/private_daemon.sh"
export LV2_PATH_FOR_DAEMON="$lv2_path"

write_daemon_conf
cp "$conf" "$scratch/conf/pipewire.conf.d/"
start_daemon

sonivex_listed() {
  pw pw-cli ls Node > "$scratch/nodes.txt" 2>&1 || return 1
  grep -q 'node.name = "effect_input.sonivex"' "$scratch/nodes.txt" &&
    grep -q 'node.description = "Sonivex"' "$scratch/nodes.txt"
}
wait_for 20 "the daemon and the Sonivex node" sonivex_listed
grep -B2 -A3 'effect_input.sonivex' "$scratch/nodes.txt"
grep -q 'media.class = "Audio/Sink"' <(grep -A4 'effect_input.sonivex' "$scratch/nodes.txt") \
  || fail "the Sonivex node is not an Audio/Sink"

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
"$render" --quiet --bits 32 --player-stream "$scratch/music.wav" "$scratch/rendered.wav" > "$scratch/render.log" 2>&1 \
  || fail "the renderer failed"
"$audio" cut "$scratch/rendered.wav" "$scratch/music.wav" "$scratch/rendered.wav" || fail "cannot cut the rendering"

# The order of the links decides what the plug-in sees and what is recorded
# of it. The filter runs on the cycles of its sink side (effect_input), so
# linking its output straight to the recorder leaves both idle, and the
# player's links start all three together: the capture holds the plug-in's
# output from its first frame (or its second cycle) on. The recorder stands in
# for the device; the null sink is the clock that drives the graph.
start_recorder sonivex-test-recorder "$scratch/captured.wav" effect_output.sonivex:output_

start_player effect_input.sonivex "$scratch/music.wav"

# The player leaves when the whole file has gone out; the recorder goes on a
# second longer for the plug-in's 1024 frames of latency and what follows.
stop_recording_after 1
stop_all

# What the plug-in was given: some silence, then the file. The renderer gets
# the same.
read -r start silence from < <("$audio" align "$scratch/rendered.wav" "$scratch/captured.wav" 2> "$scratch/align.log") \
  || fail "cannot find the file in the capture: $(cat "$scratch/align.log")"
cat "$scratch/align.log"
"$audio" pad "$scratch/music.wav" "$silence" 0 "$scratch/heard.wav" || fail "cannot pad the file"
"$render" --quiet --bits 32 --player-stream "$scratch/heard.wav" "$scratch/rendered-heard.wav" >> "$scratch/render.log" 2>&1 \
  || fail "the renderer failed"
"$audio" cut "$scratch/rendered-heard.wav" "$scratch/heard.wav" "$scratch/rendered-heard.wav" \
  || fail "cannot cut the rendering"
"$audio" compare "$scratch/rendered-heard.wav" "$scratch/captured.wav" "$start" "$from" || fail "the capture differs"
