#!/usr/bin/env bash
# The wheel's geometry as build options: configuring with a value out of range stops with a
# message naming the option and a command that recovers the build folder, and accepted values
# reach the compiler as numbers C++ reads the same way. The program's options --steps and
# --diameter accept exactly the same values.
#
# Usage: wheel_geometry_test.sh <source folder> <a build of the program>
set -euo pipefail
source_dir=$1
program=$2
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

# The option that takes the same value as a build option.
option_for() { if [ "$1" = "$counts" ]; then echo --steps; else echo --diameter; fi; }

# Whether the program takes the value as its option does: exit code 0 for --version after
# it, 2 for a usage error.
program_agrees() {
  local variable=$1 value=$2 expected=$3 status=0
  "$program" "$(option_for "$variable")" "$value" --version >/dev/null 2>&1 || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL: $(option_for "$variable") \"$value\" exits with $status, but the build option" \
      "$( [ "$expected" -eq 0 ] && echo accepts || echo rejects) it"
    failures=$((failures + 1))
  fi
}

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
  program_agrees "$variable" "$value" 2
}

for value in 0 000 -1 -24 1001 01001 10000 abc 24.5 2,5 '' 2.4e1 ' 24' +24 1000000000; do
  rejected "$counts" "$value"
done
for value in 0 0.0 . -1 -23 1001 1000.1 1000.001 abc 2,5 23mm '' 2.3e1 ' 23' +23; do
  rejected "$diameter" "$value"
done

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
  program_agrees "$counts" "$given_counts" 0
  program_agrees "$diameter" "$given_diameter" 0
}

accepted 24 23 "24 23.0"
accepted 024 023.5 "24 23.5"  # a leading zero would make C++ read 024 as octal 20
accepted 1 0.5 "1 0.5"
accepted 18 25. "18 25."
accepted 1000 1000 "1000 1000.0"
accepted 01000 01000.000 "1000 1000.000"
accepted 0100 0100 "100 100.0"
accepted 999 .25 "999 .25"
accepted 7 999.999 "7 999.999"

# The build folder keeps a bad value, so every configure of it stops until it is set again:
# the command the message gives gets the folder going, as the last build option it names.
recovered() {
  local variable=$1 value=$2 expected=$3 recovery
  local given_counts=24 given_diameter=23
  if [ "$variable" = "$counts" ]; then given_counts=$value; else given_diameter=$value; fi
  configure "$given_counts" "$given_diameter" && { echo "FAIL: $variable=$value was accepted"; exit 1; }
  recovery=$(tr -s ' \n' ' ' <"$work/log" | grep -o "cmake -D$variable=[0-9.]* $work/build" || true)
  grep -qF "remove the build folder $work/build" <<<"$(tr -s ' \n' ' ' <"$work/log")" &&
    [ -n "$recovery" ] || { echo "FAIL: the message on $variable says no way out:"; cat "$work/log"; exit 1; }
  $recovery >"$work/log" 2>&1 ||
    { echo "FAIL: \"$recovery\" does not recover the build folder:"; cat "$work/log"; exit 1; }
  [ "$(compiled_geometry)" = "$expected" ] ||
    { echo "FAIL: after \"$recovery\" the wheel compiles as \"$(compiled_geometry)\""; exit 1; }
}
recovered "$counts" 0 "24 23.0"
recovered "$diameter" 2,5 "24 23.0"

[ $failures -eq 0 ] || exit 1
echo "every bad value stopped the configure step, saying how to recover, and is refused by" \
  "the options; good ones reach the compiler intact and are taken by the options"
