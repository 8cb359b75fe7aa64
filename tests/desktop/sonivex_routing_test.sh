#!/bin/bash
# Where the session manager sends Sonivex's sound, as a listener meets it:
# with the headphones the default and Sonivex then made the default, a
# player's sound comes out of the headphones (the listener's earlier choice,
# not the device ranked first), and stays there once Sonivex quits; a mixer's
# move of Sonivex's output (pactl move-sink-input) moves the sound; with
# nothing playing the device suspends and Sonivex spends no CPU time; after
# many WirePlumber restarts and default changes the default is still followed.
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
# What pactl sees of Sonivex's output: its sink input's index and the sink it
# plays to. (pipewire-pulse learns of the links a moment after pw-dump does:
# a move to where it still thinks the output is would do nothing.)
sonivex_input() {
  pactl -f json list sinks > "$scratch/sinks.json" && pactl -f json list sink-inputs > "$scratch/inputs.json" &&
    python3 - "$scratch/sinks.json" "$scratch/inputs.json" << 'PY'
import json, sys
sinks = {s["index"]: s["name"] for s in json.load(open(sys.argv[1]))}
for i in json.load(open(sys.argv[2])):
    if i["properties"].get("node.name") == "sonivex.output":
        print(i["index"], sinks.get(i["sink"], "none"))
PY
}
pulse_sees_headphones() { [ "$(sonivex_input | cut -d' ' -f2)" = test_headphones ]; }
wait_for 10 "pactl to see Sonivex's output on the headphones" pulse_sees_headphones
input=$(sonivex_input | cut -d' ' -f1)
[ -n "$input" ] || fail "pactl does not list Sonivex's output among the sink inputs"
# pipewire-pulse 0.3.65 now and then answers a move with success and never
# writes it to the session (the output's target stays as it was, seen in
# pw-metadata): the move is sent again, as a listener would click again, until
# it takes or the deadline passes.
moved() { is_linked_to sonivex.output test_output; }
move_deadline=$((SECONDS + 15)) moves=0
until moved; do
  ((SECONDS < move_deadline)) || fail "Sonivex's output was not moved to test_output ($moves moves sent)"
  pactl move-sink-input "$input" test_output || fail "pactl move-sink-input $input test_output failed"
  moves=$((moves + 1))
  for _ in $(seq 30); do moved && break; sleep 0.1; done
done
echo "Sonivex's output moved by pactl ($moves move(s) sent)"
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

# --- Stress: WirePlumber restarted 20 times, then the default device changed
# 20 times; Sonivex is taken in after each restart and follows each change.
for i in $(seq 20); do
  stop_pid "$wireplumber_pid"
  start_wireplumber
done
wait_for 10 "Sonivex among the sinks after 20 WirePlumber restarts" sonivex_is_a_sink
status_says() { "$sonivex" status | grep -qx "$1"; }
for i in $(seq 20); do
  device=test_output
  ((i % 2)) && device=test_headphones
  set_default "$device"
  wait_for 10 "Sonivex to follow the default to $device (change $i)" status_says "device $device"
done
set_default sonivex
wait_for 10 "Sonivex's output on the last device chosen" is_linked_to sonivex.output test_output
kill -0 "$sonivex_pid" 2> /dev/null || fail "sonivex exited during the stress run"
echo "20 WirePlumber restarts and 20 default changes: Sonivex still follows the default"
quit_sonivex
echo "PASS"
