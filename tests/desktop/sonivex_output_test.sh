#!/bin/bash
# sonivex --headless for real, in a private PipeWire daemon (private_daemon.sh):
# the device it makes and the latency it reports, one instance per session,
# the command line, settings that survive a restart, the sound bit for bit
# against sonivex-render, a live change of the bass and a bypass switch in
# one recording, presets per device, and a SIGKILL that leaves the daemon
# and its other devices playing.
#
#   sonivex_output_test.sh SONIVEX RENDER PIPEWIRE-AUDIO DESKTOP-AUDIO
sonivex=$1 render=$2 audio=$3 checks=$4
source "$(dirname "$0")/private_daemon.sh"

write_daemon_conf
start_daemon

# Until a recording needs it, a recorder node of the name that --device asks
# for (it must be there at the start) without ports, so nothing is linked.
placeholder=
recorder_listed() { node_listed sonivex-test-recorder; }
placeholder() {
  pw-cat --record --target 0 -P '{ node.name = "sonivex-test-recorder" node.want-driver = false }' \
    --rate "$rate" --channels 2 --format f32 "$scratch/placeholder.wav" > "$scratch/placeholder.log" 2>&1 &
  placeholder=$!
  pids+=($placeholder)
  wait_for 10 "the placeholder recorder" recorder_listed
}
stop_placeholder() {
  [ -n "$placeholder" ] || return 0
  kill -INT "$placeholder"
  wait_for 10 "the placeholder to go" stopped "$placeholder"
  wait "$placeholder" 2> /dev/null
  placeholder=
}
sonivex_pid=
start_sonivex() {
  "$sonivex" --headless "$@" >> "$scratch/sonivex.log" 2>&1 &
  sonivex_pid=$!
  pids+=($sonivex_pid)
  wait_for 20 "the Sonivex node" sonivex_listed
  wait_for 10 "the control socket" "$sonivex" status
}
start_sonivex_on_recorder() {
  recorder_listed || placeholder
  start_sonivex --device sonivex-test-recorder
}
sonivex_listed() { [ "$(nodes_named_sonivex)" -ge 1 ]; }
stop_sonivex() {
  "$sonivex" quit > /dev/null || fail "sonivex quit failed"
  local i
  for i in $(seq 100); do kill -0 "$sonivex_pid" 2> /dev/null || break; sleep 0.1; done
  wait "$sonivex_pid" || fail "sonivex did not exit cleanly"
  [ "$(nodes_named_sonivex)" -eq 0 ] || fail "the Sonivex node is still there after quit"
}
status_is() { "$sonivex" status | grep -qx "$1"; }
expect_status() { status_is "$1" || { "$sonivex" status; fail "status does not say \"$1\""; }; }

# --- Commands with nothing running say so and fail.
"$sonivex" status > "$scratch/none.out" 2> "$scratch/none.err" && fail "status succeeded with no instance"
grep -q "not running" "$scratch/none.err" || fail "status with no instance says: $(cat "$scratch/none.err")"

# --- The device and its latency. The recorder stands in for the device the
# output plays to.
# The limiter ("Keep it clean", on from the start) adds its look-ahead, 2 ms
# to the nearest frame (88 frames at 44.1 kHz, 96 at 48 kHz).
lookahead=$(((rate * 2 + 500) / 1000))
process_latency() {
  local frames
  frames=$(latency_of sonivex)
  [ "${frames%-*}" = "${frames#*-}" ] && echo "${frames%-*}" || echo "$frames"
}
# --- A device that is not there: refused at the start, the devices listed.
timeout 20 "$sonivex" --headless --device nonesuch > /dev/null 2> "$scratch/nonesuch.err"
status=$?
[ "$status" = 2 ] || fail "--device nonesuch: exit status $status, not 2"
grep -q 'no device named "nonesuch"; the devices are: .*test_output' "$scratch/nonesuch.err" \
  || fail "--device nonesuch says: $(cat "$scratch/nonesuch.err")"
[ "$(nodes_named_sonivex)" -eq 0 ] || fail "--device nonesuch left a node"
echo "--device nonesuch: exit status 2, \"$(cat "$scratch/nonesuch.err")\""

