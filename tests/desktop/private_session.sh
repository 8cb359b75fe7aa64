# Sourced after private_daemon.sh by the tests that run sonivex under a real
# session manager, as on a desktop: the daemon with WirePlumber in charge of
# the streams and of the devices, two null sinks it makes as it makes sound
# cards ("test_output", ranked first, and "test_headphones"), a private
# session bus, and pipewire-pulse for the tools mixers use. Expects $sonivex
# and $checks (sonivex-desktop-audio).
#
# Exit 77 (skipped) when WirePlumber, dbus-daemon or pipewire-pulse is not
# installed.
require_programs wireplumber wpctl dbus-daemon python3

# The session manager keeps the "default" metadata itself: a second one made
# by the daemon would leave the tools and Sonivex looking at different ones.
# And it makes the devices (below): the daemon makes none.
write_daemon_conf
python3 - "$scratch/conf/pipewire.conf" << 'PY' || fail "cannot edit the daemon's configuration"
import re, sys
path = sys.argv[1]
text = open(path).read()
start = text.index("context.objects = [")
text = text[:start] + "context.objects = [ ]\n"
open(path, "w").write(text)
PY
grep -q 'metadata.name = default\|null-audio-sink' "$scratch/conf/pipewire.conf" && fail "the daemon still makes objects of its own"
start_daemon

# WirePlumber with its own state and configuration (nothing of this machine's
# session read or written), its policy as shipped, and no device monitors:
# there are no sound cards or cameras here. In their place it makes two null
# sinks, owned by it as the sound cards' nodes are: they go when it goes.
export XDG_STATE_HOME="$scratch/state"
mkdir -p "$XDG_STATE_HOME" "$XDG_CONFIG_HOME/wireplumber/main.lua.d" "$XDG_CONFIG_HOME/wireplumber/scripts"
cat > "$XDG_CONFIG_HOME/wireplumber/scripts/test-devices.lua" << LUA
devices = {}
for _, d in ipairs({
  { name = "test_output", description = "Test output", priority = "1000", driver = "true" },
  { name = "test_headphones", description = "Test headphones", priority = "500", driver = "false" },
}) do
  local node = Node("adapter", {
    ["factory.name"] = "support.null-audio-sink",
    ["node.name"] = d.name,
    ["node.description"] = d.description,
    ["media.class"] = "Audio/Sink",
    ["priority.session"] = d.priority,
    ["priority.driver"] = d.priority,
    ["node.driver"] = d.driver,
    ["audio.rate"] = "$rate",
    ["audio.channels"] = "2",
    ["audio.position"] = "[ FL FR ]",
    ["monitor.channel-volumes"] = "false",
  })
  node:activate(Feature.Proxy.BOUND)
  table.insert(devices, node)
end
LUA
sed '/bluetooth.lua/d' /usr/share/wireplumber/wireplumber.conf > "$XDG_CONFIG_HOME/wireplumber/wireplumber.conf"
cat > "$XDG_CONFIG_HOME/wireplumber/main.lua.d/90-enable-all.lua" << 'LUA'
load_module("metadata")
default_access.enable()
device_defaults.enable()
stream_defaults.enable()
load_script("intended-roles.lua")
load_script("suspend-node.lua")
load_script("test-devices.lua")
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

# A recorder on the real device's monitor, linked by the session manager.
record_device() {
  local name=$1 file=$2 device=${3:-test_output}
  pw-record --target "$device" -P "{ node.name = \"$name\" stream.capture.sink = true }" \
    --rate "$rate" --channels 2 --format f32 "$file" > "$scratch/$name.log" 2>&1 &
  recorder=$!
  pids+=($recorder)
  wait_for 10 "$name linked to $device's monitor" is_linked_to "$device" "$name"
}
close_recording() {
  sleep 2
  kill -INT "$recorder"
  wait_for 10 "the recorder to close its file" stopped "$recorder"
  wait "$recorder" 2> /dev/null
}

# sonivex --headless, its pid in $sonivex_pid.
sonivex_pid=
start_sonivex() {
  "$sonivex" --headless >> "$scratch/sonivex.log" 2>&1 &
  sonivex_pid=$!
  pids+=($sonivex_pid)
  wait_for 20 "the Sonivex node" listed sonivex
}
quit_sonivex() {
  "$sonivex" quit > /dev/null || fail "sonivex quit failed"
  wait_for 10 "sonivex to exit" stopped "$sonivex_pid"
  wait "$sonivex_pid" || fail "sonivex did not exit cleanly"
  wait_for 10 "the Sonivex node to go" gone sonivex
}
# A stream NAME sent to Sonivex by name (or, with "default" after WHEN, to the
# default device), linked by the session manager: it is told the delay
# through Sonivex (the engine's 1024 frames and the 2 ms look-ahead of "Keep
# it clean", on by default), and the real device sounds (WHEN says when, in
# the log). The player stays, its id in $player.
lookahead=$(((rate * 2 + 500) / 1000))
sounds_through_sonivex() {
  local name=$1 when=$2 target=(--target sonivex)
  [ "${3:-}" = default ] && target=()
  pw-play "${target[@]}" -P "{ node.name = \"$name\" }" "$scratch/tone.wav" > "$scratch/$name.log" 2>&1 &
  player=$!
  pids+=($player)
  wait_for 10 "$name linked to Sonivex by the session manager" is_linked_to "$name" sonivex
  wait_for 5 "$name's latency" player_latency_is $((1024 + lookahead))-$((1024 + lookahead)) "$name"
  record_device "$name-device" "$scratch/$name.wav"
  close_recording
  heard=$("$checks" sounds "$scratch/$name.wav") || fail "cannot read the recording of $name"
  echo "$when: $heard frames not silent on the real device through Sonivex; $name's ports report" \
    "$(latency_of "$name" ports) frames to the speaker"
  ((heard > rate / 2)) || fail "$when: the real device heard only $heard frames through Sonivex"
}


# pipewire-pulse, for the tools mixers and players use (pactl, paplay).
start_pulse() {
  require_programs pipewire-pulse pactl paplay
  pipewire-pulse > "$scratch/pulse.log" 2>&1 &
  pids+=($!)
  wait_for 20 "pipewire-pulse" pactl info
}
# Whether NODE is linked to anything.
listed_link() { [ -n "$(linked_to "$1")" ]; }
