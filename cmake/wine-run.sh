#!/bin/sh
# Runs one Windows program under Wine for the Windows builds' tests: a project-local prefix made
# once and reused, no Wine debug output, and a virtual X display when none is set.
# KESTRAND_WINE_ARCH=win32 runs it under the 32-bit Wine in a prefix of its own (wine-run32.sh).
# The program's exit status is this script's; a Wine that cannot start is a failure with a message.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
. "$here/wine-env.sh"
kestrand_wine_ready || exit 125
exec "$KESTRAND_WINE" "$@"
