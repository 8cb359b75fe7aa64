#!/bin/bash
# The skin rule in the desktop panel, on a private X server (run under
# xvfb-run) and the tests' private PipeWire daemon: a 64 x 32 BMP of the
# user's, smaller than the panel's layout, is refused both ways a skin is
# chosen (the logo button stepping on to it, its row in the menu): the
# picture stays the snapshot tool's for the skin before, and the settings
# file keeps that skin.
#
#   sonivex_panel_skin_test.sh SONIVEX SNAPSHOT
sonivex=$1 snapshot=$2
source "$(dirname "$0")/private_daemon.sh"
source "$(dirname "$0")/panel_window.sh"
require_x xdotool xwininfo import compare
write_daemon_conf
start_daemon

skins=$(cd "$(dirname "$sonivex")/../lv2/sonivex.lv2/skins" && pwd)
bundle_skins=($(cd "$skins" && ls soni*.bmp | sort))
last=$skins/${bundle_skins[-1]}
settings=$scratch/config/sonivex/settings
mkdir -p "$scratch/config/sonivex/skins"
# A well-formed 24-bit BMP, 64 x 32, all red.
python3 - "$scratch/config/sonivex/skins/tiny.bmp" << 'PY'
import struct, sys
w, h = 64, 32
row = b"\x00\x00\xff" * w
pixels = row * h
header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(header + info + pixels)
PY
# The last of the bundle's skins: the logo's next step is the user's tiny one.
printf 'skin=%s\n' "$last" > "$settings"

"$sonivex" > "$scratch/sonivex.log" 2>&1 &
pid=$!
pids+=($pid)
wait_for 20 "the panel's window" has_window
wait_for 10 "the control socket" "$sonivex" status
expect_pixels start --skin "$last" || fail "the panel does not show the last bundle skin"
eval "$(xdotool getwindowgeometry --shell "$(window_id)")"

# The logo button (x 32 to 62, y 0 to 133) steps on to the tiny skin.
xdotool mousemove $((X + 47)) $((Y + 66)) click 1
# The menu's row for the tiny skin: after the bundle's, 18 pixels each.
before=$(top_windows)
xdotool mousemove $((X + 200)) $((Y + 60)) click 3
menu_up() { [ "$(top_windows)" -gt "$before" ]; }
wait_for 5 "the menu" menu_up
xdotool mousemove $((X + 260)) $((Y + 60 + ${#bundle_skins[@]} * 18 + 9)) click 1
menu_gone() { [ "$(top_windows)" -eq "$before" ]; }
wait_for 5 "the menu to go" menu_gone
expect_pixels refused --skin "$last" || fail "a skin smaller than the panel was shown"

"$sonivex" quit > /dev/null
wait "$pid" || fail "sonivex did not exit cleanly"
grep -qx "skin=$last" "$settings" || fail "the settings file lost the skin before: $(grep '^skin' "$settings")"
! grep -q tiny "$settings" || fail "the settings file names the refused skin"
echo "PASS"