start_sonivex_on_recorder
pw pw-cli ls Node > "$scratch/nodes.txt"
grep -B8 -A12 'node.name = "sonivex"' "$scratch/nodes.txt" > "$scratch/sonivex-node.txt"
grep -q 'media.class = "Audio/Sink"' "$scratch/sonivex-node.txt" || fail "the node is not an Audio/Sink"
grep -q 'node.description = "Sonivex"' "$scratch/sonivex-node.txt" || fail "the node's description is not Sonivex"
latency=$(process_latency)
[ "$latency" = $((1024 + lookahead)) ] \
  || fail "pw-dump shows the node's latency as '$latency', not 1024 + $lookahead frames (the limiter on)"
echo "pw-dump: latency $latency frames with the limiter on"
expect_status "latency $((1024 + lookahead))"
expect_status "node sonivex"

# --- One instance: a second start finds the first and makes no device.
timeout 10 "$sonivex" --headless > "$scratch/second.log" 2>&1 || fail "the second start failed: $(cat "$scratch/second.log")"
grep -q "already runs" "$scratch/second.log" || fail "the second start says: $(cat "$scratch/second.log")"
[ "$(nodes_named_sonivex)" -eq 1 ] || fail "a second Sonivex node appeared"
timeout 10 "$sonivex" --headless --device test_output > "$scratch/second.log" 2>&1 && fail "a second start took --device"
grep -q "already runs.*--device is taken at the start" "$scratch/second.log" || fail "a second --device start says: $(cat "$scratch/second.log")"
expect_status "device sonivex-test-recorder"

# --- Commands change what status reports; the settings survive a restart.
"$sonivex" preset ROCK > /dev/null || fail "preset ROCK refused"
expect_status "preset rock"
expect_status "exciter 0.7"
expect_status "modified no"
# One line back for each change; a negative number is a value out of range.
[ "$("$sonivex" set bass 0)" = "bass 0" ] || fail "set bass 0 answers: $("$sonivex" set bass 0)"
"$sonivex" set bass -0.1 2> "$scratch/negative.err" && fail "set bass -0.1 was taken"
grep -q "bass takes a number from 0 to 1" "$scratch/negative.err" || fail "set bass -0.1 says: $(cat "$scratch/negative.err")"
expect_status "bass 0"
expect_status "modified yes"
expect_status "limit on"
# The renderer's sound, without the limiter the output starts with.
[ "$("$sonivex" limit off)" = "limit off, latency 1024 frames" ] || fail "limit off answers: $("$sonivex" limit off)"
expect_status "latency 1024"
"$sonivex" set bass 1.5 2> "$scratch/refused.err" && fail "set bass 1.5 was taken"
"$sonivex" preset loud 2> "$scratch/refused.err" && fail "preset loud was taken"
expect_status "bass 0"
stop_sonivex
[ -s "$scratch/config/sonivex/settings" ] || fail "no settings file after quit"
[ "$(stat -c %a "$scratch/config/sonivex/settings")" = 600 ] || fail "the settings file is not 0600"
[ "$(stat -c %a "$scratch/run/sonivex")" = 700 ] || fail "the runtime folder is not 0700"
start_sonivex_on_recorder
[ "$(stat -c %a "$scratch/run/sonivex/control")" = 600 ] || fail "the control socket is not 0600"
expect_status "preset rock"
expect_status "bass 0"
expect_status "modified yes"
expect_status "limit off"
latency=$(process_latency)
[ "$latency" = 1024 ] || fail "pw-dump shows the node's latency as '$latency', not 1024 frames (the limiter off)"
echo "pw-dump: latency $latency frames with the limiter off"
expect_status "latency 1024"

# --- The sound: a file played into the output, recorded behind it, is the
# renderer's output at the same values bit for bit.
record() {
  local file=$1
  stop_placeholder
  pw-cat --record --target 0 -P '{ node.name = "sonivex-test-recorder" node.want-driver = false }' \
    --rate "$rate" --channels 2 --format f32 "$file" > "$scratch/recorder.log" 2>&1 &
  recorder=$!
  pids+=($recorder)
  wait_for 10 "the recorder's node" node_listed sonivex-test-recorder
  dsp_ports sonivex-test-recorder Input
  # sonivex links itself to the device it plays to.
  wait_for 10 "sonivex's links to the recorder" linked_to_recorder
}
linked_to_recorder() {
  pw pw-link -l | grep -A1 '^sonivex.output:output_FR' | grep -q 'sonivex-test-recorder:input_FR'
}
render_heard() {
  local music=$1 captured=$2 rendered=$3 heard=$4
  shift 4
  "$render" --quiet --bits 32 --player-stream "$@" "$music" "$scratch/plain.wav" > "$scratch/render.log" 2>&1 \
    || fail "the renderer failed"
  "$audio" cut "$scratch/plain.wav" "$music" "$scratch/plain.wav" || fail "cannot cut the rendering"
  read -r start silence from < <("$audio" align "$scratch/plain.wav" "$captured" 2> "$scratch/align.log") \
    || fail "cannot find the file in the capture: $(cat "$scratch/align.log")"
  cat "$scratch/align.log"
  "$audio" pad "$music" "$silence" 0 "$heard" || fail "cannot pad the file"
  "$render" --quiet --bits 32 --player-stream "$@" "$heard" "$rendered" >> "$scratch/render.log" 2>&1 \
    || fail "the renderer failed"
  "$audio" cut "$rendered" "$heard" "$rendered" || fail "cannot cut the rendering"
}
# No bass at first: from there bass 1 is far louder below 150 Hz (the stage
# levels its band, so from 0.3 up it grows little).
values=(--preset rock --bass 0)

