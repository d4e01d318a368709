#!/usr/bin/env bash
# fuzz.sh [-t SECONDS | -r RUNS] [-n] [TARGET...]: runs fuzz targets with libFuzzer, one after the
# other, and merges what they find into their seed corpora.
#   -t SECONDS  how long each target runs (default 60)
#   -r RUNS     how many inputs each target runs instead (for example 10000000)
#   -n          leave the committed seed folders as they are (new inputs stay in build/fuzz/work)
#   TARGET      the targets to run (default: all, in the order of build/fuzz/fuzz-targets.tsv)
# The libFuzzer build lives in build/fuzz (clang, KESTRAND_LIBFUZZER=ON); it is configured and
# built here when needed. Each target works on a copy of its seed corpus under
# build/fuzz/work/TARGET; crashes, leaks and time-outs land in build/fuzz/findings/TARGET. Once a
# target has run, the inputs that reach new edges go into its seed folder (a libFuzzer merge that
# ignores hit counters, which would keep hundreds of near-copies), so the committed corpus stays
# small; the work folder keeps everything for the next run. Inputs that crashed are never copied
# into a seed folder by this script: fix the code first, then add the input by hand, named after
# the fault it showed.
# build/fuzz/runs.tsv gets one line per run: time, target, inputs run, inputs a second, status.
# Everything runs under nice, one process at a time.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
seconds=60
runs=""
merge=1
while getopts "t:r:n" option; do
  case $option in
    t) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    n) merge=0 ;;
    *) sed -n '2,7p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

if [ ! -f "$build/CMakeCache.txt" ]; then
  mkdir -p "$root/build"
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTRAND_LIBFUZZER=ON >"$build.configure.log" 2>&1 || { tail -n 30 "$build.configure.log" >&2; exit 1; }
fi
list="$build/fuzz-targets.tsv"
# Reconfigures first when a CMakeLists changed, which rewrites the target list.
cmake --build "$build" --target help >/dev/null || exit 1

wanted=("$@")
if [ ${#wanted[@]} -eq 0 ]; then
  mapfile -t wanted < <(cut -f1 "$list")
fi
limit=(-max_total_time="$seconds")
[ -n "$runs" ] && limit=(-runs="$runs")

status=0
for target in "${wanted[@]}"; do
  line=$(awk -F'\t' -v t="$target" '$1 == t' "$list")
  if [ -z "$line" ]; then
    echo "fuzz: no fuzz target named $target" >&2
    status=1
    continue
  fi
  # cut, not read: read would merge the two tabs around an empty dictionary field.
  name=$(cut -f1 <<<"$line"); program=$(cut -f2 <<<"$line"); corpus=$(cut -f3 <<<"$line")
  dict=$(cut -f4 <<<"$line"); maxlen=$(cut -f5 <<<"$line")
  nice -n 10 cmake --build "$build" --target "$name" >"$build/$name.build.log" 2>&1 ||
    { echo "fuzz: building $name failed (see $build/$name.build.log)" >&2; status=1; continue; }
  work="$build/work/$name"
  findings="$build/findings/$name"
  mkdir -p "$work" "$findings"
  [ -d "$corpus" ] && cp -n "$corpus"/* "$work"/ 2>/dev/null
  options=(-max_len="$maxlen" -artifact_prefix="$findings/" -print_final_stats=1 "${limit[@]}")
  [ -n "$dict" ] && options+=(-dict="$dict")
  if [ -n "$runs" ]; then echo "fuzz: $name, $runs runs"; else echo "fuzz: $name, $seconds s"; fi
  nice -n 10 "$program" "${options[@]}" "$work" >"$build/$name.log" 2>&1
  result=$?
  grep -E '^stat::number_of_executed_units|^stat::average_exec_per_sec|^stat::new_units_added' "$build/$name.log" |
    sed 's/^stat::/  /'
  final_stat() { grep "^stat::$1:" "$build/$name.log" | awk '{print $2}'; }
  printf '%s\t%s\t%s\t%s\t%s\n' "$(date -u +%FT%TZ)" "$name" "$(final_stat number_of_executed_units)" \
    "$(final_stat average_exec_per_sec)" "$result" >>"$build/runs.tsv"
  if [ $result -ne 0 ]; then
    echo "fuzz: $name stopped with a finding (status $result): see $build/$name.log and $findings" >&2
    status=1
  fi
  if [ $merge -eq 1 ] && [ -d "$corpus" ]; then
    before=$(ls "$corpus" | wc -l)
    nice -n 10 "$program" -merge=1 -use_counters=0 -max_len="$maxlen" "$corpus" "$work" >"$build/$name.merge.log" 2>&1 ||
      { echo "fuzz: merging into $corpus failed (see $build/$name.merge.log)" >&2; status=1; }
    echo "  seeds: $before before, $(ls "$corpus" | wc -l) after the merge"
  fi
done
exit $status
