#!/bin/sh
# Plays the road of one download end to end, under Wine, with the plug-in of the win64 build and
# the two stand-ins of its tests (a browser and the download manager), and tells each step:
#   scripts/play-download.sh [URL]
# Three rounds: the download manager runs (the URL goes through "Parameter" and a message), it
# does not run (the plug-in starts it), and there is nothing to start (the support page).
# The registry values it changes are put back at the end. Not while the plug-in tests run:
# both use the same registry key and the download manager's window class.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KESTRAND_BUILD_DIR:-$root/build/win64}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-win64.cmake" >/dev/null
fi
echo "Building the plug-in and the stand-ins in $build ..."
cmake --build "$build" --target NPKestrand browser_standin download_manager_standin >/dev/null
echo
exec "$root/cmake/wine-run.sh" "$build/tests/plugin/browser_standin.exe" "$@"
