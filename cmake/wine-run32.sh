#!/bin/sh
# Runs one 32-bit Windows program under the 32-bit Wine: the win32 build's test runner.
KESTRAND_WINE_ARCH=win32 exec "$(cd "$(dirname "$0")" && pwd)/wine-run.sh" "$@"
