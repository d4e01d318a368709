#!/usr/bin/env bash
# bench.sh [RUNS]: runs every benchmark and prints one table, each figure beside its peer measured
# in the same run (medians of RUNS runs, 7 by default). The machine is shared: run it when it is
# quiet, or read the ratios rather than the times.
#
#   restool list      against wrestool -l (icoutils), on Wine's shell32.dll and on the 20k module
#   restool resave    against a durable copy of the same file (dd conv=fsync); peak memory
#                     against the file's size
#   scaling           20,000 resources against 10,000 (list, resave, open in process); restool
#                     import of 64,000 string lines against 16,000
#   open in process   against reading the file into memory (engine_open_bench)
#   under Wine        the portable open against Wine's resource API, and PlugTuner ready with a
#                     5,000-line catalogue against an empty Win32 program's window (win64 build)
#   version stamping  four version fields in one restool call against the npm packages rcedit (its
#                     Windows program under Wine, Wine server kept running) and resedit-cli (Node;
#                     on stripped copies, as it refuses files with symbols): on Wine's shell32.dll
#                     and on each of 40 small Wine modules; and restool list against wrestool -l on
#                     the same 40 modules, where the start-up cost per file shows; restool.exe
#                     (win64 build) under Wine against rcedit under Wine on the same inputs, both
#                     with the Wine server kept running. The peers are
#                     installed into build/peers with npm, for the benchmark only; a row whose peer
#                     cannot be installed or run is left out with a note.
#
# Release programs come from build/bench, a release tree with the benchmark programs (made here
# when missing; KESTRAND_BENCH_BUILD names another), the Windows ones from build/win64 (KESTRAND_WIN64_BUILD); the Wine part is
# skipped with a note when that build is absent.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
release=${KESTRAND_BENCH_BUILD:-$root/build/bench}
win64=${KESTRAND_WIN64_BUILD:-$root/build/win64}
shell32=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/shell32.dll
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrand-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "bench: $*" >&2
  exit 1
}

command -v wrestool >/dev/null || fail "wrestool (icoutils) is missing; run scripts/setup.sh"
mkdir -p "$root/build"
if [ ! -f "$release/build.ninja" ]; then
  cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRAND_SANITIZE=OFF \
    >"$root/build/bench.configure.log" 2>&1 || fail "configuring $release failed (build/bench.configure.log)"
fi
cmake --build "$release" --target restool make_bench_module engine_open_bench >"$root/build/bench.build.log" 2>&1 ||
  fail "building the benchmarks failed (build/bench.build.log)"
# A release build delivers restool to dist/native, a sanitized one into its own dist folder.
restool=$root/dist/native/restool
[ -x "$release/dist/restool" ] && restool=$release/dist/restool
[ -x "$restool" ] || fail "no restool built by $release"

"$release/tests/pe/make_bench_module" "$work/m20k.dll" 20000 || fail "making the 20k module failed"
"$release/tests/pe/make_bench_module" "$work/m10k.dll" 10000 || fail "making the 10k module failed"

# seconds_now: the wall clock with microseconds.
seconds_now() { echo "${EPOCHREALTIME/,/.}"; }

# median_ms PREPARE -- COMMAND...: median wall time of COMMAND in milliseconds; PREPARE (a shell
# command, may be :) runs before each run, untimed.
median_ms() {
  local prepare=$1
  shift 2
  local times=()
  for ((run = 0; run < runs; run++)); do
    eval "$prepare" || fail "preparing \"$*\" failed"
    local start end
    start=$(seconds_now)
    "$@" >/dev/null 2>&1 || fail "\"$*\" failed"
    end=$(seconds_now)
    times+=("$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", (e - s) * 1000 }')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# peak_mb COMMAND...: the peak resident memory of one run, in MB.
peak_mb() {
  /usr/bin/time -f '%M' -o "$work/peak" "$@" >/dev/null 2>&1 || fail "\"$*\" failed"
  awk '{ printf "%.1f", $1 / 1024 }' "$work/peak"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
size_mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1e6 }'; }
# verdict VALUE LIMIT: met when VALUE <= LIMIT.
verdict() { awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l) ? "met" : "NOT met" }'; }

