#!/usr/bin/env bash
# Installs what is missing, builds everything and tells where the deliverables are.
set -u
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh" || exit 1
mkdir -p "$root/build"
"$root/scripts/build.sh" native win64 win32 || exit 1
echo "The deliverables are laid out as a user receives them:"
for build in win32 win64 native; do
  echo "  $root/dist/$build/"
  ls -1 "$root/dist/$build" 2>/dev/null | sed 's/^/    /'
done
