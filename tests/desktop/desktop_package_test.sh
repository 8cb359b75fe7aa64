#!/bin/bash
# The desktop program in the Debian package: built into a scratch folder,
# unpacked into a scratch root (nothing installed on this machine); the
# program, its manual page, the user unit and the desktop entry are there
# and say what they should.
set -euo pipefail
build=$1 cpack=$2

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sonivex-desktop-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/sonivex_*.deb)
dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root
for f in usr/bin/sonivex usr/share/man/man1/sonivex.1.gz usr/lib/systemd/user/sonivex.service \
         usr/share/applications/sonivex.desktop; do
  [ -f "$root/$f" ] || { echo "FAIL: missing /$f in the package"; exit 1; }
done
[ -x "$root/usr/bin/sonivex" ] || { echo "FAIL: /usr/bin/sonivex is not executable"; exit 1; }
grep -q 'libpipewire-0.3' <<<"$(dpkg-deb -f "$deb" Depends)" || { echo "FAIL: no dependency on libpipewire"; exit 1; }

"$root/usr/bin/sonivex" --help > "$scratch/help.txt"
for word in --headless "set bass" "preset" "bypass on|off" status remember systemctl; do
  grep -q -- "$word" "$scratch/help.txt" || { echo "FAIL: --help does not mention $word"; exit 1; }
done
gzip -dc "$root/usr/share/man/man1/sonivex.1.gz" > "$scratch/sonivex.1"
grep -q '^.TH SONIVEX 1' "$scratch/sonivex.1" || { echo "FAIL: not the sonivex manual page"; exit 1; }
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$scratch/sonivex.1" 2>&1 > /dev/null || true)
[ -z "$warnings" ] || { echo "FAIL: the manual page has warnings: $warnings"; exit 1; }

unit=$root/usr/lib/systemd/user/sonivex.service
grep -qx 'ExecStart=/usr/bin/sonivex --headless' "$unit" || { echo "FAIL: the unit does not start the headless output"; exit 1; }
grep -qx 'WantedBy=default.target' "$unit" || { echo "FAIL: the unit cannot be enabled"; exit 1; }
entry=$root/usr/share/applications/sonivex.desktop
grep -qx 'Categories=AudioVideo;Audio;' "$entry" || { echo "FAIL: the desktop entry's categories"; exit 1; }
grep -qx 'Exec=sonivex' "$entry" || { echo "FAIL: the desktop entry does not start sonivex"; exit 1; }
if command -v desktop-file-validate > /dev/null; then desktop-file-validate "$entry"; fi
echo "package ok: $(basename "$deb") holds the desktop program, its manual, unit and entry"
