#!/usr/bin/env bash
# restool version / set-version on a copy of the fixture module, and of a real module if given:
#   restool-version.sh RESTOOL FIXTURE_DLL [REAL_MODULE]
set -euo pipefail
restool=$1
fixture=$2
real=${3:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
copy="$scratch/plugin.dll"
cp "$fixture" "$copy"

fail() { echo "FAIL: $*" >&2; exit 1; }

"$restool" version "$copy" > "$scratch/before"
# The fixed record's two numbers, then the 15 pairs.
[ "$(wc -l < "$scratch/before")" -eq 17 ] || fail "expected 2 numbers and 15 pairs"
[ "$(sed -n 1,2p "$scratch/before")" = "$(printf 'FILEVERSION\t1.0.0.25\nPRODUCTVERSION\t1.0.0.25')" ] || fail "numbers"
[ "$(sed -n 6p "$scratch/before")" = "$(printf 'FileExtents\tzip|rar|')" ] || fail "fourth pair"
[ "$(sed -n 17p "$scratch/before")" = "$(printf 'SpecialBuild\t')" ] || fail "empty last value"
# An index picks the resource; the second version resource lists after the first.
[ "$("$restool" version "$copy" 26)" = "$(printf 'FILEVERSION\t2.1.0.0\nPRODUCTVERSION\t0.0.0.0\nComments\tsecond\nFileVersion\t2.1')" ] ||
  fail "index 26"
if "$restool" version "$copy" 0 2> /dev/null; then fail "index 0 is raw data"; fi
if "$restool" version "$copy" 1x 2> /dev/null; then fail "1x is no index"; fi

# A change touches its own line only, the key keeping its stored spelling; a new key comes last.
"$restool" set-version "$copy" fileextents "7z|" > /dev/null
"$restool" set-version "$copy" "Added Key" "a value" > /dev/null
"$restool" version "$copy" > "$scratch/after"
{ sed '6s/.*/FileExtents\t7z|/' "$scratch/before"; printf 'Added Key\ta value\n'; } > "$scratch/expected"
diff "$scratch/expected" "$scratch/after" || fail "set-version changed more than its value"

# The rest of the module is as it was: same listing apart from the version resource's size.
"$restool" list "$fixture" | grep -v $'\t16\t' > "$scratch/list-before"
"$restool" list "$copy" | grep -v $'\t16\t' > "$scratch/list-after"
diff "$scratch/list-before" "$scratch/list-after" || fail "other resources changed"

# A module nobody here wrote: one value changes, every other line and resource stays.
if [ -n "$real" ] && [ -f "$real" ]; then
  copy="$scratch/real.dll"
  cp "$real" "$copy"
  "$restool" version "$copy" > "$scratch/real-before"
  line=$(grep -n $'^FileDescription\t' "$scratch/real-before" | cut -d: -f1)
  [ -n "$line" ] || fail "no FileDescription in $real"
  "$restool" set-version "$copy" FileDescription "Changed by restool" > /dev/null
  "$restool" version "$copy" > "$scratch/real-after"
  sed "${line}s/.*/FileDescription\tChanged by restool/" "$scratch/real-before" > "$scratch/real-expected"
  diff "$scratch/real-expected" "$scratch/real-after" || fail "set-version on $real changed more than its value"
  "$restool" list "$real" | grep -v $'\t16\t' > "$scratch/real-list-before"
  "$restool" list "$copy" | grep -v $'\t16\t' > "$scratch/real-list-after"
  diff "$scratch/real-list-before" "$scratch/real-list-after" || fail "other resources of $real changed"
fi
echo "restool version and set-version: ok"
