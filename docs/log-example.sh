#!/usr/bin/env bash
# Makes docs/log-example.png, the user guide's plot of a log: a real run of the program under a
# private X server (Xvfb), its wheel driven by xdotool through a spin-up and a slow-down,
# logged with --log and plotted with gnuplot.
#
# Usage: docs/log-example.sh <the program built for the X display, e.g.
#        build/default/host/tachometer_x11> [where the CSV goes]
# Needs Xvfb, xdotool (both from script/bootstrap test) and gnuplot (apt-get install
# gnuplot-nox); only for remaking the picture.
set -euo pipefail
program=$1
csv=${2:-$(mktemp --suffix=.csv)}
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool gnuplot; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

rm -f "$csv"
work=$(mktemp -d)
Xvfb -displayfd 3 -nolisten tcp -screen 0 320x240x24 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
until [ -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
"$program" --log "$csv" >/dev/null 2>&1 &
tachometer=$!
sleep 1

# One turn is 24 notches; the pause between notches shrinks and grows again.
for pause in 40 32 25 20 16 13 11 10 10 10 11 13 16 20 25 32 40; do
  xdotool click --repeat 24 --delay "$pause" 4
done
xdotool mousemove_relative 1 1  # shows the last turn
sleep 0.5
xdotool mousedown 1 mousedown 3
wait "$tachometer" || true

# The plot, as the user guide gives it; the first line of a run only starts the clock.
gnuplot -e "set datafile separator ','; set xdata time; set timefmt '%Y-%m-%dT%H:%M:%S';
  set format x '%H:%M:%S'; set ylabel 'm/s'; set grid; set terminal pngcairo size 800,400;
  set output '$here/log-example.png';
  plot '$csv' every ::2 using 1:4 with linespoints title 'rim speed'"
echo "log: $csv"