rows=()
row() { rows+=("$(printf '| %s | %s | %s | %s | %s |' "$@")"); }

# restool list against wrestool -l.
for module in "$shell32" "$work/m20k.dll"; do
  name=$(basename "$module")
  [ "$module" = "$work/m20k.dll" ] && name="20k module"
  ours=$(median_ms : -- "$restool" list "$module")
  peer=$(median_ms : -- wrestool -l "$module")
  r=$(ratio "$ours" "$peer")
  row "restool list, $name ($(size_mb "$module") MB)" "$ours ms" "wrestool -l: $peer ms" "$r" "<= 1.00: $(verdict "$r" 1.00)"
done

# restool resave against a durable copy; each run rewrites a fresh copy. Both start from a synced
# disk: otherwise the copy just made is still being written back while the run is timed, and the
# replaced file's unwritten pages are thrown away inside it.
declare -A resave_ms
for count in 20k 10k; do
  module=$work/m$count.dll
  resave_ms[$count]=$(median_ms "cp '$module' '$work/resave.dll' && sync" -- "$restool" resave "$work/resave.dll")
done
copy=$(median_ms "rm -f '$work/copy.dll' && sync" -- dd if="$work/m20k.dll" of="$work/copy.dll" bs=1M conv=fsync)
r=$(ratio "${resave_ms[20k]}" "$copy")
row "restool resave, 20k module" "${resave_ms[20k]} ms" "dd conv=fsync: $copy ms" "$r" "<= 3.00: $(verdict "$r" 3.00)"
cp "$work/m20k.dll" "$work/resave.dll"
peak=$(peak_mb "$restool" resave "$work/resave.dll")
file=$(size_mb "$work/m20k.dll")
r=$(ratio "$peak" "$file")
row "restool resave, peak memory" "$peak MB" "file size: $file MB" "$r" "<= 1.50: $(verdict "$r" 1.50)"

# Scaling, whole processes.
list20=$(median_ms : -- "$restool" list "$work/m20k.dll")
list10=$(median_ms : -- "$restool" list "$work/m10k.dll")
r=$(ratio "$list20" "$list10")
row "scaling: restool list, 20k / 10k" "$list20 ms" "$list10 ms" "$r" "<= 2.30: $(verdict "$r" 2.30)"
r=$(ratio "${resave_ms[20k]}" "${resave_ms[10k]}")
row "scaling: restool resave, 20k / 10k" "${resave_ms[20k]} ms" "${resave_ms[10k]} ms" "$r" "<= 2.30: $(verdict "$r" 2.30)"

# restool import of string lines, 64,000 against 16,000 (4,000 and 1,000 new string tables), each
# into a fresh copy of a small module: linear when the ratio stays near 4.
"$release/tests/pe/make_bench_module" "$work/small.dll" 10 || fail "making the small module failed"
declare -A import_ms
for lines in 64000 16000; do
  awk -v n="$lines" 'BEGIN { for (i = 1; i <= n; i++) printf "line %d\r\n", i }' > "$work/lines$lines.txt"
  import_ms[$lines]=$(median_ms "cp '$work/small.dll' '$work/import.dll'" -- \
    "$restool" import "$work/import.dll" strings "$work/lines$lines.txt")
done
r=$(ratio "${import_ms[64000]}" "${import_ms[16000]}")
row "scaling: restool import, 64,000 / 16,000 lines" "${import_ms[64000]} ms" "${import_ms[16000]} ms" "$r" \
  "<= 4.60: $(verdict "$r" 4.60)"

