#!/usr/bin/env bash
# Packs the Windows ZIP, unpacks it into a throw-away folder and runs the tachometer.exe
# found there under Wine, driven end to end by the injector.
#
# Usage: package_zip_test.sh <build folder> <wine runner> <wine prefix> <injector.exe>
set -euo pipefail
build=$1 runner=$2 prefix=$3 injector=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G ZIP -B "$work/packages" >/dev/null)
zip=$(ls "$work"/packages/tachometer-*.zip)
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")

for file in tachometer.exe README.md; do
  [ -f "$work/unpacked/$file" ] || { echo "$file is not in $(basename "$zip")"; ls -R "$work/unpacked"; exit 1; }
done

cd "$work/unpacked"
"$runner" "$prefix" "$injector" tachometer.exe
