#!/usr/bin/env bash
# On a machine that has none of the packages, `script/bootstrap run` (what script/run
# installs) asks apt for the program's build packages only, never for the test bench;
# `script/bootstrap package` (what script/package installs) for those and the packaging
# tools only; `script/bootstrap test` asks for everything that package does and more, and
# for Debian's npm only where no npm command exists. Only packages dpkg says are installed
# count as there, not those it still lists after a removal or purge.
set -euo pipefail
source_dir=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Stand-ins that report each package's state from $DPKG_STATES ("package state" lines; one
# not there is unknown to dpkg) and record what apt is asked to install.
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
# As dpkg-query -W -f='${Status}' PACKAGE.
for package; do :; done
state=$(grep "^$package " "${DPKG_STATES:-/dev/null}" | cut -d' ' -f2-)
[ -n "$state" ] || { echo "dpkg-query: no packages found matching $package" >&2; exit 1; }
printf '%s' "$state"
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "$1" >>"$APT_LOG.calls"
[ "$1" = install ] || exit 0
shift
for word in "$@"; do case "$word" in -*) ;; *) echo "$word" ;; esac; done >>"$APT_LOG"
STUB
cat >"$work/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
mkdir "$work/npm"
printf '#!/bin/sh\nexit 0\n' >"$work/npm/npm"
chmod +x "$work/bin"/* "$work/npm/npm"

# Only the stand-ins and the tools bootstrap itself runs are on PATH, so whether an npm
# command exists is up to each run, not to this machine.
mkdir "$work/tools"
for tool in bash grep cut id; do ln -s "$(command -v "$tool")" "$work/tools/$tool"; done
with_npm="$work/bin:$work/npm:$work/tools"
without_npm="$work/bin:$work/tools"

# The packages apt is asked for: requested <purpose> <PATH>
requested() {
  : >"$work/apt.log"
  : >"$work/apt.log.calls"
  APT_LOG="$work/apt.log" PATH="$2" "$source_dir/script/bootstrap" "$1" >/dev/null
  sort -u "$work/apt.log"
}
run=$(requested run "$without_npm")
package=$(requested package "$without_npm")
test=$(requested test "$without_npm")
test_beside_npm=$(requested test "$with_npm")

# run asks for the program's build packages and nothing else; package for those and the
# packaging tools, and nothing of the test bench.
expected_run=$(printf '%s\n' cmake ninja-build g++ pkg-config libevdev-dev libudev-dev \
  libxcb1-dev libxcb-xinput-dev | sort -u)
expected_package=$( (echo "$expected_run"; printf '%s\n' dpkg-dev scdoc file \
  g++-mingw-w64-x86-64-posix) | sort -u)
for purpose in run package; do
  expected=expected_$purpose
  if [ "${!purpose}" != "${!expected}" ]; then
    echo "$purpose installs other packages than it needs:"
    diff <(echo "${!expected}") <(echo "${!purpose}") || true
    exit 1
  fi
done
for bench_only in wine64 libgtest-dev googletest libbenchmark-dev xvfb xdotool fuse3 \
  libfuse3-dev umockdev libumockdev-dev tmux nodejs npm lintian man-db icoutils; do
  grep -qx "$bench_only" <<<"$test" || { echo "test does not install $bench_only"; exit 1; }
done
# Debian's npm conflicts with builds of nodejs that bring their own npm.
if grep -qx npm <<<"$test_beside_npm"; then
  echo "test installs npm where an npm command exists already"
  exit 1
fi
# dpkg still lists a package after it is removed or purged; only "install ok installed" is
# there to use.
printf '%s\n' "cmake install ok installed" "g++ unknown ok not-installed" \
  "ninja-build deinstall ok config-files" "pkg-config install ok half-configured" \
  >"$work/states"
after_purge=$(DPKG_STATES="$work/states" requested run "$without_npm")
expected=$(grep -vx cmake <<<"$expected_run")
if [ "$after_purge" != "$expected" ]; then
  echo "run takes a package dpkg lists but has not installed for one that is there:"
  diff <(echo "$expected") <(echo "$after_purge") || true
  exit 1
fi
sed 's/$/ install ok installed/' <<<"$expected_run" >"$work/states"
all_there=$(DPKG_STATES="$work/states" requested run "$without_npm")
[ -z "$all_there" ] && [ ! -s "$work/apt.log.calls" ] ||
  { echo "run runs apt-get ($(cat "$work/apt.log.calls")) for what is there already"; exit 1; }
missing=$(comm -23 <(echo "$package") <(echo "$test"))
[ -z "$missing" ] || { echo "test lacks what package installs: $missing"; exit 1; }
echo "run installs $(wc -l <<<"$run") packages, package $(wc -l <<<"$package"), test $(wc -l <<<"$test")"
