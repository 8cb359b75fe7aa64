# Sourced by the desktop panel tests, after private_daemon.sh (for $scratch):
# the program's window found by its title, and its pixels against the
# snapshot tool's for the same settings ($snapshot).

# Skips the test (exit 77) without the X tools named or an X server.
require_x() {
  require_programs "$@"
  [ -n "${DISPLAY:-}" ] || { echo "SKIP: no X server (run under xvfb-run)"; exit 77; }
}
window_id() { xdotool search --name '^Sonivex$' 2> /dev/null | head -n 1; }
has_window() { [ -n "$(window_id)" ]; }
same_pixels() {
  local name=$1
  shift
  import -window "$(window_id)" "$scratch/$name-window.png" || return 1
  "$snapshot" -o "$scratch/$name-snapshot.png" "$@" > /dev/null || fail "the snapshot tool failed"
  local differ
  differ=$(compare -metric AE "$scratch/$name-window.png" "$scratch/$name-snapshot.png" null: 2>&1)
  echo "$name: $differ pixels differ from the snapshot"
  [ "$differ" = 0 ]
}
# The panel redraws on its 10 ms timer: a few tries for a busy machine.
expect_pixels() {
  local i
  for i in $(seq 20); do same_pixels "$@" && return 0; sleep 0.25; done
  return 1
}
# Top-level windows on the screen: a menu opening adds one.
top_windows() { xwininfo -root -children | grep -c '^ *0x'; }
