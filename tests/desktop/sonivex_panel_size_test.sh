#!/bin/bash
# The desktop window's size and its X connection, on a private X server
# (run under xvfb-run with -noreset, so that the root window's resources
# stay between clients) and the tests' private PipeWire daemon:
#
#  - a screen that asks for 2x (GDK_SCALE=2, or Xft.dpi 192 in the X
#    resources) gets the window at 600 x 312, its pixels the snapshot
#    tool's at --scale 2; 1x from the menu's Size submenu makes it 300 x 156,
#    and a restart keeps that;
#  - the window's X connection killed (xdotool windowkill) ends the window
#    as a close does: the program exits cleanly with the value set just
#    before saved, or, with "Keep running when closed", the output goes on
#    and a second start opens the panel again;
#  - with 200 skins of the user's, the program's menu rows are on every page.
#
#   sonivex_panel_size_test.sh SONIVEX SNAPSHOT
sonivex=$1 snapshot=$2
source "$(dirname "$0")/private_daemon.sh"
source "$(dirname "$0")/panel_window.sh"
require_x xdotool xwininfo xprop import compare
write_daemon_conf
start_daemon

settings=$scratch/config/sonivex/settings
geometry() { xdotool getwindowgeometry "$(window_id)" | sed -n 's/.*Geometry: //p'; }
has_geometry() { [ "$(geometry)" = "$1" ]; }
start_sonivex() {
  env "$@" "$sonivex" > "$scratch/sonivex.log" 2>&1 &
  pid=$!
  pids+=($pid)
  wait_for 20 "the panel's window" has_window
  wait_for 10 "the control socket" "$sonivex" status
}
# At scale N the menu's rows are 18 N pixels high and 180 N wide; below the
# skins come the program's three rows and the five built-in presets, then Size, whose submenu opens to the
# right of the menu (2 pixels of borders between) with 1x, 2x, 3x and
# Follow the screen.
choose_size() {
  local scale=$1 row=$2 before
  eval "$(xdotool getwindowgeometry --shell "$(window_id)")"
  local menu_x=$((X + 100)) menu_y=$((Y + 30)) h=$((18 * scale)) w=$((180 * scale))
  before=$(top_windows)
  xdotool mousemove $menu_x $menu_y click 3
  menu_up() { [ "$(top_windows)" -gt "$before" ]; }
  wait_for 5 "the menu" menu_up
  local size_row=$((skins + 3 + 5))
  xdotool mousemove $((menu_x + w / 2)) $((menu_y + size_row * h + h / 2))
  sizes_up() { [ "$(top_windows)" -gt $((before + 1)) ]; }
  wait_for 5 "the Size submenu" sizes_up
  xdotool mousemove $((menu_x + w + 2 + w / 2)) $((menu_y + size_row * h + row * h + h / 2)) click 1
}
skins=$(ls "$(dirname "$sonivex")/../lv2/sonivex.lv2/skins/" | grep -c '^soni.*\.bmp$')

# Two ways a desktop asks for 2x; each from no settings at all.
for how in GDK_SCALE Xft.dpi; do
  rm -rf "$scratch/config/sonivex"
  if [ "$how" = GDK_SCALE ]; then
    xprop -root -remove RESOURCE_MANAGER 2> /dev/null
    environment=(GDK_SCALE=2)
  else
    xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER $'Xft.antialias:\t1\nXft.dpi:\t192\n' \
      || fail "cannot set the X resources"
    environment=(-u GDK_SCALE)
  fi
  start_sonivex "${environment[@]}"
  [ "$(geometry)" = 600x312 ] || fail "$how 2: the window is $(geometry), not 600x312"
  echo "$how 2: the window is 600x312"
  expect_pixels "$how-2x" --scale 2 || fail "$how 2: the panel is not the snapshot's at 2x"
  choose_size 2 0
  wait_for 5 "the window at 1x" has_geometry 300x156
  expect_pixels "$how-1x" || fail "$how 2, then 1x: the panel is not the snapshot's"
  "$sonivex" quit > /dev/null
  wait "$pid" || fail "sonivex did not exit cleanly"
  grep -qx "size=1" "$settings" || fail "the size chosen was not kept: $(grep size= "$settings")"
  start_sonivex "${environment[@]}"
  [ "$(geometry)" = 300x156 ] || fail "$how 2 after 1x and a restart: the window is $(geometry)"
  echo "$how 2, 1x chosen, restarted: the window is 300x156"
  # Following the screen again is kept too.
  choose_size 1 3
  wait_for 5 "the window at 2x again" has_geometry 600x312
  "$sonivex" quit > /dev/null
  wait "$pid" || fail "sonivex did not exit cleanly"
  grep -qx "size=follow" "$settings" || fail "Follow the screen was not kept: $(grep size= "$settings")"
