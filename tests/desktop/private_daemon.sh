# Sourced by the desktop and the PipeWire tests: a private PipeWire daemon
# under the test's own runtime folder, with a null sink as the graph's clock
# and nothing of a desktop session on this machine seen or touched. Defines
# the helpers the tests share.
#
# There is no session manager here: the tests do its two jobs themselves,
# giving the stream nodes their ports (PortConfig in dsp mode) and linking
# them.
#
# Exit 77 (skipped) only when the PipeWire programs are not installed.
# SONIVEX_KEEP_SCRATCH=1 keeps the files and logs for a look afterwards.
set -uo pipefail

# Skips the test (exit 77) unless every program named is installed.
require_programs() {
  local program
  for program in "$@"; do
    command -v "$program" > /dev/null || { echo "SKIP: $program is not installed"; exit 77; }
  done
}
require_programs pipewire pw-cli pw-cat pw-link pw-dump pw-metadata timeout

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sonivex-$(basename "$0" .sh)-XXXXXX")
pids=()
daemon_pid=
stop_pid() {
  local pid=$1
  kill -TERM "$pid" 2> /dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
}
stop_all() {
  local pid
  for pid in "${pids[@]}"; do stop_pid "$pid"; done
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

mkdir -m 700 "$scratch/run"
mkdir -p "$scratch/conf/pipewire.conf.d" "$scratch/config"
export XDG_RUNTIME_DIR="$scratch/run" PIPEWIRE_RUNTIME_DIR="$scratch/run"
export XDG_CONFIG_HOME="$scratch/config"
unset PIPEWIRE_REMOTE PIPEWIRE_CONFIG_DIR PIPEWIRE_DEBUG DBUS_SESSION_BUS_ADDRESS
pw() { timeout 10 "$@"; }

rate=${rate:-44100}
# Writes the daemon's configuration: the null sink "test_output" is the
# graph's only driver, the sound card's clock; "test_headphones" is a second
# device to switch the default to. The "default" metadata is where a session
# manager keeps the default device.
write_daemon_conf() {
  cat > "$scratch/conf/pipewire.conf" << CONF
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
context.objects = [
    { factory = metadata args = { metadata.name = default } }
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = test_output
            node.description = "Test output"
            media.class      = Audio/Sink
            priority.session = 1000
            audio.rate       = $rate
            audio.channels   = 2
            audio.position   = [ FL FR ]
            monitor.channel-volumes = false
            adapter.auto-port-config = { mode = dsp monitor = true position = preserve }
        }
    }
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = test_headphones
            node.description = "Test headphones"
            media.class      = Audio/Sink
            priority.session = 500
            node.driver      = false
            audio.rate       = $rate
            audio.channels   = 2
            audio.position   = [ FL FR ]
            monitor.channel-volumes = false
            adapter.auto-port-config = { mode = dsp monitor = true position = preserve }
        }
    }
]
CONF
}

start_daemon() {
  PIPEWIRE_CONFIG_DIR="$scratch/conf" LV2_PATH="${LV2_PATH_FOR_DAEMON:-}" pipewire > "$scratch/daemon.log" 2>&1 &
  daemon_pid=$!
  pids+=($daemon_pid)
  wait_for 20 "the daemon" pw pw-cli info 0
}

# What a session manager does for every stream: expose one port a channel.
# (One port for both channels, "convert" mode, would make a single link of
# the two, but a filter's sink stream cannot start in it: start node error
# -22, and the 0.3.65 daemon crashed right after.)
dsp_ports() {
  local node=$1 direction=$2
  pw pw-cli set-param "$node" PortConfig "{ \"direction\": \"$direction\", \"mode\": \"dsp\",
    \"format\": { \"mediaType\": \"audio\", \"mediaSubtype\": \"raw\", \"format\": \"F32P\",
                  \"rate\": $rate, \"channels\": 2, \"position\": [ \"FL\", \"FR\" ] } }" \
    >> "$scratch/pw-cli.log" 2>&1 || fail "cannot give $node its ports"
}
# Whether a node of that name is in the graph ("pw-cli info NAME" succeeds
# before it is).
node_listed() { pw pw-cli ls Node | grep -q "node.name = \"$1\""; }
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

# A recorder NODE writing FILE, fed from the output ports FROM (a prefix such
# as test_output:monitor_); it stands in for a device and never drives the
# graph. Its id is left in $recorder.
start_recorder() {
  local node=$1 file=$2 from=$3
  pw-cat --record --target 0 -P "{ node.name = \"$node\" node.want-driver = false }" \
    --rate "$rate" --channels 2 --format f32 "$file" > "$scratch/${node#sonivex-test-}.log" 2>&1 &
  recorder=$!
  pids+=($recorder)
  wait_for 10 "the node $node" node_listed "$node"
  dsp_ports "$node" Input
  link "$from" "$node:input_"
}

# Plays FILE into the input ports of TARGET (TARGET:playback_). Its id is
# left in $player.
start_player() {
  local target=$1 file=$2
  pw-cat --playback --target "$target" -P '{ node.name = "sonivex-test-player" node.want-driver = false }' \
    "$file" > "$scratch/player.log" 2>&1 &
  player=$!
  pids+=($player)
  wait_for 10 "the player's node" node_listed sonivex-test-player
  dsp_ports sonivex-test-player Output
  link sonivex-test-player:output_ "$target:playback_"
}

# The latency toward the speaker (direction Input, in frames) that pw-dump
# shows for a node, or with a second argument for that node's output ports:
# the graph's sum, what a player reads.
latency_of() {
  pw pw-dump > "$scratch/dump.json"
  python3 - "$scratch/dump.json" "$1" "${2:-}" << 'PY'
import json, sys
objects = json.load(open(sys.argv[1]))
node = [o["id"] for o in objects if o["type"].endswith(":Node") and o["info"]["props"].get("node.name") == sys.argv[2]]
if sys.argv[3]:
    params = [p for o in objects if o["type"].endswith(":Port") and o["info"]["props"].get("node.id") in node
              and o["info"]["direction"] == "output" for p in o["info"]["params"].get("Latency", [])]
else:
    params = [p for o in objects if o["id"] in node for p in o["info"]["params"].get("Latency", [])]
print(" ".join(sorted({"%d-%d" % (p["minRate"], p["maxRate"]) for p in params if p["direction"] == "Input"})))
PY
}
# Whether the player's (or NODE's) output ports report FRAMES (min-max).
player_latency_is() { [ "$(latency_of "${2:-sonivex-test-player}" ports)" = "$1" ]; }

stopped() { ! kill -0 "$1" 2> /dev/null; }
nodes_named_sonivex() { pw pw-cli ls Node | grep -c 'node.name = "sonivex"'; }
# Once the player has sent the whole file (given DEADLINE seconds, 30 unless
# said), the recorder goes on for SECONDS more (what the graph still holds,
# the plug-in's latency), then closes its file.
stop_recording_after() {
  local seconds=$1 deadline=${2:-30}
  wait_for "$deadline" "the player to finish the file" stopped "$player"
  wait "$player" || fail "the player failed"
  sleep "$seconds"
  kill -INT "$recorder"
  wait_for 10 "the recorder to close its file" stopped "$recorder"
  wait "$recorder" 2> /dev/null
}
