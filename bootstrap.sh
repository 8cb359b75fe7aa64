#!/bin/sh
# Installs whatever Debian packages are missing, then runs the make target
# given (demo, test, build, ...). Safe to run again: it installs only what
# is not there yet.
set -eu
cd "$(dirname "$0")"

missing=""
for pkg in $(grep -v '^#' scripts/packages.txt); do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $pkg"
    fi
done

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    # Wine's 32-bit half comes from the i386 architecture.
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $sudo dpkg --add-architecture i386
    fi
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $missing
fi

[ $# -gt 0 ] || set -- demo
exec make "$@"
