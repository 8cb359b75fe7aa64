#!/bin/bash
# The bundle through the LV2 authors' own checkers; each must find nothing,
# not even a warning.
#   lint_test.sh validate BUNDLE LV2_VALIDATE
#     the Turtle against the installed LV2 specifications (sord_validate)
#   lint_test.sh lv2lint BUNDLE [LV2LINT [XVFB_RUN]]
#     the plug-ins and their UI loaded and probed; exits 77 (skipped) when
#     lv2lint is not installed, as it is not packaged for Debian
set -euo pipefail
mode=$1 bundle=$2
uris=(http://www.kestrow-systems.example/plugins/sonivex#stereo
      http://www.kestrow-systems.example/plugins/sonivex#mono)

case $mode in
validate)
  validate=$3
  status=0
  out=$("$validate" "$bundle"/*.ttl 2>&1) || status=$?
  findings=$(grep -v -e '^Skipping ' -e '^Reading ' -e '^Found 0 errors' <<<"$out" || true)
  if [ "$status" -ne 0 ] || [ -n "$findings" ] || ! grep -q '^Found 0 errors' <<<"$out"; then
    echo "lv2_validate (exit $status):"
    echo "$findings"
    exit 1
  fi
  grep '^Found' <<<"$out"
  ;;
lv2lint)
  lint=${3:-} xvfb=${4:-}
  if [ -z "$lint" ] || [ ! -x "$lint" ]; then
    echo "lv2lint is not installed: skipped"
    exit 77
  fi
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/sonivex-lv2lint-XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  # The specifications lilv reads, without an installed copy of this bundle
  # beside the one under test.
  for d in /usr/lib/lv2/*.lv2; do
    [ "$(basename "$d")" = "$(basename "$bundle")" ] || ln -s "$d" "$scratch/"
  done
  run=("$lint" -E warn -I "$bundle/" "${uris[@]}")
  # Its UI checks open the panel: on a private X server when there is one.
  if [ -n "$xvfb" ]; then run=("$xvfb" -a -s "-screen 0 1280x1024x24" "${run[@]}"); fi
  status=0
  out=$(LV2_PATH=$scratch "${run[@]}" 2>&1) || status=$?
  echo "$out"
  if [ "$status" -ne 0 ] || grep -q -e '\[FAIL\]' -e '\[WARN\]' <<<"$out"; then
    echo "lv2lint found faults (exit $status)"
    exit 1
  fi
  ;;
*)
  echo "unknown mode $mode"
  exit 2
  ;;
esac
