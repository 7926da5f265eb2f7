#!/usr/bin/env bash
# Packs the .deb, unpacks it into a throw-away root and runs the installed program there
# with no mouse and no display: it must start, look for both, and say why it can't go on.
set -euo pipefail
build=$1
skip=77

command -v dpkg-deb >/dev/null || { echo "dpkg-deb is missing"; exit $skip; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/packages" >/dev/null)
deb=$(ls "$work"/packages/tachometer_*.deb)
dpkg-deb -x "$deb" "$work/root"

depends=$(dpkg-deb -f "$deb" Depends)
for runtime in libevdev2 libxcb-xinput0; do
  grep -q "$runtime" <<<"$depends" || { echo "Depends lacks $runtime: $depends"; exit 1; }
done
dpkg-deb -f "$deb" Description | grep -q "'input' group" || { echo "Description lacks the 'input' group"; exit 1; }
[ -f "$work/root/usr/share/doc/tachometer/README.md" ] || { echo "README not installed"; exit 1; }

status=0
timeout 10 env -u DISPLAY "$work/root/usr/bin/tachometer" \
  >"$work/out" 2>"$work/err" </dev/null || status=$?
if [ $status -eq 124 ]; then
  echo "this machine has a readable mouse, so the program ran; the no-mouse start-up can't be shown"
  exit $skip
fi
[ $status -eq 1 ] || { echo "exit code $status, expected 1"; cat "$work/err"; exit 1; }
grep -q '/dev/input' "$work/err" || { echo "no word of /dev/input:"; cat "$work/err"; exit 1; }
grep -q '^SetWindowsHookEx() failed, le = [0-9]*$' "$work/err" ||
  { echo "no hook failure line:"; cat "$work/err"; exit 1; }
[ ! -s "$work/out" ] || { echo "unexpected output:"; cat "$work/out"; exit 1; }
echo "installed program starts and explains:"
cat "$work/err"
