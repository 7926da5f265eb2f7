#!/bin/sh
# Runs a Windows program under Wine for CTest, in a Wine prefix of the build's own, so runs
# don't depend on ~/.wine. Needs no X display, and uses none but WINE_TEST_DISPLAY.
#
# Usage: run-under-wine.sh <prefix folder> <program.exe> [arguments...]
#        run-under-wine.sh <prefix folder> --prepare    (only creates the prefix)
#
# Exits 77, the Windows tests' SKIP_RETURN_CODE, where Wine is not installed. WINELOADER,
# if set, names the only Wine loader to use instead of /usr/lib/wine/wine64.
set -eu
skip=77
prefix=$1
shift

find_wine() {
  if [ -n "${WINELOADER:-}" ]; then
    if [ -x "$WINELOADER" ]; then echo "$WINELOADER"; fi
    return 0
  fi
  for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
      echo "$candidate"
      return
    fi
  done
}
wine=$(find_wine)
if [ -z "$wine" ]; then
  echo "run-under-wine: no Wine loader (Debian package wine64); skipping" >&2
  exit $skip
fi

export WINEPREFIX="$prefix" WINEDEBUG=-all
# No display either: injected input then stays inside Wine and never moves a real pointer.
# Only a private X server that a test started for itself is used, named in WINE_TEST_DISPLAY.
unset DISPLAY WAYLAND_DISPLAY
if [ -n "${WINE_TEST_DISPLAY:-}" ]; then export DISPLAY="$WINE_TEST_DISPLAY"; fi
# No Mono or Gecko: nothing here needs them, and asking for them would stall a headless run.
export WINEDLLOVERRIDES="mscoree,mshtml="

# Tests may run in parallel: the first to get the lock creates the prefix, the rest wait.
if [ ! -e "$prefix/.complete" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -e "$prefix/.complete" ]; then
    rm -rf "$prefix"
    # Without the lock: Wine's server, started here, would keep it for as long as it runs.
    if ! "$wine" wineboot --init >"$prefix.log" 2>&1 9>&-; then
      echo "run-under-wine: cannot create the Wine prefix $prefix; see $prefix.log" >&2
      exit 1
    fi
    touch "$prefix/.complete"
  fi
  exec 9>&-
fi

[ "${1:-}" = --prepare ] && exit 0

# All programs of one prefix share one Wine desktop, where input that one test injects
# reaches the hooks of every other: so they run one at a time, whoever starts them. The lock
# stays with flock itself, not with Wine's server, which outlives the program.
exec flock -o "$prefix.run.lock" "$wine" "$@"
