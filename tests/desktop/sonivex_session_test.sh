#!/bin/bash
# sonivex --headless under a real session manager, as on a desktop: a private
# PipeWire daemon (private_daemon.sh, two null sinks) with WirePlumber in
# charge of the streams. Sonivex made the default device takes a new
# stream and plays it to the real device; when Sonivex quits, WirePlumber
# moves the stream still playing back to the real device, where it goes on
# sounding.
#
# Exit 77 (skipped) when WirePlumber or dbus-daemon is not installed.
#
#   sonivex_session_test.sh SONIVEX DESKTOP-AUDIO
sonivex=$1 checks=$2
for program in wireplumber wpctl dbus-daemon python3; do
  command -v "$program" > /dev/null || { echo "SKIP: $program is not installed"; exit 77; }
done
source "$(dirname "$0")/private_daemon.sh"

# The session manager keeps the "default" metadata itself: a second one made
# by the daemon would leave the tools and Sonivex looking at different ones.
write_daemon_conf
sed -i '/factory = metadata args = { metadata.name = default }/d' "$scratch/conf/pipewire.conf"
grep -q 'metadata.name = default' "$scratch/conf/pipewire.conf" && fail "the daemon still makes its own default metadata"
start_daemon

# WirePlumber with its own state and configuration (nothing of this machine's
# session read or written), its policy as shipped, and no device monitors:
# there are no sound cards or cameras here, only the daemon's null sinks.
export XDG_STATE_HOME="$scratch/state"
mkdir -p "$XDG_STATE_HOME" "$XDG_CONFIG_HOME/wireplumber/main.lua.d"
sed '/bluetooth.lua/d' /usr/share/wireplumber/wireplumber.conf > "$XDG_CONFIG_HOME/wireplumber/wireplumber.conf"
cat > "$XDG_CONFIG_HOME/wireplumber/main.lua.d/90-enable-all.lua" << 'LUA'
load_module("metadata")
default_access.enable()
device_defaults.enable()
stream_defaults.enable()
load_script("intended-roles.lua")
load_script("suspend-node.lua")
LUA
# Its portal permission store asks for a session bus and, without one,
# WirePlumber disconnects from PipeWire at start: a private bus, as a desktop
# session has one.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$scratch/run/bus" > "$scratch/dbus.log" 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/run/bus"
wait_for 10 "the private session bus" test -S "$scratch/run/bus"
wireplumber_pid=
start_wireplumber() {
  wireplumber >> "$scratch/wireplumber.log" 2>&1 &
  wireplumber_pid=$!
  pids+=($wireplumber_pid)
  wait_for 20 "WirePlumber to choose a default device" default_metadata
}
wireplumber_alive() { kill -0 "$wireplumber_pid" 2> /dev/null || fail "WirePlumber exited"; }
default_metadata() { pw pw-metadata -n default 0 2> /dev/null | grep -q "default.audio.sink"; }
start_wireplumber
# Among the sinks wpctl lists (not only among the streams, where the
# program's output stream is too).
sonivex_is_a_sink() {
  pw wpctl status > "$scratch/wpctl.txt" 2>&1 && sed -n '/Sinks:/,/Sink endpoints:/p' "$scratch/wpctl.txt" | grep -q "Sonivex"
}

# Node ids and links, as pw-dump shows them.
graph() {
  pw pw-dump > "$scratch/graph.json" || fail "pw-dump failed"
  python3 - "$scratch/graph.json" "$@" << 'PY'
import json, sys
objects = json.load(open(sys.argv[1]))
what, args = sys.argv[2], sys.argv[3:]
nodes = {o["id"]: o["info"]["props"].get("node.name") for o in objects
         if o["type"].endswith(":Node") and o.get("info")}
if what == "id":
    print(" ".join(str(i) for i, n in nodes.items() if n == args[0]))
elif what == "linked":
    # The nodes FROM links to, by name, one per line.
    for o in objects:
        if o["type"].endswith(":Link") and o.get("info"):
            i = o["info"]
            if nodes.get(i["output-node-id"]) == args[0]:
                print(nodes.get(i["input-node-id"]))
PY
}
node_id() { graph id "$1"; }
linked_to() { graph linked "$1" | sort -u; }
is_linked_to() { [ "$(linked_to "$1")" = "$2" ]; }
listed() { [ -n "$(node_id "$1")" ]; }
gone() { ! listed "$1"; }

