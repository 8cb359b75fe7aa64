#!/bin/bash
# sonivex when things are wrong around it: no PipeWire (a clear message,
# exit status 2, nothing written), a session rate the engine cannot run at
# (a clear message, no device left behind), and settings files of several
# kinds of damage (it starts, says so once, and uses the defaults for what
# it cannot read).
#
#   sonivex_failures_test.sh SONIVEX
sonivex=$1
source "$(dirname "$0")/private_daemon.sh"

# --- No PipeWire: nothing listens in the runtime folder.
timeout 20 "$sonivex" --headless > "$scratch/none.out" 2> "$scratch/none.err"
status=$?
[ "$status" = 2 ] || fail "with no PipeWire the exit status is $status, not 2"
grep -q "cannot reach PipeWire" "$scratch/none.err" || fail "with no PipeWire it says: $(cat "$scratch/none.err")"
[ -z "$(ls -A "$scratch/config")" ] || fail "with no PipeWire it wrote $(ls -AR "$scratch/config")"
[ -z "$(ls -A "$scratch/run")" ] || fail "with no PipeWire it wrote $(ls -AR "$scratch/run")"
echo "no PipeWire: exit status 2, \"$(head -n 1 "$scratch/none.err")\""

# --- A rate the engine's filters are not made for.
rate=384000
write_daemon_conf
start_daemon
timeout 20 "$sonivex" --headless > "$scratch/rate.out" 2> "$scratch/rate.err"
status=$?
[ "$status" = 3 ] || fail "at $rate Hz the exit status is $status, not 3: $(cat "$scratch/rate.err")"
grep -q "384000 Hz" "$scratch/rate.err" || fail "at $rate Hz it says: $(cat "$scratch/rate.err")"
[ "$(nodes_named_sonivex)" -eq 0 ] || fail "a Sonivex node is left behind"
echo "at $rate Hz: exit status 3, \"$(grep 384000 "$scratch/rate.err")\""
stop_pid "$daemon_pid"
pids=()

# --- Damaged settings files: each starts the output and keeps what it can.
rate=44100
write_daemon_conf
start_daemon
settings=$scratch/config/sonivex/settings
mkdir -p "$scratch/config/sonivex"
cases=(
  # kind | how the file is made | what status must then say
  "missing|rm -f SETTINGS|bass 0.3"
  "empty|: > SETTINGS|preset classical"
  "binary|head -c 3000 /bin/sh > SETTINGS|bass 0.3"
  "cut short|printf 'preset=jazz\nbass=0.9\nexciter=0.' > SETTINGS|bass 0.9"
  "out of range|printf 'bass=7\nvolume=-1\nstereo=0.8\n' > SETTINGS|stereo 0.8"
  "too large|printf 'bass=0.9\n%.0s' {1..25000} > SETTINGS|bass 0.3"
  "a folder|mkdir SETTINGS|volume 0.5"
)
for row in "${cases[@]}"; do
  IFS='|' read -r kind make expect <<< "$row"
  rm -rf "$settings"
  eval "${make//SETTINGS/\"\$settings\"}"
  "$sonivex" --headless > "$scratch/damaged.out" 2> "$scratch/damaged.err" &
  pid=$!
  pids+=($pid)
  started() { "$sonivex" status > "$scratch/status.txt"; }
  wait_for 20 "sonivex to start with a $kind settings file" started
  grep -qx "$expect" "$scratch/status.txt" || { cat "$scratch/status.txt"; fail "$kind: status does not say \"$expect\""; }
  said=$(grep -c "starting from the defaults\|the first start" "$scratch/damaged.err")
  [ "$said" = 1 ] || fail "$kind: said $said times on stderr: $(cat "$scratch/damaged.err")"
  "$sonivex" quit > /dev/null
  wait "$pid"
  status=$?
  # A folder in the settings file's place cannot be written over: the exit
  # status says so, and the message where.
  if [ -d "$settings" ]; then
    [ "$status" = 1 ] || fail "$kind: the settings could not be saved, yet the exit status is $status"
    grep -q "not saved ($settings)" "$scratch/damaged.err" || fail "$kind: it says: $(cat "$scratch/damaged.err")"
  else
    [ "$status" = 0 ] || fail "$kind: sonivex did not exit cleanly: $(cat "$scratch/damaged.err")"
  fi
  echo "$kind: $(grep settings "$scratch/damaged.err" | sed -e "s|$scratch|...|")"
  # What it writes back reads cleanly (a folder in the way stays in the way).
  if [ -f "$settings" ]; then
    "$sonivex" --headless > /dev/null 2> "$scratch/again.err" &
    pid=$!
    pids+=($pid)
    wait_for 20 "sonivex to start again" started
    "$sonivex" quit > /dev/null
    wait "$pid"
    ! grep -q settings "$scratch/again.err" || fail "$kind: the file written back does not read cleanly: $(cat "$scratch/again.err")"
  fi
done
# --- A skin in the settings file that is not a BMP in the skin folders is
# dropped, said in one line, and not written back.
rm -rf "$settings"
printf 'skin=%s\nbass=0.9\n' "$scratch/config/sonivex/../../../../etc/passwd" > "$settings"
"$sonivex" --headless > /dev/null 2> "$scratch/skin.err" &
pid=$!
pids+=($pid)
wait_for 20 "sonivex to start with a foreign skin" started
"$sonivex" quit > /dev/null
wait "$pid" || fail "sonivex did not exit cleanly with a foreign skin: $(cat "$scratch/skin.err")"
[ "$(grep -c "not a BMP in the skin folders" "$scratch/skin.err")" = 1 ] || fail "with a foreign skin it says: $(cat "$scratch/skin.err")"
grep -qx "skin=" "$settings" || fail "the foreign skin was written back: $(grep skin "$settings")"
echo "a foreign skin: \"$(grep skin "$scratch/skin.err")\""
echo "PASS"
