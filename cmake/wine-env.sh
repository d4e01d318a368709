# Sourced by the scripts that run Windows programs: sets up Wine's environment.
# Needs $root (the project's top folder). KESTRAND_WINE_ARCH chooses the Wine:
#   win64 (default): the 64-bit Wine (wine64) in the prefix build/wineprefix;
#   win32: the 32-bit Wine (run by qemu's user-mode emulator on a 64-bit-only kernel) in a
#          32-bit prefix of its own, build/wineprefix32.
# Debian installs Wine's programs in /usr/lib/wine, which is not on PATH: every Wine program is
# resolved here to its full path, and nothing below calls one by its bare name.
KESTRAND_WINE_ARCH=${KESTRAND_WINE_ARCH:-win64}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ "$KESTRAND_WINE_ARCH" = win32 ]; then
  export WINEPREFIX="${KESTRAND_WINEPREFIX:-$root/build/wineprefix32}"
  export WINEARCH=win32
  kestrand_loader=wine
else
  export WINEPREFIX="${KESTRAND_WINEPREFIX:-$root/build/wineprefix}"
  export WINEARCH=win64
  kestrand_loader=wine64
fi

# The full path of a Wine program: Debian's folder first, then PATH.
kestrand_wine_program() {
  for dir in /usr/lib/wine /usr/lib64/wine /opt/wine-stable/bin; do
    [ -x "$dir/$1" ] && { echo "$dir/$1"; return 0; }
  done
  command -v "$1" 2>/dev/null
}
KESTRAND_WINE=$(kestrand_wine_program "$kestrand_loader" || true)
KESTRAND_WINESERVER=$(kestrand_wine_program wineserver || true)

# A display for programs that open windows: the caller's, or a shared virtual one.
kestrand_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  number=${KESTRAND_XVFB_DISPLAY:-77}
  # A socket left behind by a display that has gone away is no display.
  if [ -e "/tmp/.X11-unix/X$number" ] && ! xdpyinfo -display ":$number" >/dev/null 2>&1; then
    rm -f "/tmp/.X11-unix/X$number" "/tmp/.X$number-lock"
  fi
  if [ ! -e "/tmp/.X11-unix/X$number" ]; then
    if ! command -v Xvfb >/dev/null 2>&1; then
      echo "wine-run: no DISPLAY and no Xvfb; run the project's set-up first" >&2
      return 1
    fi
    Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    KESTRAND_XVFB_PID=$!
    tries=0
    while [ ! -e "/tmp/.X11-unix/X$number" ] && [ $tries -lt 50 ]; do sleep 0.1; tries=$((tries + 1)); done
  fi
  export DISPLAY=":$number"
}

# Makes the prefix once (serialised between parallel tests) and checks that Wine runs at all.
kestrand_wine_ready() {
  if [ -z "$KESTRAND_WINE" ] || [ -z "$KESTRAND_WINESERVER" ]; then
    echo "wine-run: Wine is not installed ($kestrand_loader and wineserver not found in /usr/lib/wine or on PATH); run the project's set-up first" >&2
    return 1
  fi
  kestrand_display || return 1
  if ! mkdir -p "$(dirname "$WINEPREFIX")" 2>/dev/null || ! : >>"$WINEPREFIX.lock" 2>/dev/null; then
    echo "wine-run: cannot create the Wine prefix $WINEPREFIX; Wine cannot start" >&2
    return 1
  fi
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.kestrand-ready" ]; then
      "$KESTRAND_WINESERVER" -k 2>/dev/null || true
      rm -rf "$WINEPREFIX"
      if ! "$KESTRAND_WINE" wineboot --init >"$WINEPREFIX.log" 2>&1 9>&-; then
        echo "wine-run: Wine could not create its prefix in $WINEPREFIX (see $WINEPREFIX.log)" >&2
        exit 1
      fi
      # wineboot returns before the server has written the registry: wait for the server to end.
      if ! "$KESTRAND_WINESERVER" -w >>"$WINEPREFIX.log" 2>&1 9>&-; then
        echo "wine-run: waiting for the Wine server of $WINEPREFIX failed (see $WINEPREFIX.log)" >&2
        exit 1
      fi
      if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "wine-run: Wine started but made no registry in $WINEPREFIX (see $WINEPREFIX.log)" >&2
        exit 1
      fi
      touch "$WINEPREFIX/.kestrand-ready"
    fi
    # Keep one server and Wine's own services running for the prefix, started here with no
    # inherited output: services started by a test program would hold its output pipe open
    # and ctest would wait for them.
    if ! kestrand_wine_server_running; then
      "$KESTRAND_WINESERVER" -p 2>/dev/null 9>&-
      "$KESTRAND_WINE" wineboot </dev/null >/dev/null 2>&1 9>&- || true
    fi
  ) 9>"$WINEPREFIX.lock"
}

# Ends the server of this prefix (and with it every program still running in it).
kestrand_wine_stop() {
  [ -n "$KESTRAND_WINESERVER" ] && [ -d "$WINEPREFIX" ] && "$KESTRAND_WINESERVER" -k 2>/dev/null
  return 0
}

# True when a Wine server serves this prefix (its socket lives in a folder named after the
# prefix's device and inode numbers).
kestrand_wine_server_running() {
  id=$(stat -c 'server-%D-%i' "$WINEPREFIX" 2>/dev/null) || return 1
  id=$(printf 'server-%s-%x' "$(echo "$id" | cut -d- -f2)" "$(echo "$id" | cut -d- -f3)")
  for socket in /tmp/wine-*/"$id"/socket /tmp/.wine-"$(id -u)"/"$id"/socket; do
    [ -S "$socket" ] && return 0
  done
  return 1
}
