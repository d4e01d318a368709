#!/usr/bin/env bash
# Opens PlugTuner (the win64 build, under Wine) on a scratch copy of the freshly built plug-in,
# with the remembered path set to that copy.
#   scripts/run-plugtuner.sh                 with a display: a real window, until you close it;
#                                            without one: a virtual display, a screenshot of the
#                                            window is saved and its path printed
#   scripts/run-plugtuner.sh --screenshots   pictures of both windows (the main window and the
#                                            "New MIME Type" dialog), on a virtual display
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${KESTRAND_WIN64_BUILD:-$root/build/win64}
mode=${1:-run}

mkdir -p "$root/build"
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-win64.cmake" \
    >"$root/build/run-plugtuner.log" 2>&1 || { echo "run-plugtuner: configuring failed, see $root/build/run-plugtuner.log" >&2; exit 1; }
fi
targets=(PlugTuner NPKestrand)
[ "$mode" = "--screenshots" ] && targets+=(plugtuner_screenshots)
cmake --build "$build_dir" --target "${targets[@]}" >>"$root/build/run-plugtuner.log" 2>&1 ||
  { echo "run-plugtuner: building failed, see $root/build/run-plugtuner.log" >&2; exit 1; }

scratch="$root/build/plugtuner-scratch"
mkdir -p "$scratch"
cp -f "$root/dist/win64/NPKestrand.dll" "$scratch/NPKestrand.dll"
chmod u+w "$scratch/NPKestrand.dll"

virtual=0
if [ -z "${DISPLAY:-}" ] || [ "$mode" = "--screenshots" ]; then
  # A display of our own, and a Wine prefix that draws window frames itself (there is no window
  # manager on a virtual display to draw them).
  virtual=1
  unset DISPLAY
  export KESTRAND_XVFB_DISPLAY=${KESTRAND_XVFB_DISPLAY_PLUGTUNER:-93}
  export KESTRAND_WINEPREFIX="$root/build/wineprefix-plugtuner"
fi
. "$root/cmake/wine-env.sh"
kestrand_wine_ready || exit 1
if [ $virtual -eq 1 ]; then
  "$KESTRAND_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
fi
plugin_path=$("$KESTRAND_WINE" winepath -w "$scratch/NPKestrand.dll" 2>/dev/null | tr -d '\r')
"$KESTRAND_WINE" reg add 'HKCU\Software\Brannwick\Kestrand\Console' /v Plug-In /t REG_SZ /d "$plugin_path" /f >/dev/null 2>&1

if [ "$mode" = "--screenshots" ]; then
  shots="$root/build/screenshots"
  "$KESTRAND_WINE" "$build_dir/tests/editor/plugtuner_screenshots.exe" "$scratch/NPKestrand.dll" "$shots" >/dev/null 2>&1
  for name in plugtuner-main plugtuner-input; do
    [ -f "$shots/$name.bmp" ] || { echo "run-plugtuner: no picture $name" >&2; exit 1; }
    convert "$shots/$name.bmp" "$shots/$name.png" && rm -f "$shots/$name.bmp"
    echo "$shots/$name.png"
  done
  exit 0
fi

if [ $virtual -eq 0 ]; then
  exec "$KESTRAND_WINE" "$root/dist/win64/PlugTuner.exe"
fi

"$KESTRAND_WINE" "$root/dist/win64/PlugTuner.exe" &
program=$!
sleep 8
shot="$root/build/screenshots/plugtuner.png"
mkdir -p "$(dirname "$shot")"
import -display "$DISPLAY" -window root -trim +repage "$shot"
kill "$program" 2>/dev/null
wait "$program" 2>/dev/null
echo "$shot"