# Open in process, against reading the file into memory; its scaling.
open_out=$("$release/tests/pe/engine_open_bench" "$work/m20k.dll" "$work/m10k.dll") || fail "engine_open_bench failed"
open20=$(echo "$open_out" | awk 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "resources") { print $(i + 3); exit } }')
read20=$(echo "$open_out" | awk 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "memory") { print $(i + 1); exit } }')
open10=$(echo "$open_out" | awk 'NR == 2 { for (i = 1; i <= NF; i++) if ($i == "resources") { print $(i + 3); exit } }')
r=$(ratio "$open20" "$read20")
row "open in process, 20k module" "$open20 ms" "read into memory: $read20 ms" "$r" "<= 1.50: $(verdict "$r" 1.50)"
r=$(ratio "$open20" "$open10")
row "scaling: open in process, 20k / 10k" "$open20 ms" "$open10 ms" "$r" "<= 2.30: $(verdict "$r" 2.30)"

# Under Wine: the portable open against Wine's resource API; PlugTuner against an empty program.
wine_note=""
wine_restool=""
if [ -f "$win64/build.ninja" ] &&
  cmake --build "$win64" --target engine_open_bench plugtuner_benchmark restool >>"$root/build/bench.build.log" 2>&1; then
  # A Windows build delivers restool.exe to dist/win64 of its source tree.
  [ -f "$root/dist/win64/restool.exe" ] && wine_restool=$root/dist/win64/restool.exe
  wine_run="$root/cmake/wine-run.sh"
  api_out=$("$wine_run" "$win64/tests/pe/engine_open_bench.exe" "Z:$work/m20k.dll" "Z:$work/m10k.dll" 2>/dev/null) ||
    api_out=""
  ours=$(echo "$api_out" | awk 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "resources") { print $(i + 3); exit } }')
  api=$(echo "$api_out" | awk 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "API") { print $(i + 1); exit } }')
  if [ -n "$ours" ] && [ -n "$api" ]; then
    r=$(ratio "$ours" "$api")
    row "open under Wine, 20k module" "$ours ms" "Wine's resource API: $api ms" "$r" "<= 1.00: $(verdict "$r" 1.00)"
  else
    wine_note="${wine_note}engine_open_bench.exe gave no figures under Wine. "
  fi
  tuner_out=$(cd "$win64/tests/editor" && "$wine_run" ./plugtuner_benchmark.exe "$runs" 2>/dev/null) || tuner_out=""
  tuner=$(echo "$tuner_out" | awk '/^5000-line catalogue/ { for (i = 1; i <= NF; i++) if ($i == "median") { print $(i + 1) * 1000; exit } }')
  empty=$(echo "$tuner_out" | awk '/^empty Win32 program/ { for (i = 1; i <= NF; i++) if ($i == "median") { print $(i + 1) * 1000; exit } }')
  if [ -n "$tuner" ] && [ -n "$empty" ]; then
    after=$(awk -v a="$tuner" -v b="$empty" 'BEGIN { printf "%.0f", a - b }')
    row "PlugTuner ready, 5,000-line catalogue" "$tuner ms" "empty Win32 program: $empty ms" "+$after ms" "<= +150 ms: $(verdict "$after" 150)"
  else
    wine_note="${wine_note}plugtuner_benchmark.exe gave no figures under Wine. "
  fi
else
  wine_note="No win64 build in $win64 (scripts/build.sh win64): the Wine figures are missing. "
fi

# Version stamping beside the peers. Four fields: the two versions, CompanyName, FileDescription.
peers=$root/build/peers
stamp_note=""
if [ ! -d "$peers/node_modules/rcedit" ] || [ ! -d "$peers/node_modules/resedit-cli" ]; then
  mkdir -p "$peers"
  npm install --no-audit --no-fund --prefix "$peers" rcedit resedit-cli >"$root/build/bench.npm.log" 2>&1 ||
    stamp_note="npm could not install rcedit and resedit-cli (build/bench.npm.log). "
