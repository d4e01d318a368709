# Sourced by the scripts that run Windows programs: sets up Wine's environment.
# Needs $root (the project's top folder).
export WINEPREFIX="${KESTRAND_WINEPREFIX:-$root/build/wineprefix}"
export WINEDEBUG=-all
export WINEARCH=win64
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

KESTRAND_WINE=""
for candidate in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$candidate" >/dev/null 2>&1; then KESTRAND_WINE=$(command -v "$candidate"); break; fi
done

# A display for programs that open windows: the caller's, or a shared virtual one.
kestrand_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  number=${KESTRAND_XVFB_DISPLAY:-77}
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
  if [ -z "$KESTRAND_WINE" ]; then
    echo "wine-run: Wine is not installed (wine64); run the project's set-up first" >&2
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
      rm -rf "$WINEPREFIX"
      if ! "$KESTRAND_WINE" wineboot --init >"$WINEPREFIX.log" 2>&1; then
        echo "wine-run: Wine could not create its prefix in $WINEPREFIX (see $WINEPREFIX.log)" >&2
        exit 1
      fi
      wineserver -w 2>/dev/null || true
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
      wineserver -p 2>/dev/null 9>&-
      "$KESTRAND_WINE" wineboot </dev/null >/dev/null 2>&1 9>&- || true
    fi
  ) 9>"$WINEPREFIX.lock"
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
