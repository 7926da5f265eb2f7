#!/usr/bin/env bash
# Packs the .deb and checks one side of it:
#
#   package_deb_test.sh <build folder> installed   installed into a throw-away root, it holds
#       the documents Debian wants, depends on the shared libraries the program links, and
#       the installed program runs: with no mouse and no display it must start, look for
#       both, and say why it can't go on
#   package_deb_test.sh <build folder> udev        installing and removing it applies the
#       udev rule to the mice already plugged in where udev runs, and does nothing without it
#   package_deb_test.sh <build folder> lintian     lintian finds no error, no warning and no
#       misspelt word
#   package_deb_test.sh <build folder> hardening <ON|OFF>   lintian finds the program built
#       as Debian builds its own (ON: the build has Debian's hardening flags; OFF: skipped)
#   package_deb_test.sh <build folder> manual      man renders the installed manual page, and
#       the documents it points to are installed
#   package_deb_test.sh <build folder> links       every relative link of the installed README
#       and user guide leads to a file (and a heading) that the package installs
set -euo pipefail
build=$1 check=$2 hardened=${3:-OFF}
skip=77

command -v dpkg >/dev/null || { echo "dpkg is missing"; exit $skip; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/packages" >/dev/null)
deb=$(ls "$work"/packages/tachometer_*.deb)

# Installed by dpkg into a root of its own, with a package database of its own that knows
# none of the dependencies. The root has no shell to run the maintainer scripts in, so they
# run here, told the root through DPKG_ROOT; a fake udevadm first on PATH logs its calls.
mkdir -p "$work/root/var/lib/dpkg/info" "$work/root/var/lib/dpkg/updates" "$work/bin"
touch "$work/root/var/lib/dpkg/status"
cat >"$work/bin/udevadm" <<'FAKE'
#!/bin/sh
echo "$*" >>"$UDEVADM_LOG"
exit "${UDEVADM_STATUS:-0}"
FAKE
chmod +x "$work/bin/udevadm"
export UDEVADM_LOG=$work/udevadm.log PATH="$work/bin:$PATH"
dpkg_in_root() {
  : >"$UDEVADM_LOG"
  dpkg --root="$work/root" --log=/dev/null --force-depends --force-not-root \
    --force-script-chrootless "$@" >"$work/dpkg.log" 2>&1 ||
    { echo "dpkg $* fails:"; cat "$work/dpkg.log"; exit 1; }
}
dpkg_in_root -i "$deb"
doc=$work/root/usr/share/doc/tachometer
man_page=$work/root/usr/share/man/man1/tachometer.1.gz
[ -f "$work/root/usr/lib/udev/rules.d/70-tachometer.rules" ] || { echo "udev rule not installed"; exit 1; }

needs_manual_page() {
  [ -f "$build/host/tachometer.1.gz" ] ||
    { echo "this build has no manual page (scdoc is missing), so the .deb lacks it"; exit $skip; }
}

check_installed() {
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  # Worked out by dpkg-shlibdeps from what the program links, the C++ runtime included.
  for runtime in libudev1 libevdev2 libxcb1 libxcb-xinput0 libstdc++6 libc6; do
    grep -q "\b$runtime\b" <<<"$depends" || { echo "Depends lacks $runtime: $depends"; exit 1; }
  done
  # Read whole before grep: with pipefail, grep -q leaving early would fail the pipe.
  local description
  description=$(dpkg-deb -f "$deb" Description)
  grep -q "70-tachometer.rules" <<<"$description" && ! grep -q "'input' group" <<<"$description" ||
    { echo "Description does not name the udev rule it installs, or needs the 'input' group:"; echo "$description"; exit 1; }
  for file in README.md docs/guide.md docs/log-example.png copyright changelog.gz; do
    [ -f "$doc/$file" ] || { echo "$file is not in /usr/share/doc/tachometer"; exit 1; }
  done
  grep -qx "License: Expat" "$doc/copyright" || { echo "copyright names no licence:"; cat "$doc/copyright"; exit 1; }
  grep -q "^tachometer ($(dpkg-deb -f "$deb" Version)) " <<<"$(zcat "$doc/changelog.gz" | sed -n 1p)" ||
    { echo "the changelog's latest entry is not this version"; exit 1; }

  local status=0
  timeout 10 env -u DISPLAY "$work/root/usr/bin/tachometer" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  if [ $status -eq 124 ]; then
    if grep -q '^tachometer: watching ' "$work/err"; then
      echo "this machine has a readable mouse, so the program ran; the no-mouse start-up can't be shown"
      exit $skip
    fi
    echo "the program hung at start without watching anything:"; cat "$work/err"; exit 1
  fi
  [ $status -eq 1 ] || { echo "exit code $status, expected 1"; cat "$work/err"; exit 1; }
  grep -q '/dev/input' "$work/err" || { echo "no word of /dev/input:"; cat "$work/err"; exit 1; }
  grep -q '^SetWindowsHookEx() failed, le = [0-9]*$' "$work/err" ||
    { echo "no hook failure line:"; cat "$work/err"; exit 1; }
  [ ! -s "$work/out" ] || { echo "unexpected output:"; cat "$work/out"; exit 1; }
  echo "installed program starts and explains:"
  cat "$work/err"
}

# Where udev runs (its control socket is there) the maintainer scripts have it apply the
# rule to the devices already there, after installing and after removing; a failing udevadm
# fails neither. Without udev, as in a chroot or a container, they call nothing.
check_udev() {
  local trigger="trigger --subsystem-match=input --action=change"
  [ ! -s "$UDEVADM_LOG" ] || { echo "udevadm called without udev:"; cat "$UDEVADM_LOG"; exit 1; }
  mkdir -p "$work/root/run/udev"
  perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Local => $ARGV[0], Listen => 1) or die "$!\n"' \
    "$work/root/run/udev/control"
  for step in "-i $deb" "-r tachometer"; do
    # shellcheck disable=SC2086 # the step is dpkg's action and its argument
    dpkg_in_root $step
    [ "$(cat "$UDEVADM_LOG")" = "$trigger" ] ||
      { echo "dpkg $step with udev running: udevadm called with '$(cat "$UDEVADM_LOG")', not '$trigger'"; exit 1; }
  done
  for step in "-i $deb" "-r tachometer"; do
    # shellcheck disable=SC2086
    UDEVADM_STATUS=1 dpkg_in_root $step
    [ -s "$UDEVADM_LOG" ] || { echo "dpkg $step with udev running: udevadm not called"; exit 1; }
  done
  rm "$work/root/run/udev/control"
  dpkg_in_root -i "$deb"
  dpkg_in_root -r tachometer
  [ ! -s "$UDEVADM_LOG" ] || { echo "udevadm called without udev:"; cat "$UDEVADM_LOG"; exit 1; }
  echo "the rule is applied where udev runs, and nothing is called without it"
}

