#!/bin/bash
# sonivex --headless under a real session manager, as on a desktop: a private
# PipeWire daemon (private_daemon.sh) with WirePlumber in charge of the
# streams and of the devices, two null sinks it makes as it makes sound
# cards. Sonivex started before WirePlumber is taken in once it comes;
# Sonivex made the default device takes a new stream and plays it to the
# real device; when Sonivex quits, WirePlumber moves the stream still
# playing back to the real device, where it goes on sounding.
#
# Exit 77 (skipped) when WirePlumber or dbus-daemon is not installed.
#
#   sonivex_session_test.sh SONIVEX DESKTOP-AUDIO
sonivex=$1 checks=$2
source "$(dirname "$0")/private_daemon.sh"

source "$(dirname "$0")/private_session.sh"

# --- (0) Sonivex started before the session manager (a login where its unit
# wins the race): no devices yet, and nobody to give its streams their ports.
# Once the session manager is there it takes the device in all the same,
# Sonivex plays to the device it makes, and a stream sent to Sonivex sounds.
start_sonivex
start_wireplumber
wait_for 10 "the session manager to list Sonivex among the sinks" sonivex_is_a_sink
wait_for 10 "Sonivex linked to test_output" is_linked_to sonivex.output test_output
sounds_through_sonivex sonivex-test-early "Sonivex started first"
stop_pid "$player"
quit_sonivex

start_sonivex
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

sounds_through_sonivex sonivex-test-player "Sonivex as the default device" default
wireplumber_alive

# --- (c) Sonivex quits: the device goes, and the stream still playing is
# moved back to the real device by the session manager, and sounds there.
quit_sonivex
kill -0 "$player" 2> /dev/null || fail "the player stopped when Sonivex went: $(cat "$scratch/sonivex-test-player.log")"
wait_for 15 "the stream moved back to test_output" is_linked_to sonivex-test-player test_output
echo "after quit: the stream plays to $(linked_to sonivex-test-player)"
record_device sonivex-test-after "$scratch/after.wav"
close_recording
heard=$("$checks" sounds "$scratch/after.wav") || fail "cannot read the second recording"
echo "after quit: $heard frames not silent on the real device"
((heard > rate / 2)) || fail "the real device heard only $heard frames of the moved stream"
kill -0 "$player" 2> /dev/null || fail "the player stopped: $(cat "$scratch/sonivex-test-player.log")"
wireplumber_alive

# --- (d) WirePlumber restarted while Sonivex runs (an upgrade, a crash): its
# devices go with it and come back, and the new one takes Sonivex in again.
stop_pid "$player"
start_sonivex
wait_for 10 "Sonivex linked to test_output" is_linked_to sonivex.output test_output
stop_pid "$wireplumber_pid"
start_wireplumber
wait_for 10 "Sonivex linked to the new test_output" is_linked_to sonivex.output test_output
sounds_through_sonivex sonivex-test-later "after WirePlumber's restart"
"$sonivex" status > /dev/null || fail "sonivex stopped answering"
wireplumber_alive

# --- (e) PipeWire killed and started again (a crash, an upgrade): Sonivex
# waits for it, says so, and is a device again that sounds, its settings kept.
"$sonivex" set exciter 0.25 > /dev/null || fail "set exciter refused"
stop_pid "$player"
kill -KILL "$daemon_pid"
wait "$daemon_pid" 2> /dev/null
wait_for 10 "WirePlumber to leave with PipeWire" stopped "$wireplumber_pid"
wait_for 10 "Sonivex to notice" grep -q "PipeWire went away" "$scratch/sonivex.log"
kill -0 "$sonivex_pid" 2> /dev/null || fail "sonivex exited when PipeWire went away"
restarted_at=$(date +%s%N)
start_daemon
start_wireplumber
wait_for 5 "Sonivex among the sinks again" sonivex_is_a_sink
echo "PipeWire restarted: Sonivex a device again $(( ($(date +%s%N) - restarted_at) / 1000000 )) ms after the daemon was started"
grep -q "PipeWire is back" "$scratch/sonivex.log" || fail "sonivex did not say that PipeWire is back"
"$sonivex" status | grep -qx "exciter 0.25" || fail "the settings changed over the restart: $("$sonivex" status)"
sounds_through_sonivex sonivex-test-rejoined "after PipeWire's restart"
echo "PipeWire restarted: sound again $(( ($(date +%s%N) - restarted_at) / 1000000 )) ms after the daemon was started" \
  "(the recording included)"
wireplumber_alive

grep -E "^[EW] |CRITICAL|segfault" "$scratch/wireplumber.log" | head -n 20
echo "PASS"
