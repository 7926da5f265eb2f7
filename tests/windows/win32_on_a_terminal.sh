#!/bin/sh
# Runs a Windows program under Wine with a terminal as its standard input, where Wine gives it
# the terminal's console, whose input mode can be set and read back; a console Wine makes for a
# program without a display or a terminal has none. Standard output and error stay the caller's.
#
# Usage: win32_on_a_terminal.sh <wine runner> <prefix folder> <program.exe> [arguments...]
#
# Exits 77 (skipped) where script(1) is not installed (Debian package bsdutils).
set -eu
skip=77

if ! command -v script >/dev/null; then
  echo "win32_on_a_terminal: no script(1) (Debian package bsdutils); skipping" >&2
  exit $skip
fi

# script(1) runs one command of $SHELL on a new terminal, all three streams on it: the command
# takes our output and error back, as descriptors 3 and 4, and keeps the terminal's input.
command=
for argument in "$@"; do
  command="$command '$(printf '%s' "$argument" | sed "s/'/'\\\\''/g")'"
done
SHELL=/bin/sh exec script --quiet --return --command "$command >&3 2>&4" /dev/null 3>&1 4>&2 >/dev/null </dev/null
