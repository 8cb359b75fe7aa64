#!/bin/sh
# Runs a Windows program under Wine in a private prefix, the way the
# Windows build's tests need it: 32-bit (SONIVEX_WINEARCH=win64 for the
# 64-bit build's), quiet, no Mono or Gecko prompts.
#
#   wine-run.sh PREFIX PROGRAM [ARGUMENT...]   run PROGRAM, exit with its code
#   wine-run.sh PREFIX --boot                  create or update PREFIX and wait
#                                              until Wine has settled
#   wine-run.sh PREFIX --shutdown              end PREFIX's Wine processes
#
# Wine needs an X display for windows and message boxes; run the tests under
# one, for instance `xvfb-run -a ctest ...`. Without DISPLAY this refuses to
# start rather than letting every test fail in some less obvious way.
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 PREFIX PROGRAM [ARGUMENT...] | PREFIX --boot | PREFIX --shutdown" >&2
    exit 2
fi
WINEPREFIX=$1
shift
WINEARCH=${SONIVEX_WINEARCH:-win32}
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES

for tool in wine wineboot wineserver; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$0: '$tool' not found; install the Debian packages wine, wine32:i386 and wine64" >&2
        exit 1
    fi
done

case "$1" in
--shutdown)
    wineserver -k 2>/dev/null || true
    exit 0
    ;;
esac

if [ -z "${DISPLAY:-}" ]; then
    echo "$0: no X display (DISPLAY is not set); run the tests under one, e.g. 'xvfb-run -a ctest ...'" >&2
    exit 1
fi

case "$1" in
--boot)
    # A server left over from an earlier run may still talk to a display that
    # is gone; start from a clean one.
    wineserver -k 2>/dev/null || true
    mkdir -p "$WINEPREFIX"
    wineboot -i
    # All windows inside one Wine desktop window: Wine itself then manages
    # them as Windows does, nothing appears on a developer's own screen, and
    # no X window manager is needed (without one, Wine waits two seconds for
    # every visible window it destroys).
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null
    # wineboot returns before its helpers are done; waiting for the server to
    # go idle means the first test does not race the prefix's set-up.
    wineserver -w
    # One server for the whole run, so that Wine's services start once, not
    # for every test; --shutdown ends it.
    wineserver -p </dev/null >/dev/null 2>&1
    exit 0
    ;;
esac

# Wine starts helper processes (the desktop, services) that live on for a
# while after the program and inherit its output. Were that output the pipe
# of whoever started us (CTest, execute_process), they would wait for those
# helpers to end. So the program writes to a file, which follows it to our
# output as it grows, and we are done when the program is.
log=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$log"' EXIT
wine "$@" </dev/null >"$log" 2>&1 &
program=$!
tail -n +1 -s 0.1 --pid=$program -f "$log" &
follower=$!
status=0
wait $program || status=$?
wait $follower || true
exit $status
