#!/usr/bin/env bash
# Reads the version resource back out of tachometer.exe (wrestool extracts it, a reader of
# our own walks its VS_VERSIONINFO tree) and checks it against the project's version.
#
# Usage: version_resource_test.sh <tachometer.exe> <project version> <copyright line>
set -euo pipefail
exe=$1 version=$2 copyright=$3
skip=77

command -v wrestool >/dev/null || { echo "wrestool (icoutils) is missing"; exit $skip; }

# Prints the fixed part as FILEVERSION=a.b.c.d and PRODUCTVERSION=a.b.c.d, then every string
# of the StringFileInfo tables as Key=Value.
read_version_resource() {
  od -An -v -tu2 | awk '
    { for (i = 1; i <= NF; ++i) word[count++] = $i }
    function at(byte) { return word[byte / 2] }
    function align(byte) { return byte + (4 - byte % 4) % 4 }
    function text(byte,   s) {  # a NUL-terminated UTF-16 string; ASCII is all we expect
      for (s = ""; at(byte) != 0 && byte / 2 < count; byte += 2) s = s sprintf("%c", at(byte))
      return s
    }
    function dword(byte) { return at(byte) + 65536 * at(byte + 2) }
    function version(byte) {
      return int(at(byte + 2)) "." int(at(byte)) "." int(at(byte + 6)) "." int(at(byte + 4))
    }
    # One node: wLength, wValueLength, wType, key, padding, value, padding, children.
    function node(start, parent,   size, value_length, type, key, value, child) {
      size = at(start); value_length = at(start + 2); type = at(start + 4)
      key = text(start + 6)
      value = align(start + 6 + 2 * (length(key) + 1))
      if (key == "VS_VERSION_INFO" && value_length >= 52) {
        if (dword(value) != 4277077181) { print "BAD-SIGNATURE"; exit 1 }  # 0xFEEF04BD
        print "FILEVERSION=" version(value + 8)
        print "PRODUCTVERSION=" version(value + 16)
      }
      if (parent ~ /^[0-9A-Fa-f]+$/ && type == 1) print key "=" text(value)
      child = align(value + (type == 1 ? 2 * value_length : value_length))
      while (child < start + size && at(child) > 0) child = align(child + node(child, key))
      return size
    }
    END { if (count == 0) { print "EMPTY"; exit 1 } node(0, "") }'
}

resource=$(wrestool -x --raw --type=16 "$exe" | read_version_resource) ||
  { echo "no readable version resource in $exe: $resource"; exit 1; }
echo "$resource"

expect() {
  grep -qxF "$1" <<<"$resource" || { echo "the version resource lacks $1"; exit 1; }
}
expect "FILEVERSION=$version.0"
expect "PRODUCTVERSION=$version.0"
expect "FileVersion=$version"
expect "ProductVersion=$version"
expect "ProductName=tachometer"
expect "OriginalFilename=tachometer.exe"
expect "LegalCopyright=$copyright"
grep -q '^FileDescription=.' <<<"$resource" || { echo "no FileDescription"; exit 1; }