frames=$((8 * 16384))
"$audio" make "$scratch/music.wav" "$frames" 16384 4096 || fail "cannot write the test file"
record "$scratch/captured.wav"
# The placeholder's going was said, in a line.
grep -q 'the device "sonivex-test-recorder" has gone' "$scratch/sonivex.log" || fail "the device's going was not said"
start_player sonivex "$scratch/music.wav"
# What a player is told: the time from its ports to the speaker, through us.
wait_for 5 "the player's latency" player_latency_is 1024-1024
echo "pw-dump: the player's ports report $(latency_of sonivex-test-player ports) frames to the speaker"
stop_recording_after 1 60
render_heard "$scratch/music.wav" "$scratch/captured.wav" "$scratch/rendered.wav" "$scratch/heard.wav" "${values[@]}"
"$audio" compare "$scratch/rendered.wav" "$scratch/captured.wav" "$start" "$from" || fail "the capture differs"

# --- The graph's rate: forced to 96 kHz, the output follows it with an
# engine made for that rate (its filters tuned to it) and the settings as
# they were; a file played at it is the renderer's --match-rate output bit
# for bit. Forced to 44.1 kHz and back while a file plays, the output follows
# each time and the sound goes on without a gap.
# A fresh engine, as the alignment wants.
stop_sonivex
start_sonivex_on_recorder
pw pw-metadata -n settings 0 clock.force-rate 96000 >> "$scratch/pw-cli.log" 2>&1 || fail "cannot force the rate"
rate=96000
"$audio" make "$scratch/music-96k.wav" "$frames" 16384 4096 "$rate" || fail "cannot write the test file"
# The output is scheduled, and so takes the new rate, once it is linked.
record "$scratch/captured-96k.wav"
wait_for 10 "status to say rate 96000" status_is "rate 96000"
start_player sonivex "$scratch/music-96k.wav"
expect_status "bass 0"
expect_status "limit off"
stop_recording_after 1 60
render_heard "$scratch/music-96k.wav" "$scratch/captured-96k.wav" "$scratch/rendered-96k.wav" "$scratch/heard-96k.wav" \
  "${values[@]}" --match-rate
"$audio" compare "$scratch/rendered-96k.wav" "$scratch/captured-96k.wav" "$start" "$from" \
  || fail "the capture at 96 kHz differs from the rendering at that rate"
# Long enough for both switches to come while it plays.
"$audio" make "$scratch/music-96k-long.wav" $((32 * 16384)) 16384 4096 "$rate" || fail "cannot write the test file"
record "$scratch/captured-back.wav"
start_player sonivex "$scratch/music-96k-long.wav"
# Half a second of the file heard: past its silent lead.
heard_back() { [ "$("$checks" sounds "$scratch/captured-back.wav")" -gt $((2 * 16384 + rate / 2)) ]; }
wait_for 10 "the file to be heard" heard_back
for forced in 44100 96000; do
  pw pw-metadata -n settings 0 clock.force-rate $forced >> "$scratch/pw-cli.log" 2>&1 || fail "cannot force $forced Hz"
  wait_for 10 "status to say rate $forced" status_is "rate $forced"