sonivex_pid=
"$sonivex" --headless > "$scratch/sonivex.log" 2>&1 &
sonivex_pid=$!
pids+=($sonivex_pid)
wait_for 20 "the Sonivex node" listed sonivex
wait_for 10 "the control socket" "$sonivex" status

# --- (a) The session manager takes the device in, and Sonivex plays to the
# real device (the null sink that clocks the graph, ranked first).
wait_for 10 "Sonivex linked to test_output" is_linked_to sonivex.output test_output
sleep 1
wireplumber_alive
sonivex_is_a_sink || fail "wpctl does not list Sonivex among the sinks: $(cat "$scratch/wpctl.txt")"

# --- (b) Sonivex made the default device: a new stream, no target given,
# goes to it, and its sound comes out of the real device.
sonivex_id=$(node_id sonivex)
pw wpctl set-default "$sonivex_id" || fail "wpctl set-default $sonivex_id failed"
default_is_sonivex() { pw pw-metadata -n default 0 default.audio.sink 2> /dev/null | grep -q '"name":"sonivex"'; }
wait_for 10 "Sonivex as the default device" default_is_sonivex
wait_for 10 "Sonivex still linked to test_output" is_linked_to sonivex.output test_output

# 30 s of a quarter-scale 440 Hz tone, long enough to be still playing when
# Sonivex goes.
python3 - "$scratch/tone.wav" "$rate" << 'PY' || fail "cannot make the tone"
import math, struct, sys, wave
rate = int(sys.argv[2])
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(b"".join(struct.pack("<hh", v, v) for v in
                  (int(8192 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(30 * rate))))
PY
pw-play -P '{ node.name = "sonivex-test-player" }' "$scratch/tone.wav" > "$scratch/player.log" 2>&1 &
player=$!
pids+=($player)
wait_for 10 "the player's stream linked to Sonivex" is_linked_to sonivex-test-player sonivex
# The player is told the delay through us: the engine's 1024 frames and the
# look-ahead of "Keep it clean" (on by default), 2 ms.
lookahead=$(((rate * 2 + 500) / 1000))
wait_for 5 "the player's latency" player_latency_is $((1024 + lookahead))-$((1024 + lookahead))
echo "the player's ports report $(latency_of sonivex-test-player ports) frames to the speaker"

# A recorder on the real device's monitor, linked by the session manager.
record_device() {
  local name=$1 file=$2
  pw-record --target test_output -P "{ node.name = \"$name\" stream.capture.sink = true }" \
    --rate "$rate" --channels 2 --format f32 "$file" > "$scratch/$name.log" 2>&1 &
  recorder=$!
  pids+=($recorder)
  wait_for 10 "$name linked to test_output's monitor" is_linked_to test_output "$name"
}
close_recording() {
  sleep 2
  kill -INT "$recorder"
  wait_for 10 "the recorder to close its file" stopped "$recorder"
  wait "$recorder" 2> /dev/null
}
record_device sonivex-test-before "$scratch/before.wav"
close_recording
heard=$("$checks" sounds "$scratch/before.wav") || fail "cannot read the first recording"
echo "through Sonivex: $heard frames not silent on the real device"
((heard > rate / 2)) || fail "the real device heard only $heard frames through Sonivex"
wireplumber_alive

# --- (c) Sonivex quits: the device goes, and the stream still playing is
# moved back to the real device by the session manager, and sounds there.
"$sonivex" quit > /dev/null || fail "sonivex quit failed"
wait_for 10 "sonivex to exit" stopped "$sonivex_pid"
wait "$sonivex_pid" || fail "sonivex did not exit cleanly"
wait_for 10 "the Sonivex node to go" gone sonivex
kill -0 "$player" 2> /dev/null || fail "the player stopped when Sonivex went: $(cat "$scratch/player.log")"
wait_for 15 "the stream moved back to test_output" is_linked_to sonivex-test-player test_output
echo "after quit: the stream plays to $(linked_to sonivex-test-player)"
record_device sonivex-test-after "$scratch/after.wav"
close_recording
heard=$("$checks" sounds "$scratch/after.wav") || fail "cannot read the second recording"
echo "after quit: $heard frames not silent on the real device"
((heard > rate / 2)) || fail "the real device heard only $heard frames of the moved stream"
kill -0 "$player" 2> /dev/null || fail "the player stopped: $(cat "$scratch/player.log")"
wireplumber_alive

grep -E "^[EW] |CRITICAL|segfault" "$scratch/wireplumber.log" | head -n 20
echo "PASS"
