#!/usr/bin/env bash
# restool on a full disk (a small tmpfs, so root only): the save and the export fail, name the
# file the user gave rather than the hidden temporary file, and leave the target as it was.
#   restool-full-disk.sh RESTOOL MODULE_WITH_STRINGS
# Exits 77 (skipped) where no tmpfs can be mounted.
set -euo pipefail
restool=$1
mnt=$(mktemp -d)
if ! mount -t tmpfs -o size=256k tmpfs "$mnt" 2> /dev/null; then
  rmdir "$mnt"
  echo "skipped: cannot mount a tmpfs here (needs root)"
  exit 77
fi
trap 'umount "$mnt"; rmdir "$mnt"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$2" "$mnt/module.dll"
echo "old text" > "$mnt/out.txt"
# Fill the disk to its last byte.
dd if=/dev/zero of="$mnt/filler" bs=4k 2> /dev/null || true
cp "$mnt/module.dll" /tmp/restool-full-disk-before.$$
trap 'umount "$mnt"; rmdir "$mnt"; rm -f /tmp/restool-full-disk-before.$$' EXIT

status=0
err=$("$restool" set-version "$mnt/module.dll" FileVersion 1.2.3.4 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "set-version on a full disk exited $status"
grep -q "Cannot write $mnt/module.dll" <<< "$err" || fail "set-version's error does not name the module: $err"
grep -q "No space left on device" <<< "$err" || fail "set-version's error does not give the reason: $err"
cmp -s /tmp/restool-full-disk-before.$$ "$mnt/module.dll" || fail "set-version on a full disk changed the module"

status=0
err=$("$restool" export "$mnt/module.dll" 0 "$mnt/out.txt" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "export on a full disk exited $status"
grep -q "Cannot write $mnt/out.txt" <<< "$err" || fail "export's error does not name OUT: $err"
[ "$(cat "$mnt/out.txt")" = "old text" ] || fail "export on a full disk truncated OUT"
[ -z "$(ls -A "$mnt" | grep '^\.')" ] || fail "temporary files left on the full disk: $(ls -A "$mnt")"
echo "restool on a full disk: ok"