done
stop_recording_after 1 60
# The graph stops as a whole while it changes rate, and the player's sound
# goes on where it left off; what the recording holds at each switch is the
# new engine's start, its 1024 frames of latency from silence (at 44.1 kHz
# about 2200 frames of the 96 kHz capture once resampled), and nothing more.
"$checks" gaps "$scratch/captured-back.wav" > "$scratch/gaps.txt" || fail "cannot read the capture"
awk '$1 > 2 * 16384' "$scratch/gaps.txt" > "$scratch/switch-gaps.txt"
echo "silences at the switches (start and frames of the 96 kHz capture): $(tr '\n' ' ' < "$scratch/switch-gaps.txt")"
awk 'NR > 2 || $2 > 2300 { bad = 1 } END { exit bad }' "$scratch/switch-gaps.txt" \
  || fail "more silence at the switches than the new engines' latency: $(cat "$scratch/switch-gaps.txt")"
expect_status "latency 1024"
pw pw-metadata -n settings 0 clock.force-rate 0 >> "$scratch/pw-cli.log" 2>&1 || fail "cannot leave the rate to the graph"
rate=44100
expect_status "bass 0"

# --- Live: `set bass 1` two seconds into a six-second file makes the band
# below 150 Hz louder than the rendering at the old values; `bypass on` two
# seconds later leaves, once its fade is over, the file exactly as it went
# in, 1024 frames later.
# A fresh engine, as the alignment wants (the running one never falls silent).
stop_sonivex
start_sonivex_on_recorder
frames=$((16 * 16384))
"$audio" make "$scratch/music-long.wav" "$frames" 16384 4096 || fail "cannot write the test file"
record "$scratch/captured-live.wav"
start_player sonivex "$scratch/music-long.wav"
sleep 2
# What the recorder has written when the command goes: its file grows by
# each cycle it records.
recorded_at_set=$(stat -c %s "$scratch/captured-live.wav")
"$sonivex" set bass 1 > /dev/null || fail "set bass 1 refused"
sleep 2
"$sonivex" bypass on > /dev/null || fail "bypass on refused"
expect_status "bypass on"
stop_recording_after 1 60
render_heard "$scratch/music-long.wav" "$scratch/captured-live.wav" "$scratch/rendered-live.wav" "$scratch/heard-live.wav" \
  "${values[@]}"
changed=$("$checks" changed "$scratch/rendered-live.wav" "$scratch/captured-live.wav" "$start") || fail "cannot compare"
echo "the capture leaves the rendering at the output's frame $changed"
((changed > 44100)) || fail "the sound changed before the command ($changed frames in)"
# From the command to its sound, on the recording's own time line: the
# frames recorded when the command went (the file's size then, less its
# header) against the first changed frame. The recorder writes a cycle
# (1024 frames) at a time, so this is late by up to one cycle.
python3 - "$scratch/captured-live.wav" "$recorded_at_set" "$start" "$changed" "$rate" << 'PY'
import struct, sys
path, size_then, start, changed, rate = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
data = open(path, "rb").read()
at = 12
while at + 8 <= len(data) and data[at:at + 4] != b"data":
    at += 8 + struct.unpack("<I", data[at + 4:at + 8])[0]
header = at + 8
frames_then = (size_then - header) // 8
heard = start + changed
print("set bass 1 heard %.1f ms after the command (%d frames recorded then, the change at recorded frame %d; "
      "the recorder writes 1024 frames a cycle)" % ((heard - frames_then) * 1000.0 / rate, frames_then, heard))
PY
read -r before after < <("$checks" band "$scratch/rendered-live.wav" "$scratch/captured-live.wav" "$start" \
  $((changed + rate / 10)) $((changed + rate * 3 / 2))) || fail "cannot measure the bass band"
echo "below 150 Hz after set bass 1: rendering at bass 0 $before dB, capture $after dB"
python3 -c "import sys; sys.exit(0 if $after > $before + 3.0 else 1)" || fail "the bass band is not louder after set bass 1"
read -r dry_from dry_length < <("$checks" bypassed "$scratch/music-long.wav" "$scratch/captured-live.wav" "$start" "$silence") \
  || fail "cannot check the bypass"
echo "the capture is the file delayed by 1024 frames from output frame $dry_from on, for $dry_length frames"
((dry_length > rate)) || fail "the bypassed sound is not the file delayed by 1024 frames"
((dry_from > changed + rate)) || fail "the bypassed stretch starts too early ($dry_from)"
"$sonivex" bypass off > /dev/null || fail "bypass off refused"
stop_sonivex

