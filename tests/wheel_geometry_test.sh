#!/usr/bin/env bash
# The wheel's geometry as build options: configuring with a value that is not a positive
# number stops with a message naming the option, and accepted values reach the compiler as
# numbers C++ reads the same way.
#
# Usage: wheel_geometry_test.sh <source folder>
set -euo pipefail
source_dir=$1
counts=TACHOMETER_COUNTS_PER_REVOLUTION
diameter=TACHOMETER_WHEEL_DIAMETER_MM

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One build folder for every case: each passes both options, and the compiler is only
# looked for once.
configure() {
  cmake -S "$source_dir" -B "$work/build" -G Ninja -DBUILD_TESTING=OFF \
    "-D$counts=$1" "-D$diameter=$2" >"$work/log" 2>&1
}

failures=0
rejected() {
  local variable=$1 value=$2
  local other_counts=24 other_diameter=23
  if [ "$variable" = "$counts" ]; then other_counts=$value; else other_diameter=$value; fi
  if configure "$other_counts" "$other_diameter"; then
    echo "FAIL: $variable=\"$value\" was accepted"
    failures=$((failures + 1))
  elif ! grep -qF "$variable is \"$value\": it must be" <<<"$(tr -s ' \n' ' ' <"$work/log")"; then
    echo "FAIL: $variable=\"$value\" stopped the configure step without naming it:"
    cat "$work/log"
    failures=$((failures + 1))
  fi
}

for value in 0 000 -24 abc 24.5 '' 2.4e1 ' 24' 1000000000; do rejected "$counts" "$value"; done
for value in 0 0.0 . -23 abc 23mm '' 2.3e1 ' 23'; do rejected "$diameter" "$value"; done

# What tachometer_logic is compiled with, as "COUNTS DIAMETER".
compiled_geometry() {
  grep -o -- "-D$counts=[^ ]* -D$diameter=[^ ]*" "$work/build/compile_commands.json" |
    sort -u | sed "s/-D$counts=//; s/ -D$diameter=/ /"
}

accepted() {
  local given_counts=$1 given_diameter=$2 expected=$3
  if ! configure "$given_counts" "$given_diameter"; then
    echo "FAIL: $counts=$given_counts $diameter=$given_diameter was rejected:"
    cat "$work/log"
    failures=$((failures + 1))
    return
  fi
  local got
  got=$(compiled_geometry)
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $given_counts and $given_diameter compile as \"$got\", expected \"$expected\""
    failures=$((failures + 1))
  fi
}

accepted 24 23 "24 23.0"
accepted 024 023.5 "24 23.5"  # a leading zero would make C++ read 024 as octal 20
accepted 1 0.5 "1 0.5"
accepted 18 25. "18 25."

[ $failures -eq 0 ] || exit 1
echo "every bad value stopped the configure step; good ones reach the compiler intact"
