#!/usr/bin/env bash
# build.sh BUILD...: configures and builds the named builds (native, win64, win32) under build/.
# native is two trees: build/native (sanitizers, the tests) and build/native-release (what
# dist/native receives). The Windows builds lay their stripped deliverables out in dist/<build>.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
mkdir -p "$root/build"

# build_tree NAME ARGS...: configure and build build/NAME.
build_tree() {
  name=$1
  shift
  if ! cmake -S "$root" -B "$root/build/$name" -G Ninja "$@" >"$root/build/$name.configure.log" 2>&1; then
    echo "build: configuring $name failed:" >&2
    tail -n 30 "$root/build/$name.configure.log" >&2
    return 1
  fi
  if ! cmake --build "$root/build/$name" -j "$(nproc)" >"$root/build/$name.build.log" 2>&1; then
    echo "build: building $name failed:" >&2
    grep -E 'error|Error|FAILED' "$root/build/$name.build.log" | head -n 40 >&2
    return 1
  fi
}

for build in "$@"; do
  case "$build" in
    native)
      build_tree native -DCMAKE_BUILD_TYPE=RelWithDebInfo || status=1
      build_tree native-release -DCMAKE_BUILD_TYPE=Release -DKESTRAND_SANITIZE=OFF -DBUILD_TESTING=OFF || status=1
      ;;
    win32 | win64)
      build_tree "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$build.cmake" || status=1
      ;;
    *)
      echo "build: unknown build '$build' (native, win64 or win32)" >&2
      status=1
      ;;
  esac
done
exit $status