# --- Keep it clean: with the limiter on (the program's default), a loud
# setting played through a fresh output is the renderer's --limit output bit
# for bit, where the renderer without it clamps at full scale.
start_sonivex_on_recorder
"$sonivex" limit on > /dev/null || fail "limit on refused"
"$sonivex" preset techno > /dev/null || fail "preset techno refused"
"$sonivex" set volume 1 > /dev/null || fail "set volume 1 refused"
stop_sonivex
start_sonivex_on_recorder
expect_status "limit on"
expect_status "latency $((1024 + lookahead))"
[ "$(process_latency)" = $((1024 + lookahead)) ] || fail "pw-dump does not show the limiter's latency"
loud=(--preset techno --volume 1)
record "$scratch/captured-clean.wav"
start_player sonivex "$scratch/music.wav"
stop_recording_after 1 60
render_heard "$scratch/music.wav" "$scratch/captured-clean.wav" "$scratch/rendered-clean.wav" "$scratch/heard-clean.wav" \
  "${loud[@]}" --limit
"$audio" compare "$scratch/rendered-clean.wav" "$scratch/captured-clean.wav" "$start" "$from" \
  || fail "the capture with the limiter differs from sonivex-render --limit"
"$render" --quiet --bits 32 "${loud[@]}" "$scratch/music.wav" "$scratch/unlimited.wav" > "$scratch/render.log" 2>&1 \
  || fail "the renderer failed"
