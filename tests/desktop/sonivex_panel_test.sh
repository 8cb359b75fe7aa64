#!/bin/bash
# The panel of sonivex on a private X server (run under xvfb-run) and the
# tests' private PipeWire daemon: the window is the panel's 300 x 156, its
# pixels after bring-up are the snapshot tool's for the same settings, a
# drag of a slider with the real pointer changes what `sonivex status` says,
# commands move the controls, the window's position, the menu's "Keep
# running when closed" and "Remember for this device" are kept, closing the window closes the output or,
# with that item ticked, only the window, and a second start brings the
# running instance's panel up (opening it when the output runs headless)
# instead of making a second device.
#
#   sonivex_panel_test.sh SONIVEX SNAPSHOT X11-CLOSE
sonivex=$1 snapshot=$2 close_window=$3
source "$(dirname "$0")/private_daemon.sh"
source "$(dirname "$0")/panel_window.sh"
require_x xdotool xwininfo import compare
write_daemon_conf
start_daemon

expect_status() { "$sonivex" status | grep -qx "$1" || { "$sonivex" status; fail "status does not say \"$1\""; }; }
# A right click at a panel point, then a click on menu row ROW (0 first).
menu_row() {
  local row=$1 before
  before=$(top_windows)
  xdotool mousemove $((X + 200)) $((Y + 60)) click 3
  menu_up() { [ "$(top_windows)" -gt "$before" ]; }
  wait_for 5 "the menu" menu_up
  xdotool mousemove $((X + 260)) $((Y + 60 + row * 18 + 9)) click 1
}
# The panel takes its X events in order: once a menu opened after them is
# up (and dismissed by a click away from the program's windows), all before
# it have been taken.
x_sync() {
  local before
  before=$(top_windows)
  xdotool mousemove $((X + 200)) $((Y + 60)) click 3
  menu_up() { [ "$(top_windows)" -gt "$before" ]; }
  wait_for 5 "the menu" menu_up
  xdotool mousemove 1000 750 click 1
  menu_gone() { [ "$(top_windows)" -eq "$before" ]; }
  wait_for 5 "the menu to go" menu_gone
}

"$sonivex" > "$scratch/sonivex.log" 2>&1 &
pid=$!
pids+=($pid)
wait_for 20 "the panel's window" has_window
wait_for 10 "the control socket" "$sonivex" status
expect_status "panel open"
id=$(window_id)
geometry=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p')
[ "$geometry" = 300x156 ] || fail "the window is $geometry, not 300x156"
echo "window $id: $geometry"
expect_pixels bring-up || fail "the panel after bring-up is not the snapshot's"

# The real pointer on the bass slider's thumb (track x 141 to 153, y 22 to
# 102), dragged up.
eval "$(xdotool getwindowgeometry --shell "$id")"
xdotool mousemove $((X + 147)) $((Y + 70)) mousedown 1 mousemove $((X + 147)) $((Y + 55)) \
  mousemove $((X + 147)) $((Y + 40)) mouseup 1
x_sync
bass_moved() { ! "$sonivex" status | grep -qx "bass 0.3"; }
wait_for 5 "the drag to reach status" bass_moved
"$sonivex" status | grep '^bass\|^modified'
expect_status "modified yes"

# Commands move the controls: the panel is then the snapshot of the preset.
"$sonivex" preset jazz > /dev/null
expect_pixels preset-jazz --preset jazz || fail "the panel does not show the jazz preset"
"$sonivex" set volume 0.8 > /dev/null
"$sonivex" bypass on > /dev/null
expect_pixels changed --preset jazz --volume 0.8 --bypass || fail "the panel does not show the commands' values"

