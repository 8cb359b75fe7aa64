#!/bin/bash
# The example drop-in with the plug-in missing (an empty LV2_PATH, as when
# the package is removed and the file left behind): the daemon starts all
# the same, without the Sonivex output, and plays through its other device.
# The same drop-in without its "nofail" keeps the daemon from starting, which
# shows that the plug-in is really missing here.
#
#   nofail_dropin_test.sh SONIVEX-SINK.CONF PIPEWIRE-AUDIO DESKTOP-AUDIO
conf=$1 audio=$2 checks=$3
source "$(dirname "$0")/../desktop/private_daemon.sh"
export LV2_PATH_FOR_DAEMON="$scratch/no-plugins"
mkdir -p "$LV2_PATH_FOR_DAEMON"

grep -q 'flags = \[ nofail \]' "$conf" || fail "the drop-in has no nofail flag"
write_daemon_conf

# Without "nofail": the daemon gives up.
sed -e '/flags = \[ nofail \]/d' "$conf" > "$scratch/conf/pipewire.conf.d/sonivex-sink.conf"
PIPEWIRE_CONFIG_DIR="$scratch/conf" LV2_PATH="$LV2_PATH_FOR_DAEMON" timeout 20 pipewire > "$scratch/strict.log" 2>&1
status=$?
[ "$status" != 0 ] && [ "$status" != 124 ] || fail "without nofail the daemon did not stop (status $status)"
echo "without nofail the daemon stops: $(grep -m1 -i 'filter-chain\|lv2\|failed' "$scratch/strict.log")"

# With it: the daemon runs, and plays.
cp "$conf" "$scratch/conf/pipewire.conf.d/sonivex-sink.conf"
start_daemon
pw pw-cli ls Node > "$scratch/nodes.txt"
grep -q 'node.name = "test_output"' "$scratch/nodes.txt" || fail "the daemon has no test_output"
! grep -q 'effect_input.sonivex' "$scratch/nodes.txt" || fail "a Sonivex node appeared without its plug-in"
start_recorder sonivex-test-monitor "$scratch/heard.wav" test_output:monitor_
"$audio" make "$scratch/music.wav" $((4 * 16384)) 4096 4096 || fail "cannot write the test file"
start_player test_output "$scratch/music.wav"
stop_recording_after 0.5
heard=$("$checks" sounds "$scratch/heard.wav")
echo "with nofail the daemon runs without the plug-in and its device played $heard frames of sound"
((heard > rate)) || fail "the device did not play"
echo "PASS"
