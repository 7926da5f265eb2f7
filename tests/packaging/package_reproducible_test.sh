#!/usr/bin/env bash
# The same commit gives the same packages: two clones at different paths, built one after
# the other with script/package's presets, must make a .deb and a ZIP with the same sha256.
# Each clone is configured once per package, without the tests and benchmarks, which are in
# neither. The first clone's .deb build also shows what a packager's build makes: the
# program and what it ships, no test or benchmark program, and no compiler warning.
#
# Usage: package_reproducible_test.sh <source folder>
set -euo pipefail
source_dir=$1
skip=77

command -v git >/dev/null || { echo "git is missing"; exit $skip; }
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 ||
  { echo "$source_dir is not a git checkout: there is no commit to date the packages"; exit $skip; }
# The time must come from the commit, as it does for script/package.
unset SOURCE_DATE_EPOCH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The last commit, with this working tree's changes on top: what is tested is what is here.
clone() {
  git clone --quiet "$source_dir" "$1"
  git -C "$source_dir" ls-files -z --deleted | (cd "$1" && xargs -0 -r rm -f)
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    tar -C "$source_dir" --null --files-from=- --ignore-failed-read -cf - 2>/dev/null |
    tar -C "$1" -xf -
}

# build <clone> <preset> <extra configure option>: builds what goes in the package and packs it.
build() {
  local src=$1 preset=$2 option=$3
  (cd "$src" && cmake --preset "$preset" "$option" &&
    cmake --build --preset "$preset" --target all package_contents &&
    cd "build/$preset" && umask 0022 && cpack) >"$src/build.log" 2>&1 ||
    { echo "building the $preset package in $src fails:"; cat "$src/build.log"; exit 1; }
}

first=$work/a/tachometer
second=$work/elsewhere/at/another/depth/tachometer
mingw=x86_64-w64-mingw32-g++-posix
for src in "$first" "$second"; do
  # The second as someone whose files are group-writable by default; cpack, which writes
  # the modes of its own files into the .deb, runs as script/package runs it.
  if [ "$src" = "$second" ]; then umask 0002; fi
  clone "$src"
  build "$src" release -DTACHOMETER_BENCHMARKS=OFF
  if [ "$src" = "$first" ]; then
    built=$(cd "$src/build/release" && find . -name CMakeFiles -prune -o -name packages -prune \
      -o -type f -perm -u+x -print)
    if grep -v '^\./host/' <<<"$built" || grep -E 'tachometer_(null|x11|evdev)' <<<"$built"; then
      echo "a packager's build makes test or benchmark programs (above)"; exit 1
    fi
    ! grep 'warning:' "$src/build.log" || { echo "a packager's build warns (above)"; exit 1; }
  fi
  if command -v "$mingw" >/dev/null; then build "$src" windows-cross -DBUILD_TESTING=OFF; fi
done

same() {  # <what> <file in the first clone's build> <the same in the second's>
  local one two
  one=$(sha256sum <"$2") two=$(sha256sum <"$3")
  [ "$one" = "$two" ] || { echo "two builds of $1 differ: $one, $two"; exit 1; }
  echo "$1: ${one%% *}"
}
same "the .deb" "$first"/build/release/packages/*.deb "$second"/build/release/packages/*.deb
command -v "$mingw" >/dev/null || { echo "no $mingw: the ZIP cannot be built here"; exit $skip; }
same "the ZIP" "$first"/build/windows-cross/packages/*.zip \
  "$second"/build/windows-cross/packages/*.zip
