#!/bin/sh
# Times sonivex-render side by side with sox and Calf's plug-ins (those that
# are installed): see tools/compare-speed.py for what is run and how.
#
#   tools/compare-speed.sh [BIN_DIR]     (default build/native/bin; RUNS=11)
exec python3 "$(dirname "$0")/compare-speed.py" "$@"
