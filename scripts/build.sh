#!/usr/bin/env bash
# build.sh BUILD...: configures and builds the named builds (native, win64, win32) under build/.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
mkdir -p "$root/build"
for build in "$@"; do
  args=(-S "$root" -B "$root/build/$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ "$build" != native ] && args+=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$build.cmake")
  if ! cmake "${args[@]}" >"$root/build/$build.configure.log" 2>&1; then
    echo "build: configuring $build failed:" >&2
    tail -n 30 "$root/build/$build.configure.log" >&2
    status=1
    continue
  fi
  if ! cmake --build "$root/build/$build" -j "$(nproc)" >"$root/build/$build.build.log" 2>&1; then
    echo "build: building $build failed:" >&2
    grep -E 'error|Error|FAILED' "$root/build/$build.build.log" | head -n 40 >&2
    status=1
  fi
done
exit $status
