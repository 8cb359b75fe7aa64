#!/bin/bash
# Opens the LV2 panel in jalv.gtk3 on a private Xvfb and a private JACK
# server (dummy driver) and prints the size the panel's window has, for the
# desktop settings and jalv options given:
#
#   scripts/jalv-panel-sizes.sh [BUILD_DIR] [JALV]
#
# BUILD_DIR is a native build (default build/native), JALV the jalv.gtk3 to
# run (default the one on PATH; 1.6.8 and later take --scale-factor). Each
# line: the settings, then the window's width x height. Then the panel's X
# connection is killed and the script says whether jalv is still running.
set -u
build=$(cd "${1:-build/native}" && pwd) || exit 2
jalv=${2:-jalv.gtk3}
uri="http://www.kestrow-systems.example/plugins/sonivex#stereo"
for tool in Xvfb jackd xwininfo xprop xdotool "$jalv"; do
    command -v "$tool" >/dev/null || { echo "$0: $tool not found" >&2; exit 2; }
done
scaleFactor=no
"$jalv" --help-all 2>&1 | grep -q -- --scale-factor && scaleFactor=yes

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x1024x24 -noreset >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
export JACK_DEFAULT_SERVER=sonivex-sizes-$$ JACK_NO_AUDIO_RESERVATION=1
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 >/dev/null 2>&1 &
jack=$!
trap 'kill $jack $xvfb 2>/dev/null; wait 2>/dev/null' EXIT
sleep 2

panel() { xwininfo -root -tree | awk '/"Sonivex": \(\)/ {split($4, g, "+"); print $1, g[1]; exit}'; }

# One run: environment settings, an Xft.dpi (or none), jalv's options.
run() {
    local label=$1 env=$2 dpi=$3; shift 3
    if [ -n "$dpi" ]; then
        xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"
    else
        xprop -root -remove RESOURCE_MANAGER 2>/dev/null
    fi
    env $env LV2_PATH="$build/lv2" "$jalv" "$@" "$uri" >/dev/null 2>&1 &
    local pid=$!
    local seen=""
    for _ in $(seq 50); do seen=$(panel); [ -n "$seen" ] && break; sleep 0.2; done
    printf '%-34s %s\n' "$label" "${seen#* }"
    if [ "${KILL_AFTER:-}" = "$label" ] && [ -n "$seen" ]; then
        xdotool windowkill "${seen%% *}"
        sleep 2
        if kill -0 $pid 2>/dev/null; then echo "  panel's connection killed: jalv still running"
        else echo "  panel's connection killed: jalv ended"; fi
    fi
    kill $pid 2>/dev/null; wait $pid 2>/dev/null
    sleep 0.5
}

run "nothing set" "" ""
run "GDK_SCALE=2" "GDK_SCALE=2" ""
run "GDK_SCALE=3" "GDK_SCALE=3" ""
run "Xft.dpi 192" "" 192
run "Xft.dpi 144" "" 144
if [ $scaleFactor = yes ]; then
    run "--scale-factor=2" "" "" --scale-factor=2
    run "--scale-factor=1.5" "" "" --scale-factor=1.5
    run "--scale-factor=3" "" "" --scale-factor=3
    run "--scale-factor=1, Xft.dpi 192" "" 192 --scale-factor=1
else
    echo "($jalv has no --scale-factor)"
fi
KILL_AFTER="nothing set" run "nothing set" "" ""
