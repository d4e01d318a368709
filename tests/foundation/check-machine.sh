#!/bin/sh
# check-machine.sh OBJDUMP FORMAT DIST FILE...: every .exe/.dll in DIST and every FILE is of FORMAT.
set -u
objdump=$1 expected=$2 dist=$3
shift 3
status=0 count=0
for file in "$dist"/*.exe "$dist"/*.dll "$@"; do
  [ -f "$file" ] || continue
  count=$((count + 1))
  format=$("$objdump" -f "$file" 2>&1 | sed -n 's/.*file format \(.*\)$/\1/p' | head -n 1)
  if [ "$format" = "$expected" ]; then
    echo "ok   $file: $format"
  else
    echo "FAIL $file: '$format', expected '$expected'"
    status=1
  fi
done
[ "$count" -gt 0 ] || { echo "FAIL no Windows binaries found"; exit 1; }
exit $status
