#!/bin/sh
# Runs a Windows program under Wine on a private X server, where Wine gives a new console a
# real window; without a display Wine's consoles have no screen buffer to measure.
#
# Usage: win32_with_display.sh <wine runner> <prefix folder> <program.exe> [arguments...]
#
# The prefix must be one that only runs with a display: a Wine session started without one
# keeps its consoles windowless. Exits 77 (skipped) where Xvfb is not installed.
set -eu
skip=77
runner=$1
shift

if ! command -v Xvfb >/dev/null; then
  echo "win32_with_display: no Xvfb (Debian package xvfb); skipping" >&2
  exit $skip
fi

work=$(mktemp -d)
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# With -displayfd the server picks a free number itself and writes it once it is ready.
Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
tries=0
until [ -s "$work/display" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
    echo "win32_with_display: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done

WINE_TEST_DISPLAY=":$(cat "$work/display")" "$runner" "$@"