python3 - "$scratch/captured-clean.wav" "$scratch/unlimited.wav" << 'PY' || fail "the limiter did not hold the loud setting"
import array, struct, sys
def peak(path):
    data = open(path, "rb").read()
    at = 12
    while at + 8 <= len(data) and data[at:at + 4] != b"data":
        at += 8 + struct.unpack("<I", data[at + 4:at + 8])[0]
    size = struct.unpack("<I", data[at + 4:at + 8])[0]
    samples = array.array("f", data[at + 8:at + 8 + min(size, len(data) - at - 8) // 4 * 4])
    return max(abs(x) for x in samples)
clean, unlimited = peak(sys.argv[1]), peak(sys.argv[2])
ceiling = 10 ** (-0.3 / 20)
print("peak with the limiter %.6f (ceiling %.6f), without it %.6f" % (clean, ceiling, unlimited))
sys.exit(0 if clean <= ceiling and unlimited >= 1.0 else 1)
PY
stop_sonivex

# --- Presets per device: with no --device the output plays to the session's
# default device (its own node excepted), and a device's remembered preset
# comes back when it becomes the default again.
default_is() { pw pw-metadata -n default 0 default.audio.sink "{ \"name\": \"$1\" }" > /dev/null; }
default_is test_headphones
start_sonivex
expect_status "device test_headphones"
"$sonivex" preset jazz > /dev/null
"$sonivex" remember > "$scratch/remember.out" || fail "remember refused: $(cat "$scratch/remember.out")"
default_is test_output
wait_for 5 "the output to follow the default" status_is "device test_output"
expect_status "preset jazz"
"$sonivex" preset techno > /dev/null
default_is sonivex
wait_for 5 "the output to keep away from itself" status_is "device test_output"
default_is test_headphones
wait_for 5 "the output to follow the default" status_is "device test_headphones"
expect_status "preset jazz"
# The whole setting, the listener's own values too: what they set on another
# device stays there, and the remembered one comes back with its device.
"$sonivex" set bass 0.125 > /dev/null
"$sonivex" bypass on > /dev/null
"$sonivex" remember > /dev/null || fail "remember refused"
default_is test_output
wait_for 5 "the output to follow the default" status_is "device test_output"
expect_status "bass 0.125"
"$sonivex" set bass 0.875 > /dev/null
"$sonivex" bypass off > /dev/null
default_is test_headphones
wait_for 5 "the output to follow the default" status_is "device test_headphones"
expect_status "bass 0.125"
expect_status "bypass on"
# Written a moment after the last change, without waiting for the exit.
wait_for 5 "the device's setting in the settings" \
  grep -qx "device-setting=0.125 .* jazz on o[nf]* test_headphones" "$scratch/config/sonivex/settings"
pw pw-link -l | grep -A1 '^sonivex.output:output_FL' | grep -q 'test_headphones:playback_FL' || fail "the output is not linked to the headphones"

# --- SIGKILL: the node and its links go with the program; the daemon and
# its other devices play on.
kill -KILL "$sonivex_pid"
wait "$sonivex_pid" 2> /dev/null
wait_for 5 "the node to go" test "$(nodes_named_sonivex)" -eq 0
pw pw-cli info 0 > /dev/null || fail "the daemon is gone after the SIGKILL"
start_recorder sonivex-test-monitor "$scratch/after-kill.wav" test_output:monitor_
start_player test_output "$scratch/music.wav"
stop_recording_after 1 60
heard=$("$checks" sounds "$scratch/after-kill.wav")
echo "after the SIGKILL the other device played $heard frames of sound"
((heard > rate)) || fail "the other device did not play after the SIGKILL"
# A new instance starts over the dead one's socket.
start_sonivex
expect_status "device test_headphones"
# A start leaves the values as they were saved (what the listener last set),
# and the device's memory comes back on the next switch to it.
"$sonivex" set bass 0.5 > /dev/null || fail "set bass 0.5 refused"
wait_for 5 "the new value in the settings" grep -qx "bass=0.5" "$scratch/config/sonivex/settings"
kill -TERM "$sonivex_pid"
wait "$sonivex_pid"
start_sonivex
expect_status "device test_headphones"
expect_status "bass 0.5"
default_is test_output
wait_for 5 "the output to follow the default" status_is "device test_output"
expect_status "bass 0.5"
default_is test_headphones
wait_for 5 "the output to follow the default" status_is "device test_headphones"
expect_status "bass 0.125"
"$sonivex" bypass off > /dev/null
stop_sonivex

# --- One's own presets: saved, listed, applied, kept per device, deleted;
# one file each, a damaged one passed over in one line.
start_sonivex
"$sonivex" set bass 0.125 > /dev/null
"$sonivex" preset save late-night > "$scratch/save.out" || fail "preset save refused"
grep -qx "preset late-night saved: bass 0.125 exciter .* stereo .* volume .*" "$scratch/save.out" \
  || fail "preset save answers: $(cat "$scratch/save.out")"
presets=$scratch/config/sonivex/presets
[ -f "$presets/late-night.preset" ] || fail "no file for the saved preset: $(ls -A "$presets")"
printf 'bass=0.1\n' > "$presets/cut.preset"
"$sonivex" preset save ../escape 2> "$scratch/escape.err" && fail "a preset named ../escape was saved"
"$sonivex" preset rock > /dev/null
"$sonivex" preset late-night > /dev/null || fail "preset late-night refused"
expect_status "preset late-night"
expect_status "bass 0.125"
expect_status "modified no"
"$sonivex" preset list > "$scratch/list.out" || fail "preset list refused"
grep -qx "late-night (your own)" "$scratch/list.out" || fail "preset list says: $(cat "$scratch/list.out")"
grep -qx "techno" "$scratch/list.out" || fail "preset list leaves out the built-in ones: $(cat "$scratch/list.out")"
grep -q "cut.preset cannot be read" "$scratch/list.out" || fail "preset list does not name the damaged file"
"$sonivex" remember > /dev/null || fail "remember refused"
wait_for 5 "the device's setting naming the preset" \
  grep -q "^device-setting=0.125 .* late-night o[nf]* o[nf]* test_headphones$" "$scratch/config/sonivex/settings"
"$sonivex" preset delete late-night > /dev/null || fail "preset delete refused"
[ ! -e "$presets/late-night.preset" ] || fail "the deleted preset's file is still there"
"$sonivex" preset late-night 2> /dev/null && fail "a deleted preset was applied"
stop_sonivex
echo "own presets: saved, listed, applied, kept for a device and deleted"

# --- The signals that end a session (systemctl --user stop and a logout send
# SIGTERM, a terminal SIGINT or SIGHUP), sent right after a change: the
# change is kept, the device goes, and the exit status is 0.
for row in TERM:0.25 INT:0.5 HUP:0.75; do
  signal=${row%:*} value=${row#*:}
  start_sonivex
  "$sonivex" set exciter "$value" > /dev/null || fail "set exciter $value refused"
  kill -"$signal" "$sonivex_pid"
  wait_for 10 "sonivex to end on SIG$signal" stopped "$sonivex_pid"
  wait "$sonivex_pid"
  status=$?
  [ "$status" = 0 ] || fail "on SIG$signal sonivex exited with status $status"
  grep -qx "exciter=$value" "$scratch/config/sonivex/settings" \
    || fail "on SIG$signal the settings file lost exciter $value: $(grep exciter "$scratch/config/sonivex/settings")"
  [ "$(nodes_named_sonivex)" -eq 0 ] || fail "the Sonivex node is still there after SIG$signal"
  echo "SIG$signal right after set exciter $value: exit status 0, the value kept"
done
echo "PASS"
