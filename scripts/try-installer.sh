#!/usr/bin/env bash
# try-installer.sh [FOLDER]: installs dist/win32/KestrandSetup.exe silently into a new 32-bit Wine
# prefix in FOLDER (default: a new folder under /tmp) and lists what it did: the files it added
# and the registry keys it wrote (the browsers' native messaging hosts too). The prefix stays,
# with the commands to look further printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
setup="$root/dist/win32/KestrandSetup.exe"
if [ ! -f "$setup" ]; then
  echo "try-installer: $setup is missing; build it first: scripts/build.sh win32" >&2
  exit 1
fi
scratch=${1:-$(mktemp -d /tmp/kestrand-setup.XXXXXX)}
mkdir -p "$scratch"
KESTRAND_WINE_ARCH=win32
KESTRAND_WINEPREFIX="$scratch/prefix"
. "$root/cmake/wine-env.sh"
wine=$KESTRAND_WINE
wineserver=$KESTRAND_WINESERVER
[ -n "$wine" ] && [ -n "$wineserver" ] || { echo "try-installer: the 32-bit Wine is not installed; run scripts/setup.sh" >&2; exit 1; }
kestrand_display
# No desktop entries on this machine for the shortcut, no Mono or Gecko prompts.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

echo "Making the Wine prefix $WINEPREFIX (takes a minute)..."
"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -w
(cd "$WINEPREFIX/drive_c" && find . -path ./users -prune -o -print | sort) >"$scratch/files-before"

echo "Installing: wine KestrandSetup.exe /S"
set +e
"$wine" "$setup" /S
status=$?
set -e
"$wineserver" -w
echo "Exit code: $status"

echo
echo "Files and folders added under drive_c:"
(cd "$WINEPREFIX/drive_c" && find . -path ./users -prune -o -print | sort) >"$scratch/files-after"
comm -13 "$scratch/files-before" "$scratch/files-after" | sed 's/^\./  C:/'
# A shortcut for the current user only lands in the user's folder, left out above.
(cd "$WINEPREFIX/drive_c" && find ./users -name 'Kestrand PlugTuner.lnk' | sed 's/^\./  C:/')

# Prints the sections of a Wine registry file whose key line holds one of the texts in $keys
# (lower case, backslashes doubled as in the file), values included.
sections() {
  awk -v hive="$2" '
    BEGIN { n = split(ENVIRON["keys"], wanted, " ") }
    /^\[/ { show = 0; line = tolower($0)
            for (i = 1; i <= n; i++) if (index(line, wanted[i])) show = 1
            if (show) { key = substr($0, 2, index($0, "]") - 2); gsub(/\\\\/, "\\", key); print "  " hive "\\" key }
            next }
    /^$/ { show = 0 }
    show && !/^#/ { line = $0; gsub(/\\\\/, "\\", line); print "      " line }' "$1"
}
export keys='\\mozillaplugins\\@ \\uninstall\\kestrand] \\brannwick\\kestrand\\console] \\nativemessaginghosts\\com.brannwick.kestrand]'
echo
echo "Registry keys written:"
sections "$WINEPREFIX/system.reg" HKLM
sections "$WINEPREFIX/user.reg" HKCU

echo
echo "To look further or take it back:"
echo "  WINEPREFIX=$WINEPREFIX WINEARCH=win32 $wine 'C:\\Program Files\\Kestrand\\PlugTuner.exe'"
echo "  WINEPREFIX=$WINEPREFIX WINEARCH=win32 $wine 'C:\\Program Files\\Kestrand\\Uninstall.exe' /S"
echo "  rm -rf $scratch"
exit "$status"