fi
rcedit_exe=$peers/node_modules/rcedit/bin/rcedit-x64.exe
resedit_js=$peers/node_modules/resedit-cli/dist/cli.js
have_rcedit=false
if [ -f "$rcedit_exe" ] && (. "$root/cmake/wine-env.sh" && kestrand_wine_ready) >/dev/null 2>&1; then
  . "$root/cmake/wine-env.sh"
  # One Wine server for every rcedit run, as on a build machine that keeps Wine up.
  "$KESTRAND_WINESERVER" -p 2>/dev/null
  trap '"$KESTRAND_WINESERVER" -k 2>/dev/null; rm -rf "$work"' EXIT
  "$KESTRAND_WINE" "$rcedit_exe" --help >/dev/null 2>&1 && have_rcedit=true
fi
$have_rcedit || stamp_note="${stamp_note}rcedit (under Wine) is not available: its rows are left out. "
have_resedit=false
[ -f "$resedit_js" ] && command -v node >/dev/null && node "$resedit_js" --help >/dev/null 2>&1 && have_resedit=true
$have_resedit || stamp_note="${stamp_note}resedit-cli is not available: its rows are left out. "

restool_stamp() { "$restool" set-version "$1" FileVersion 1.2.3.4 ProductVersion 1.2.3.4 CompanyName Example FileDescription Stamped; }
rcedit_stamp() {
  "$KESTRAND_WINE" "$rcedit_exe" "Z:$1" --set-file-version 1.2.3.4 --set-product-version 1.2.3.4 \
    --set-version-string CompanyName Example --set-version-string FileDescription Stamped
}
resedit_stamp() {
  node "$resedit_js" --in "$1" --out "$1.out" --file-version 1.2.3.4 --product-version 1.2.3.4 \
    --company-name Example --file-description Stamped
}
restool_exe_stamp() {
  "$KESTRAND_WINE" "$wine_restool" set-version "Z:$1" FileVersion 1.2.3.4 ProductVersion 1.2.3.4 CompanyName Example \
    FileDescription Stamped
}
restool_list() { "$restool" list "$1"; }
wrestool_list() { wrestool -l "$1"; }
# each FUNCTION FOLDER: FUNCTION on every module of FOLDER, one process after the other.
each() {
  local file
  for file in "$2"/*.dll; do "$1" "$file" || return 1; done
}

strip_copy() { x86_64-w64-mingw32-strip -o "$2" "$1" 2>/dev/null || cp "$1" "$2"; }
strip_copy "$shell32" "$work/shell32-stripped.dll"
ours=$(median_ms "cp '$shell32' '$work/stamp.dll'" -- restool_stamp "$work/stamp.dll")
# peer_row WORK OURS LABEL TARGET PREPARE -- COMMAND...: the peer's median beside ours, or a note
# when the peer fails on the input.
peer_row() {
  local work_name=$1 ours_ms=$2 label=$3 target=$4 prepare=$5 peer_ms
  shift 6
  if peer_ms=$(median_ms "$prepare" -- "$@" 2>/dev/null); then
    local r
    r=$(ratio "$ours_ms" "$peer_ms")
    row "$work_name" "$ours_ms ms" "$label: $peer_ms ms" "$r" "$([ "$target" = - ] && echo "(no target)" || echo "<= $target: $(verdict "$r" "$target")")"
  else
    stamp_note="${stamp_note}$label failed on the input of \"$work_name\": its row is left out. "
  fi
}
if $have_rcedit; then
  peer_row "4 version fields, shell32.dll, one call" "$ours" "rcedit (Wine)" 0.50 "cp '$shell32' '$work/stamp.dll'" -- \
    rcedit_stamp "$work/stamp.dll"
fi
# restool.exe against rcedit, both under Wine: what a build machine that runs the Windows tools sees.
have_wine_restool=false
$have_rcedit && [ -n "$wine_restool" ] && have_wine_restool=true
$have_rcedit && ! $have_wine_restool && stamp_note="${stamp_note}No restool.exe from $win64: its rows under Wine are left out. "
if $have_wine_restool; then
  ours_wine=$(median_ms "cp '$shell32' '$work/stamp.dll'" -- restool_exe_stamp "$work/stamp.dll")
  peer_row "restool.exe under Wine: 4 version fields, shell32.dll, one call" "$ours_wine" "rcedit (Wine)" 1.00 \
    "cp '$shell32' '$work/stamp.dll'" -- rcedit_stamp "$work/stamp.dll"
fi
if $have_resedit; then
  peer_row "4 version fields, shell32.dll, one call" "$ours" "resedit-cli (stripped copy)" 0.20 \
    "cp '$work/shell32-stripped.dll' '$work/stamp.dll'" -- resedit_stamp "$work/stamp.dll"
fi

# 40 small modules: the smallest of Wine's 64-bit modules that carry a version resource.
wine_modules=$(dirname "$shell32")
mkdir -p "$work/small-original"
count=0
for module in $(ls -S -r "$wine_modules"/*.dll); do
  "$restool" list "$module" 2>/dev/null | grep -q $'\t16\t' || continue
  strip_copy "$module" "$work/small-original/$(basename "$module")"
  count=$((count + 1))
  [ "$count" -eq 40 ] && break
done
batch_runs=$((runs < 3 ? runs : 3))
saved_runs=$runs
runs=$batch_runs
fresh="rm -rf '$work/small' && cp -r '$work/small-original' '$work/small'"
ours=$(median_ms "$fresh" -- each restool_stamp "$work/small")
$have_rcedit && peer_row "4 version fields, each of $count small modules" "$ours" "rcedit (Wine)" 0.30 "$fresh" -- \
  each rcedit_stamp "$work/small"
$have_resedit && peer_row "4 version fields, each of $count small modules" "$ours" "resedit-cli" - "$fresh" -- \
  each resedit_stamp "$work/small"
if $have_wine_restool; then
  ours_wine=$(median_ms "$fresh" -- each restool_exe_stamp "$work/small")
  peer_row "restool.exe under Wine: 4 version fields, each of $count small modules" "$ours_wine" "rcedit (Wine)" 1.00 \
    "$fresh" -- each rcedit_stamp "$work/small"
fi
runs=$saved_runs
# Start-up cost is a few milliseconds a file, less than the load of a shared machine moves in a
# second: ours and the peer's runs alternate, so that both meet the same load.
interleaved_ms() {
  local a=() b=() start end
  for ((run = 0; run < runs; run++)); do
    start=$(seconds_now); eval "$1" >/dev/null 2>&1 || fail "\"$1\" failed"; end=$(seconds_now)
    a+=("$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", (e - s) * 1000 }')")
    start=$(seconds_now); eval "$2" >/dev/null 2>&1 || fail "\"$2\" failed"; end=$(seconds_now)
    b+=("$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", (e - s) * 1000 }')")
  done
  echo "$(printf '%s\n' "${a[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')" \
    "$(printf '%s\n' "${b[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
}
read -r ours peer <<<"$(interleaved_ms "each restool_list '$work/small-original'" "each wrestool_list '$work/small-original'")"
r=$(ratio "$ours" "$peer")
row "list, each of $count small modules" "$ours ms" "wrestool -l: $peer ms" "$r" "<= 0.80: $(verdict "$r" 0.80)"

while IFS= read -r host_row; do rows+=("$host_row"); done < <("$root/scripts/bench-host.sh")  # the native host's peak memory
echo "Benchmarks, medians of $runs runs ($(date -u '+%Y-%m-%d %H:%M UTC'), load $(cut -d' ' -f1 /proc/loadavg))"
echo
echo "| work | ours | peer, same run | ratio | target |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
[ -n "$wine_note$stamp_note" ] && echo && echo "$wine_note$stamp_note"
"$root/scripts/bench-browser.sh" "$runs" || echo "bench: the browser hand-off benchmark failed (above)"
exit 0
