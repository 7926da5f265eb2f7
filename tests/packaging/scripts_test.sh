#!/usr/bin/env bash
# script/run and script/package as a user runs them, with stand-ins for what they call
# (script/bootstrap, cmake, cpack), which chatter on standard output as the real ones do:
# script/run hands the program every argument as given and leaves standard output to the
# program alone (script/run --log - >f must give a CSV); script/package runs cpack with
# umask 022, whatever the user's, so that the .deb's members have the same modes anywhere.
# The real builds are tested by script_run_test.sh and package_reproducible_test.sh.
#
# Usage: scripts_test.sh <source folder>
set -euo pipefail
source_dir=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tree=$work/tree
mkdir -p "$tree/script" "$work/bin"
cp "$source_dir/script/run" "$source_dir/script/package" "$tree/script/"
cat >"$tree/script/bootstrap" <<'STUB'
#!/bin/sh
echo "bootstrap $*: nothing to install"
STUB
# cmake: chatter, and for a build the program (which shows its arguments one a line) or the
# packages' contents. cpack: chatter, the packages, and the umask it ran with.
cat >"$work/bin/cmake" <<'STUB'
#!/bin/sh
echo "cmake $*: building"
[ "$1" = --build ] || exit 0
mkdir -p "build/$3/host"
printf '#!/bin/sh\nfor a; do echo "[$a]"; done\n' >"build/$3/host/tachometer"
chmod +x "build/$3/host/tachometer"
STUB
cat >"$work/bin/cpack" <<'STUB'
#!/bin/sh
echo "cpack: packing"
mkdir -p packages
touch packages/tachometer.deb packages/tachometer.zip
umask >>"$UMASK_LOG"
STUB
chmod +x "$tree/script/bootstrap" "$work/bin"/*
export PATH="$work/bin:$PATH"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# script/run, from another folder, with arguments a shell would mangle if not quoted.
(cd "$work" && "$tree/script/run" --log - "two  words" "" '$HOME' >"$work/out" 2>"$work/err")
expected=$(printf '[%s]\n' --log - "two  words" "" '$HOME')
[ "$(cat "$work/out")" = "$expected" ] || {
  fail "script/run gave the program other arguments, or put more on standard output:"
  diff <(echo "$expected") "$work/out" || true
}
grep -q "cmake --build .*: building" "$work/err" && grep -q "bootstrap run" "$work/err" ||
  fail "script/run did not show the build's output on standard error: $(cat "$work/err")"

# script/package under a umask that lets the group write.
: >"$work/umask"
(umask 0002 && cd "$work" && UMASK_LOG="$work/umask" "$tree/script/package" >/dev/null 2>&1) ||
  fail "script/package failed"
[ "$(sort -u "$work/umask")" = 0022 ] && [ "$(wc -l <"$work/umask")" -eq 2 ] ||
  fail "script/package ran cpack with umask $(sort -u "$work/umask" | tr '\n' ' ')(expected 0022, twice)"

[ $failures -eq 0 ] || exit 1
echo "script/run passes its arguments and keeps the build off standard output;" \
  "script/package packs with umask 0022"
