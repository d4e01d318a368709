#!/usr/bin/env bash
# Installs what is missing, builds the three builds and runs every test: natively, under the
# 64-bit Wine (win64) and under the 32-bit Wine (win32, what ships). Ends with one line
# "N passed, N failed, N skipped" (a skipped test is not counted as passed).
set -u
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
"$root/scripts/setup.sh" || { echo "0 passed, 1 failed, 0 skipped"; exit 1; }
mkdir -p build

# One virtual display for all Windows tests of this run, and one Wine server per prefix.
. "$root/cmake/wine-env.sh"
kestrand_display || { echo "0 passed, 1 failed, 0 skipped"; exit 1; }
stop_wine() {
  for arch in win64 win32; do
    (KESTRAND_WINE_ARCH=$arch; . "$root/cmake/wine-env.sh"; kestrand_wine_stop)
  done
  [ -n "${KESTRAND_XVFB_PID:-}" ] && kill "$KESTRAND_XVFB_PID" 2>/dev/null
  return 0
}
trap stop_wine EXIT

passed=0
failed=0
skipped=0
for build in native win64 win32; do
  echo "== $build: build"
  if ! "$root/scripts/build.sh" "$build"; then
    failed=$((failed + 1))
    echo "== $build: the build failed"
    continue
  fi
  if [ "$build" != native ]; then
    # The prefix is made before the tests start, so that no test's time limit pays for it.
    start=$(date +%s)
    if ! (KESTRAND_WINE_ARCH=$build; . "$root/cmake/wine-env.sh"; kestrand_wine_ready); then
      failed=$((failed + 1))
      echo "== $build: Wine cannot run this build's programs"
      continue
    fi
    echo "== $build: Wine ready in $(($(date +%s) - start)) s"
  fi
  echo "== $build: tests"
  log="$root/build/$build.test.log"
  ctest --test-dir "$root/build/$build" -j "$(nproc)" --output-on-failure --timeout 900 2>&1 | tee "$log" | grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|^ +Start +[0-9]+: ' || true
  summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$summary" ]; then
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$summary")
    # ctest counts a skipped test among the passed ones and lists it as "(Skipped)".
    skips=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log" || true)
    passed=$((passed + total - bad - skips))
    failed=$((failed + bad))
    skipped=$((skipped + skips))
  elif ! grep -q 'No tests were found' "$log"; then
    echo "== $build: ctest gave no summary"
    failed=$((failed + 1))
  fi
done

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
