#!/usr/bin/env bash
# bench-browser.sh [RUNS]: the time from a download's start in Debian's chromium and firefox-esr to
# the download manager's receipt of its URL, warm and cold (tests/browser/bench.mjs), through the
# extension and the shipped host of the win32 build (KESTRAND_WIN32_BUILD names another tree).
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
win32=${KESTRAND_WIN32_BUILD:-$root/build/win32}
config=$win32/tests/browser/browser-tests.json
if [ ! -f "$config" ]; then
  echo "bench-browser: $win32 has no browser tests; build it first (scripts/build.sh win32)" >&2
  exit 1
fi
"$root/scripts/setup.sh" || exit 1
KESTRAND_WINE_ARCH=win32
. "$root/cmake/wine-env.sh"
kestrand_display || exit 1
kestrand_wine_ready || exit 1
echo
echo "Browser hand-off ($(date -u '+%Y-%m-%d %H:%M UTC'), load $(cut -d' ' -f1 /proc/loadavg))"
node "$root/tests/browser/bench.mjs" "$config" "$runs"
status=$?
[ -n "${KESTRAND_XVFB_PID:-}" ] && kill "$KESTRAND_XVFB_PID" 2>/dev/null
exit $status
