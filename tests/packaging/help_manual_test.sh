#!/usr/bin/env bash
# `tachometer --help` and `man tachometer` name the same options, with the same values, and
# both say that Ctrl-C ends the program.
#
# Usage: help_manual_test.sh <a build of the program> <its manual page, as scdoc made it>
set -euo pipefail
program=$1 manual=$2
skip=77

command -v man >/dev/null || { echo "man (man-db) is missing"; exit $skip; }
[ -f "$manual" ] || { echo "this build has no manual page (scdoc is missing)"; exit $skip; }

# The help's option lines: two spaces, the option and its value, two or more spaces.
help_options() {
  "$program" --help | sed -n 's/^  \(-[^ ].*[^ ]\)  .*$/\1/p' | sed 's/  .*//'
}

# The entries of the manual's OPTIONS section, as man renders them.
manual_options() {
  MANWIDTH=100 man -l "$manual" 2>/dev/null | sed 's/.\x08//g' |
    sed -n '/^OPTIONS$/,/^[A-Z]/p' | sed -n 's/^       \(-[^ ].*\)$/\1/p' | sed 's/ *$//'
}

from_help=$(help_options | sort)
from_manual=$(manual_options | sort)
if [ -z "$from_help" ] || [ "$from_help" != "$from_manual" ]; then
  echo "FAIL: the help and the manual page name different options"
  diff <(echo "$from_help") <(echo "$from_manual") | sed 's/^</help:  /; s/^>/manual:/' || true
  exit 1
fi
echo "the help and the manual page name the same options:"
echo "$from_help"

# Both say how else it ends: Ctrl-C. Read whole before grep: with pipefail, grep -q leaving
# early would fail the pipe.
help=$("$program" --help)
manual_page=$(MANWIDTH=100 man -l "$manual" 2>/dev/null | sed 's/.\x08//g')
grep -q 'Ctrl-C' <<<"$help" || { echo "FAIL: the help does not name Ctrl-C"; exit 1; }
grep -q 'Ctrl-C' <<<"$manual_page" || { echo "FAIL: the manual page does not name Ctrl-C"; exit 1; }
