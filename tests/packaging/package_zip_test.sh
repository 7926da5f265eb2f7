#!/usr/bin/env bash
# Packs the Windows ZIP, unpacks it into a throw-away folder, checks that every relative link
# of its README and user guide leads to a file in it, that the tachometer.exe found there is
# stripped and has Windows' exploit defences on, and runs it under Wine, driven end to end
# by the injector.
#
# Usage: package_zip_test.sh <build folder> <wine runner> <wine prefix> <injector.exe> <objdump>
set -euo pipefail
build=$1 runner=$2 prefix=$3 injector=$4 objdump=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G ZIP -B "$work/packages" >/dev/null)
zip=$(ls "$work"/packages/tachometer-*.zip)
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")

for file in tachometer.exe README.md LICENSE docs/guide.md docs/log-example.png; do
  [ -f "$work/unpacked/$file" ] || { echo "$file is not in $(basename "$zip")"; ls -R "$work/unpacked"; exit 1; }
done
perl "$(dirname "$0")/doc_links_check.pl" "$work/unpacked" README.md docs/guide.md

# Stripped: no debugging sections and no symbol table.
exe=$work/unpacked/tachometer.exe
if grep -q '\.debug_' <<<"$("$objdump" -h "$exe")"; then
  echo "tachometer.exe in the ZIP carries debugging sections"
  exit 1
fi
grep -q '^\[ *[0-9]*\]' <<<"$("$objdump" -t "$exe")" && { echo "tachometer.exe in the ZIP has symbols"; exit 1; }

# Windows' defences: the program loads at a random address, anywhere in the 64-bit space
# (ASLR, high-entropy VA), and no data is executable (DEP).
headers=$("$objdump" -p "$exe")
for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
  grep -qw "$flag" <<<"$headers" || { echo "tachometer.exe in the ZIP lacks $flag"; exit 1; }
done

cd "$work/unpacked"
"$runner" "$prefix" "$injector" tachometer.exe
