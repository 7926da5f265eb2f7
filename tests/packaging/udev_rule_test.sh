#!/usr/bin/env bash
# The udev rule as udev's own rules engine applies it (udevadm test), installed from the build
# as the program tells users to, on five input devices described from real ones: only the
# mice that cannot type text get the uaccess tag, when the device is added and when the
# package's trigger announces a change of it; the tags other rules gave the node stay; and
# a mouse that udev also marks a tablet, tablet pad, touchpad or touchscreen gets none.
#
#   udev_rule_test.sh <build folder> <cmake>
#
# udevadm test reads the system's rule folders and writes /run/udev and /dev/char, so each
# run is in a private mount namespace with tmpfs over /run, /etc/udev/rules.d and /dev (the
# few nodes a program needs bound back in). umockdev-run gives it the device's sysfs.
set -euo pipefail
build=$1 cmake=$2
skip=77

for tool in unshare udevadm umockdev-run; do
  command -v $tool >/dev/null || { echo "$tool is missing"; exit $skip; }
done
[ -d /etc/udev/rules.d ] || { echo "/etc/udev/rules.d is missing (package udev)"; exit $skip; }
[ "$(id -u)" -eq 0 ] || { echo "a private mount namespace needs root"; exit $skip; }
unshare -m true 2>/dev/null || { echo "no private mount namespace here"; exit $skip; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build" --component udev --prefix "$work/prefix" >/dev/null
rule=$work/prefix/lib/udev/rules.d/70-tachometer.rules
[ -f "$rule" ] || { echo "the udev component installs no rule"; exit 1; }

# An input device and its event node as sysfs and udev show them; bitmaps in 64-bit words,
# from /proc/bus/input/devices.
describe() { # file name ev key rel abs
  cat >"$1" <<DEVICE
P: /devices/virtual/input/input3/event3
N: input/event3
E: DEVNAME=/dev/input/event3
E: MAJOR=13
E: MINOR=67
E: SUBSYSTEM=input
A: dev=13:67
L: device=../../input3

P: /devices/virtual/input/input3
E: SUBSYSTEM=input
E: NAME="$2"
A: name=$2
A: capabilities/ev=$3
A: capabilities/key=$4
A: capabilities/rel=$5
A: capabilities/abs=$6
A: properties=0
DEVICE
}

# Other rules before ours: one tags every input node, as logind's and others' do, and one
# gives a mouse named "... marked ID_INPUT_X" that mark, as udev's hardware database may.
# (Not ID_INPUT_JOYSTICK: systemd's own 70-uaccess.rules gives every joystick the tag.)
excluded_marks="ID_INPUT_TABLET ID_INPUT_TABLET_PAD ID_INPUT_TOUCHPAD ID_INPUT_TOUCHSCREEN"
others=$work/65-others.rules
echo 'SUBSYSTEM=="input", TAG+="other_program"' >"$others"
for mark in $excluded_marks; do
  echo "SUBSYSTEM==\"input\", ATTRS{name}==\"* marked $mark\", ENV{$mark}=\"1\"" >>"$others"
done

# What udevadm test makes of the node on an action, in a namespace of its own.
udev_verdict() { # description-file action
  unshare -m bash -euo pipefail -s "$work" "$rule" "$others" "$1" "$2" <<'NAMESPACE'
work=$1 rule=$2 others=$3 description=$4 action=$5
mount -t tmpfs none /run
mkdir /run/udev
mount -t tmpfs none /etc/udev/rules.d
cp "$rule" "$others" /etc/udev/rules.d/
dev=$(mktemp -d "$work/dev.XXXXXX")
mount --rbind /dev "$dev"
mount -t tmpfs -o mode=755 none /dev
for node in null zero full random urandom tty; do
  touch "/dev/$node"
  mount --bind "$dev/$node" "/dev/$node"
done
mkdir /dev/pts /dev/shm
mount --rbind "$dev/pts" /dev/pts
mount --rbind "$dev/shm" /dev/shm
ln -s pts/ptmx /dev/ptmx
ln -s /proc/self/fd /dev/fd
umockdev-run -d "$description" -- udevadm test --action="$action" /sys/devices/virtual/input/input3/event3 2>&1
NAMESPACE
}

failures=0 runs=0
check() { # name expected(tag|none) ev key rel abs [action...]
  local name=$1 expected=$2 file=$work/device.umockdev output got action
  describe "$file" "$name" "$3" "$4" "$5" "$6"
  shift 6
  for action in "${@:-add}"; do
    runs=$((runs + 1))
    output=$(udev_verdict "$file" "$action" 2>&1) ||
      { echo "udevadm test failed on $name:"; echo "$output"; exit 1; }
    grep -q '^ID_INPUT=1$' <<<"$output" ||
      { echo "udev's input_id did not run on $name:"; echo "$output"; exit 1; }
    got=none
    grep -q '^CURRENT_TAGS=.*:uaccess:' <<<"$output" && got=tag
    local marks
    marks=$(grep -o '^ID_INPUT_[A-Z_]*=1$' <<<"$output" | tr '\n' ' ')
    printf '%-48s %-6s %-4s %s\n' "$name" "$action" "$got" "$marks"
    if [ "$got" != "$expected" ]; then
      echo "  expected $expected; the rule's lines in udevadm test:"
      grep '70-tachometer' <<<"$output" | sed 's/^/  /'
      failures=$((failures + 1))
    fi
    if ! grep -q '^CURRENT_TAGS=.*:other_program:' <<<"$output"; then
      echo "  the tag another rule gave the node is gone: $(grep '^CURRENT_TAGS=' <<<"$output")"
      failures=$((failures + 1))
    fi
  done
}

dell_mouse=(17 "31f0000 0 0 0 0" 143 0)
check "Dell Premium USB Optical Mouse" tag "${dell_mouse[@]}" add change
# A receiver's mouse interface, with the media keys of the keyboard of the same set.
check "Microsoft Wireless Optical Desktop 1.00 (if1)" tag 17 \
  "3000000000000 0 1f0000 f8400244000 601878d800d448 1e000000000000 0" 7c3 0 add change
# A gaming mouse whose macro keys share its node: the keys of the Logitech PRO X 2's
# keyboard node (a digit and a few letters, not the row Esc to D that makes udev say
# keyboard) with the five buttons of the Dell mouse above.
check "Logitech PRO X 2 with mouse buttons" none 12001f \
  "3f00733fff 0 1f0000 483ffff17aff32d bfd4444600000000 ffff0001 130ff38b17d007" 1943 100000000 add change
check "Dell Dell USB Keyboard" none 120013 \
  "1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe" 0 0 add change
# A keyboard with a pointer pad on the same node.
check "MCE IR Keyboard/Mouse (mceusb)" none 100017 \
  "30000 7 ff87207ac14057ff febeffdfffefffff fffffffffffffffe" 3 0 add change
# The mouse above, marked by udev as a pointer of another kind as well.
for mark in $excluded_marks; do
  check "Dell Premium USB Optical Mouse marked $mark" none "${dell_mouse[@]}"
done

[ $failures -eq 0 ] || { echo "$failures wrong in $runs runs of udevadm test"; exit 1; }
