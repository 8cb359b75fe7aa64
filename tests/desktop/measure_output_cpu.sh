#!/bin/bash
# How much of one core the running output takes: sonivex --headless in the
# tests' private daemon at 48 kHz with the default quantum, music played
# through it to the null sink, the program's CPU time (all its threads,
# from /proc) over a stretch of wall-clock time. Prints one share per round
# and the median with the spread.
#
#   measure_output_cpu.sh SONIVEX PIPEWIRE-AUDIO [ROUNDS [SECONDS]]
sonivex=$1 audio=$2 rounds=${3:-5} seconds=${4:-20}
rate=48000
source "$(dirname "$0")/private_daemon.sh"
write_daemon_conf
start_daemon
"$audio" make "$scratch/music.wav" $(((seconds + 10) * 44100)) 4096 4096 || fail "cannot write the file"
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
shares=()
for round in $(seq "$rounds"); do
  "$sonivex" --headless > "$scratch/sonivex.log" 2>&1 &
  pid=$!
  pids+=($pid)
  wait_for 10 "sonivex" "$sonivex" status
  start_player sonivex "$scratch/music.wav"
  sleep 2
  quantum=$(pw pw-metadata -n settings 0 clock.quantum 2> /dev/null | sed -n "s/.*value:'\([0-9]*\)'.*/\1/p")
  before=$(cpu_ticks "$pid") t0=$(date +%s.%N)
  sleep "$seconds"
  after=$(cpu_ticks "$pid") t1=$(date +%s.%N)
  share=$(python3 -c "print('%.4f' % (($after - $before) / $ticks / ($t1 - $t0)))")
  shares+=("$share")
  echo "round $round: $share of one core (quantum ${quantum:-default})"
  kill -TERM "$player" 2> /dev/null; wait "$player" 2> /dev/null
  "$sonivex" quit > /dev/null; wait "$pid"
done
python3 -c "
import statistics, sys
v = sorted(float(x) for x in sys.argv[1:])
print('median %.4f of one core (%.2f %%), min %.4f, max %.4f, %d rounds of %s s, nproc %s' %
      (statistics.median(v), 100 * statistics.median(v), v[0], v[-1], len(v), '$seconds', '$(nproc)'))" "${shares[@]}"
