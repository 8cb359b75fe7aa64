#!/bin/bash
# Where the session manager sends Sonivex's sound, as a listener meets it:
# with the headphones the default and Sonivex then made the default, a
# player's sound comes out of the headphones (the listener's earlier choice,
# not the device ranked first), and stays there once Sonivex quits; a mixer's
# move of Sonivex's output (pactl move-sink-input) moves the sound; with
# nothing playing the device suspends and Sonivex spends no CPU time.
#
#   sonivex_routing_test.sh SONIVEX DESKTOP-AUDIO
sonivex=$1 checks=$2
source "$(dirname "$0")/private_daemon.sh"
source "$(dirname "$0")/private_session.sh"
start_wireplumber
start_pulse

pulse_default_is() { [ "$(pactl get-default-sink 2> /dev/null)" = "$1" ]; }
set_default() {
  pactl set-default-sink "$1" || fail "pactl set-default-sink $1 failed"
  wait_for 10 "$1 as the default device" pulse_default_is "$1"
}
# Records DEVICE's monitor for a moment and says how many frames sounded.
heard_on() {
  local device=$1 name=$2
  record_device "sonivex-test-$name" "$scratch/$name.wav" "$device"
  close_recording
  "$checks" sounds "$scratch/$name.wav" || fail "cannot read the recording of $device"
}
# paplay to the default device, its node named sonivex-test-paplay.
start_paplay() {
  paplay --property=node.name=sonivex-test-paplay "$scratch/tone.wav" > "$scratch/paplay.log" 2>&1 &
  player=$!
  pids+=($player)
  wait_for 10 "paplay's stream" listed sonivex-test-paplay
}

# --- The headphones case.
set_default test_headphones
start_sonivex
wait_for 10 "the control socket" "$sonivex" status
wait_for 10 "Sonivex's output on the headphones" is_linked_to sonivex.output test_headphones
wait_for 10 "Sonivex among the sinks" sonivex_is_a_sink
set_default sonivex
start_paplay
wait_for 10 "paplay's stream linked to Sonivex" is_linked_to sonivex-test-paplay sonivex
is_linked_to sonivex.output test_headphones || fail "Sonivex's output went to $(linked_to sonivex.output)"
"$sonivex" status | grep -qx "device test_headphones" || fail "status says $("$sonivex" status | grep device)"
heard=$(heard_on test_headphones through)
echo "Sonivex the default, the headphones chosen before: $heard frames sounded on the headphones"
((heard > rate / 2)) || fail "the headphones heard only $heard frames through Sonivex"
quit_sonivex
wait_for 10 "paplay's stream back on a device" listed_link sonivex-test-paplay
echo "after sonivex quit: paplay plays to $(linked_to sonivex-test-paplay)"
is_linked_to sonivex-test-paplay test_headphones || fail "after quit paplay plays to $(linked_to sonivex-test-paplay)"
heard=$(heard_on test_headphones after-quit)
echo "after sonivex quit: $heard frames sounded on the headphones"
((heard > rate / 2)) || fail "the headphones heard only $heard frames after Sonivex quit"

# --- A mixer moves Sonivex's output: the sound moves with it.
start_sonivex
wait_for 10 "the control socket" "$sonivex" status
wait_for 10 "paplay's stream back on Sonivex" is_linked_to sonivex-test-paplay sonivex
wait_for 10 "Sonivex's output on the headphones" is_linked_to sonivex.output test_headphones
input=$(pactl -f json list sink-inputs | python3 -c '
import json, sys
print(" ".join(str(i["index"]) for i in json.load(sys.stdin) if i["properties"].get("node.name") == "sonivex.output"))')
[ -n "$input" ] || fail "pactl does not list Sonivex's output among the sink inputs"
pactl move-sink-input "$input" test_output || fail "pactl move-sink-input $input test_output failed"
wait_for 10 "Sonivex's output moved to test_output" is_linked_to sonivex.output test_output
wait_for 5 "status to say the new device" bash -c "'$sonivex' status | grep -qx 'device test_output'"
heard=$(heard_on test_output moved)
echo "Sonivex's output moved by pactl: $heard frames sounded on test_output"
((heard > rate / 2)) || fail "test_output heard only $heard frames after the move"
is_linked_to sonivex.output test_output || fail "Sonivex's output went back to $(linked_to sonivex.output)"

# --- Idle: nothing plays into Sonivex; the device it feeds suspends, and
# Sonivex's CPU time stays as it was.
stop_pid "$player"
node_state() {
  pw pw-dump > "$scratch/state.json"
  python3 - "$scratch/state.json" "$1" << 'PY'
import json, sys
for o in json.load(open(sys.argv[1])):
    if o["type"].endswith(":Node") and o.get("info") and o["info"]["props"].get("node.name") == sys.argv[2]:
        print(o["info"]["state"])
PY
}
suspended() { [ "$(node_state "$1")" = suspended ]; }
idle_from=$SECONDS
wait_for 20 "test_output to suspend with nothing playing" suspended test_output
echo "idle: test_output suspended $((SECONDS - idle_from)) s after the player stopped"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$sonivex_pid/stat"; }
before=$(cpu_ticks)
sleep 10
after=$(cpu_ticks)
suspended test_output || fail "test_output woke up while nothing played (it is $(node_state test_output))"
echo "idle for 10 s: Sonivex used $((after - before)) clock ticks of CPU time"
((after == before)) || fail "Sonivex used $((after - before)) clock ticks idle"
quit_sonivex
echo "PASS"
