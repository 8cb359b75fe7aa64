#!/bin/bash
# How much of one core the idle panel takes: sonivex with its window open
# on the X server this runs under (xvfb-run), nothing playing and nothing
# touched, the program's CPU time and the X server's (all threads, from
# /proc) over a stretch of wall-clock time; and, in each round, the same
# program headless for what the output alone takes. Prints the shares per
# round and the medians with their spread.
#
#   xvfb-run -a measure_panel_cpu.sh SONIVEX [ROUNDS [SECONDS]]
sonivex=$1 rounds=${2:-5} seconds=${3:-20}
source "$(dirname "$0")/private_daemon.sh"
source "$(dirname "$0")/panel_window.sh"
require_x xdotool
write_daemon_conf
start_daemon
# The X server this script was given: the one listening on $DISPLAY's socket.
display_number=${DISPLAY#:}
display_number=${display_number%%.*}
server=$(pgrep -x -f "Xvfb :$display_number .*" | head -n 1)
ticks=$(getconf CLK_TCK)
cpu_ticks() { [ -n "$1" ] && awk '{ print $14 + $15 }' "/proc/$1/stat" || echo 0; }
program=() xserver=() headless=()
measure() {
  "$sonivex" "$@" > "$scratch/sonivex.log" 2>&1 &
  pid=$!
  pids+=($pid)
  wait_for 10 "the control socket" "$sonivex" status
  [ $# -gt 0 ] || wait_for 20 "the panel's window" has_window
  sleep 2
  before=$(cpu_ticks "$pid") xbefore=$(cpu_ticks "$server") t0=$(date +%s.%N)
  sleep "$seconds"
  after=$(cpu_ticks "$pid") xafter=$(cpu_ticks "$server") t1=$(date +%s.%N)
  share=$(python3 -c "print('%.5f' % (($after - $before) / $ticks / ($t1 - $t0)))")
  xshare=$(python3 -c "print('%.5f' % (($xafter - $xbefore) / $ticks / ($t1 - $t0)))")
  "$sonivex" quit > /dev/null; wait "$pid"
}
for round in $(seq "$rounds"); do
  measure
  program+=("$share") xserver+=("$xshare")
  measure --headless
  headless+=("$share")
  echo "round $round: sonivex with its panel ${program[-1]}, X server ${xserver[-1]}, headless $share of one core"
done
summary() {
  python3 -c "
import statistics, sys
v = sorted(float(x) for x in sys.argv[2:])
print('%s: median %.3f %% of one core, min %.3f %%, max %.3f %%, %d rounds of %s s, nproc %s' %
      (sys.argv[1], 100 * statistics.median(v), 100 * v[0], 100 * v[-1], len(v), '$seconds', '$(nproc)'))" "$@"
}
summary "sonivex with its panel" "${program[@]}"
summary "sonivex headless" "${headless[@]}"
differences=()
for i in "${!program[@]}"; do
  differences+=("$(python3 -c "print('%.5f' % (${program[$i]} - ${headless[$i]}))")")
done
summary "the panel (each round's difference)" "${differences[@]}"
[ -n "$server" ] && summary "X server" "${xserver[@]}"
exit 0
