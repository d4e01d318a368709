#!/bin/sh
# wine-harness-check.sh ARCH PROGRAM [ARGS...]: the test harness works on a fresh machine.
# Runs PROGRAM through the harness with a new, empty prefix and PATH holding only the system's
# folders (Debian keeps Wine's programs outside them), then checks that the prefix was made whole.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
arch=$1
shift
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrand-harness.XXXXXX")
prefix="$scratch/prefix"
cleanup() {
  (KESTRAND_WINE_ARCH=$arch KESTRAND_WINEPREFIX=$prefix; . "$root/cmake/wine-env.sh"; kestrand_wine_stop)
  rm -rf "$scratch"
}
trap cleanup EXIT

env -i HOME="${HOME:-/root}" PATH=/usr/sbin:/usr/bin:/sbin:/bin ${DISPLAY:+DISPLAY=$DISPLAY} \
  KESTRAND_WINE_ARCH="$arch" KESTRAND_WINEPREFIX="$prefix" "$root/cmake/wine-run.sh" "$@"
status=$?
if [ $status -ne 0 ]; then
  echo "FAIL the program exited with $status under a fresh $arch prefix"
  exit 1
fi
for file in system.reg user.reg .kestrand-ready; do
  if [ ! -f "$prefix/$file" ]; then
    echo "FAIL the fresh prefix lacks $file"
    exit 1
  fi
done
echo "ok   a fresh $arch prefix was made and ran the program with only the system's folders on PATH"