check_lintian() {
  command -v lintian >/dev/null || { echo "lintian is missing"; exit $skip; }
  needs_manual_page
  local status=0
  lintian --fail-on error,warning --info --display-info "$deb" >"$work/lintian" 2>&1 || status=$?
  cat "$work/lintian"
  [ $status -eq 0 ] && ! grep -q '^[EW]: ' "$work/lintian" ||
    { echo "lintian finds errors or warnings"; exit 1; }
  # Only a note (I:), but a user reads it as a typo: a word of the program's own texts that
  # the compiler cut in two can look like one.
  ! grep -q '^I: .*spelling-error' "$work/lintian" || { echo "lintian finds a misspelt word"; exit 1; }
}

# Compiled and linked as Debian's own packages are: lintian's notes (-I) on hardening and
# stripping are among its informational tags, which --fail-on does not see.
check_hardening() {
  command -v lintian >/dev/null || { echo "lintian is missing"; exit $skip; }
  [ "$hardened" = ON ] || { echo "this build is not hardened (TACHOMETER_HARDENING off, or no dpkg-buildflags)"; exit $skip; }
  local status=0
  lintian -I "$deb" >"$work/lintian" 2>&1 || status=$?
  cat "$work/lintian"
  [ $status -le 1 ] || { echo "lintian cannot check it (exit code $status)"; exit 1; }
  ! grep -E 'hardening-no-bindnow|hardening-no-fortify-functions|binary-has-unneeded-section' \
    "$work/lintian" || { echo "lintian finds the program built without Debian's hardening"; exit 1; }
}

check_manual() {
  command -v man >/dev/null || { echo "man (man-db) is missing"; exit $skip; }
  needs_manual_page
  [ -f "$man_page" ] || { echo "no /usr/share/man/man1/tachometer.1.gz in the package"; exit 1; }
  MANWIDTH=80 man --warnings -l "$man_page" >"$work/page" 2>"$work/warnings" ||
    { echo "man cannot render it:"; cat "$work/warnings"; exit 1; }
  [ ! -s "$work/warnings" ] || { echo "man warns:"; cat "$work/warnings"; exit 1; }
  for heading in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' ENVIRONMENT FILES 'SEE ALSO'; do
    grep -qx "$heading" "$work/page" || { echo "no $heading section:"; cat "$work/page"; exit 1; }
  done
  grep -q '^ *tachometer - ' "$work/page" || { echo "NAME has no 'tachometer - ...' line"; exit 1; }
  grep -q 'DISPLAY' "$work/page" && grep -q '/dev/input' "$work/page" ||
    { echo "the page lacks DISPLAY or /dev/input"; exit 1; }
  # Where it sends the reader for more: files of this package.
  local pointers
  pointers=$(zcat "$man_page" | sed 's/\\f[A-Z]//g; s/\\&//g; s/\\-/-/g' | grep -o '/usr/share/doc/tachometer/[^ ,;]*' || true)
  [ -n "$pointers" ] || { echo "the page points to no document in /usr/share/doc/tachometer"; exit 1; }
  for pointer in $pointers; do
    [ -f "$work/root$pointer" ] || { echo "the page points to $pointer, which the package does not install"; exit 1; }
  done
  head -20 "$work/page"
}

check_links() {
  perl "$(dirname "$0")/doc_links_check.pl" "$doc" README.md docs/guide.md
}

case "$check" in
  installed | udev | lintian | hardening | manual | links) "check_$check" ;;
  *) echo "unknown check: $check"; exit 2 ;;
esac