# The menu's rows after the skins: Keep running when closed, Keep it clean,
# Remember for this device, then the presets, the five built-in ones and
# then the listener's own, 18 pixels each. One saved with a command is in
# the menu at its next opening; choosing it there applies it.
skins=$(ls "$(dirname "$sonivex")/../lv2/sonivex.lv2/skins/" | grep -c '^soni.*\.bmp$')
status_is() { "$sonivex" status | grep -qx "$1"; }
"$sonivex" set bass 0.55 > /dev/null
"$sonivex" preset save mine > /dev/null || fail "preset save mine refused"
"$sonivex" preset rock > /dev/null
expect_status "preset rock"
menu_row $((skins + 3 + 5))
wait_for 5 "the preset chosen in the menu to reach status" status_is "preset mine"
expect_status "bass 0.55"
expect_status "modified no"
menu_row $((skins + 3 + 2))
wait_for 5 "the built-in preset chosen in the menu to reach status" status_is "preset jazz"
expect_pixels menu-jazz --preset jazz --bypass || fail "the panel does not show the preset chosen in its menu"
# Back to the values the rest takes up.
"$sonivex" set volume 0.8 > /dev/null

# Closing the window (as a window manager does) closes the output: its
# device goes, and the window's place is kept.
xdotool windowmove --sync "$id" 120 80
"$close_window" "$id" || fail "cannot close the window"
for _ in $(seq 100); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
wait "$pid" || fail "sonivex did not exit cleanly after its window was closed"
[ "$(nodes_named_sonivex)" -eq 0 ] || fail "the device stayed after the window was closed"
grep -qx "window-x=120" "$scratch/config/sonivex/settings" || fail "the window's position was not kept"
"$sonivex" > "$scratch/sonivex.log" 2>&1 &
pid=$!
pids+=($pid)
wait_for 20 "the panel's window" has_window
wait_for 10 "the control socket" "$sonivex" status
id=$(window_id)
position=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Position: \([0-9]*,[0-9]*\).*/\1/p')
[ "$position" = 120,80 ] || fail "the window came back at $position, not 120,80"
eval "$(xdotool getwindowgeometry --shell "$id")"

# The menu's Keep running when closed.
menu_row "$skins"
keeps_running() { "$sonivex" status | grep -qx "keep-running on"; }
wait_for 5 "Keep running when closed" keeps_running
# "Remember for this device" keeps the setting for the device played to (the
# null sink the output found by itself).
expect_status "device test_output"
menu_row $((skins + 2))
wait_for 5 "the device's setting in the settings" grep -qx "device-setting=.* jazz o[nf]* o[nf]* test_output" "$scratch/config/sonivex/settings"
# Now closing the window leaves the output running.
"$close_window" "$id" || fail "cannot close the window"
closed() { "$sonivex" status | grep -qx "panel closed"; }
wait_for 5 "the window to close" closed
kill -0 "$pid" 2> /dev/null || fail "the output stopped with its window"
[ "$(nodes_named_sonivex)" -eq 1 ] || fail "the device went with the window"

# A second start finds the first: the panel comes up again, no second device.
timeout 10 "$sonivex" > "$scratch/second.log" 2>&1 || fail "the second start failed: $(cat "$scratch/second.log")"
grep -q "already runs" "$scratch/second.log" || fail "the second start says: $(cat "$scratch/second.log")"
wait_for 10 "the panel's window" has_window
expect_status "panel open"
[ "$(nodes_named_sonivex)" -eq 1 ] || fail "a second Sonivex node appeared"
"$sonivex" quit > /dev/null
wait "$pid" || fail "sonivex did not exit cleanly"
grep -qx "keep-running=on" "$scratch/config/sonivex/settings" || fail "Keep running when closed was not kept"

# Headless, then a second start: the panel opens on the values as they were
# saved (a start is no device switch: the device's memory stays put).
"$sonivex" --headless > "$scratch/headless.log" 2>&1 &
pid=$!
pids+=($pid)
wait_for 10 "the headless output" "$sonivex" status
expect_status "panel closed"
! has_window || fail "the headless output opened a window"
timeout 10 "$sonivex" > "$scratch/second.log" 2>&1 || fail "the second start failed"
wait_for 10 "the panel's window" has_window
expect_status "panel open"
[ "$(nodes_named_sonivex)" -eq 1 ] || fail "a second Sonivex node appeared"
expect_status "volume 0.8"
expect_pixels reopened --preset jazz --volume 0.8 --bypass || fail "the reopened panel does not show the kept values"
"$sonivex" quit > /dev/null
wait "$pid" || fail "sonivex did not exit cleanly"
echo "PASS"
