#!/usr/bin/env bash
# bench-host.sh: the native host's peak memory over a typical browser session (the declared pairs,
# five hand-offs to the running download manager stand-in, the declared pairs again, on one
# connection), under Wine: the win32 build (what ships, under the 32-bit Wine) and the win64 one,
# where they are built. Prints rows of scripts/bench.sh's table; a build that is missing or gives
# no figures is a row that says so. No test asserts these figures. Wine reads the figures of the
# Linux process: under the 32-bit Wine that is qemu's, whose own code cache is counted in.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)

for build in win32 win64; do
  tree=$root/build/$build
  work="KestrandHost peak memory, declared + 5 hand-offs ($build under Wine)"
  [ "$build" = win32 ] && work="KestrandHost peak memory, declared + 5 hand-offs (win32 under Wine, qemu included)"
  if [ ! -f "$tree/build.ninja" ] ||
    ! cmake --build "$tree" --target host_memory_bench >>"$root/build/bench.build.log" 2>&1; then
    echo "| $work | no $build build (scripts/build.sh $build) | - | - | - |"
    continue
  fi
  runner=$root/cmake/wine-run.sh
  [ "$build" = win32 ] && runner=$root/cmake/wine-run32.sh
  figures=$("$runner" "$tree/tests/host/host_memory_bench.exe" 2>/dev/null) || figures=""
  working=$(printf '%s\n' "$figures" | sed -n 's/^peak working set\t//p')
  private=$(printf '%s\n' "$figures" | sed -n 's/^peak private bytes\t//p')
  if [ -z "$working" ] || [ -z "$private" ]; then
    echo "| $work | no figures (host_memory_bench.exe failed under Wine) | - | - | - |"
    continue
  fi
  echo "| $work | working set $working, private bytes $private | - | - | - |"
done