done
xprop -root -remove RESOURCE_MANAGER 2> /dev/null

# The connection killed while the output plays, with the window closing the
# output (the default): a clean exit, and the value set a moment before is
# in the settings although the delayed save had not come yet.
start_sonivex -u GDK_SCALE
"$sonivex" set volume 0.8 > /dev/null
xdotool windowkill "$(window_id)" || fail "cannot kill the window's connection"
for _ in $(seq 100); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
wait "$pid"
status=$?
[ "$status" = 0 ] || fail "sonivex ended with $status after its X connection was killed"
grep -qx "volume=0.800000012" "$settings" || fail "the volume set before the kill was not saved"
[ "$(nodes_named_sonivex)" -eq 0 ] || fail "the device stayed after the window's end"
echo "connection killed: clean exit, settings saved, the device gone"

# With "Keep running when closed": the output goes on without its panel,
# and a second start opens it again.
sed -i 's/^keep-running=off$/keep-running=on/' "$settings"
start_sonivex -u GDK_SCALE
"$sonivex" status | grep -qx "keep-running on" || fail "keep-running was not read back"
xdotool windowkill "$(window_id)" || fail "cannot kill the window's connection"
closed() { "$sonivex" status | grep -qx "panel closed"; }
wait_for 5 "the panel to close" closed
kill -0 "$pid" 2> /dev/null || fail "the output stopped with its X connection"
[ "$(nodes_named_sonivex)" -eq 1 ] || fail "the device went with the X connection"
"$sonivex" set bass 0.9 > /dev/null || fail "the output does not answer after its panel's end"
timeout 10 "$sonivex" > "$scratch/second.log" 2>&1 || fail "the second start failed: $(cat "$scratch/second.log")"
wait_for 10 "the panel's window" has_window
"$sonivex" status | grep -qx "panel open" || fail "the panel did not open again"
"$sonivex" quit > /dev/null
wait "$pid" || fail "sonivex did not exit cleanly"
grep -qx "bass=0.899999976" "$settings" || fail "the value set without a panel was not saved"

# Many skins of the user's: the menu shows them a page at a time, and the
# program's rows are on every page. On this 1024-pixel screen at 1x a page
# holds 56 rows: 44 skins, the pager rows, the program's eight (three
# switches, five presets) and Size.
mkdir -p "$scratch/config/sonivex/skins"
for i in $(seq -w 200); do ln -s "$(dirname "$sonivex")/../lv2/sonivex.lv2/skins/sonivex1.bmp" \
  "$scratch/config/sonivex/skins/own$i.bmp"; done
start_sonivex -u GDK_SCALE
"$sonivex" status | grep -qx "keep-running on" || fail "keep-running was not kept"
eval "$(xdotool getwindowgeometry --shell "$(window_id)")"
menu_click() {
  local row=$1 rows=$2 before top
  before=$(top_windows)
  xdotool mousemove $((X + 100)) $((Y + 30)) click 3
  menu_up() { [ "$(top_windows)" -gt "$before" ]; }
  wait_for 5 "the menu" menu_up
  top=$((Y + 30)) && ((top > 1024 - rows * 18 - 2)) && top=$((1024 - rows * 18 - 2))
  xdotool mousemove $((X + 190)) $((top + row * 18 + 9)) click 1
}
# Page 1: skins 0 to 43, "More skins" (44), then Keep running when closed.
menu_click 45 54
keeps_running() { "$sonivex" status | grep -qx "keep-running $1"; }
wait_for 5 "Keep running when closed off from page 1" keeps_running off
# Page 2: Previous, skins 44 to 87, "More skins", then the program's rows.
before=$(top_windows)
xdotool mousemove $((X + 100)) $((Y + 30)) click 3
menu_up() { [ "$(top_windows)" -gt "$before" ]; }
wait_for 5 "the menu" menu_up
xdotool mousemove $((X + 190)) $((Y + 30 + 44 * 18 + 9)) click 1
sleep 0.3
xdotool mousemove $((X + 190)) $((Y + 30 + 46 * 18 + 9)) click 1
wait_for 5 "Keep running when closed on from page 2" keeps_running on
"$sonivex" quit > /dev/null
wait "$pid" || fail "sonivex did not exit cleanly"
echo "PASS"
