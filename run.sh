#!/usr/bin/env bash
# Installs what is missing, builds everything, then opens PlugTuner (the 64-bit build, under
# Wine) on a scratch copy of the freshly built plug-in: in a real window when a display exists,
# otherwise on a virtual display, saving a screenshot and printing its path.
set -u
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh" || exit 1
mkdir -p "$root/build"
"$root/scripts/build.sh" native win64 win32 || exit 1
echo "The programs are laid out as a user receives them in $root/dist/win32 (what ships),"
echo "$root/dist/win64 (the same, 64-bit) and $root/dist/native (command-line tools)."
exec "$root/scripts/run-plugtuner.sh"
