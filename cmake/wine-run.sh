#!/bin/sh
# Runs a Windows program under Wine in a private prefix, the way the
# Windows build's tests need it: 32-bit, quiet, no Mono or Gecko prompts.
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
WINEARCH=win32
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES

for tool in wine wineboot wineserver; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$0: '$tool' not found; install the Debian packages wine and wine32:i386" >&2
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
    # wineboot returns before its helpers are done; waiting for the server to
    # go idle means the first test does not race the prefix's set-up.
    wineserver -w
    exit 0
    ;;
esac

exec wine "$@"
