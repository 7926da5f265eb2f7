#!/usr/bin/env bash
# script/run on sources that do not compile: the compiler's error must reach the terminal,
# and the script must fail without starting anything. Runs on a copy of the sources with a
# typo planted in it; what script/bootstrap installs is not under test here.
#
# Usage: script_run_test.sh <source folder>
set -euo pipefail
source_dir=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$work" -xf -
printf '#!/bin/sh\nexit 0\n' >"$work/script/bootstrap"
echo 'int planted = planted_typo_for_script_run;' >>"$work/tachometer/readout.cpp"

status=0
"$work/script/run" >"$work/terminal" 2>&1 </dev/null || status=$?
[ $status -ne 0 ] || { echo "script/run succeeded on sources that do not compile"; exit 1; }
grep -q "planted_typo_for_script_run" \
  "$work/terminal" || {
  echo "script/run failed with exit code $status, but the compiler's error did not reach the terminal:"
  cat "$work/terminal"
  exit 1
}
grep "planted_typo_for_script_run" "$work/terminal"
