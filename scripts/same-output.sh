#!/usr/bin/env bash
# same-output.sh OLD NEW [FOLDER...]: runs two restool programs (an older build and a newer one)
# over every module of the folders (by default Wine's 64- and 32-bit modules) and compares what
# they print and the files they write, byte for byte: a change of shape must change no output.
# Each module goes through list, version, resave, set-version, put, icon-less manifest --level and
# delete; a command that fails must fail alike in both. Prints the counts and every difference;
# exits 1 when there is one.
set -u
[ $# -ge 2 ] || { echo "usage: same-output.sh OLD_RESTOOL NEW_RESTOOL [FOLDER...]" >&2; exit 2; }
old=$1
new=$2
shift 2
folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=(/usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/i386-linux-gnu/wine/i386-windows)
# Copies go to memory where there is a memory file system: every module is copied eight times.
scratch=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
work=$(mktemp -d "$scratch/same-output.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'stamped by the comparison\n' > "$work/data.bin"

# run_both NAME WRITES -- ARGS...: runs ARGS with each program (FILE in ARGS is @), on a fresh copy
# of the module when WRITES is 1, and compares exit code, output and the file.
files=0 runs=0 differences=0
run_both() {
  local name=$1 writes=$2
  shift 3
  local side program
  for side in old new; do
    program=$old
    [ $side = new ] && program=$new
    local file=$module
    if [ "$writes" = 1 ]; then
      file=$work/$side.mod
      cp "$module" "$file"
    fi
    local args=()
    for a in "$@"; do [ "$a" = @ ] && args+=("$file") || args+=("$a"); done
    "$program" "${args[@]}" > "$work/$side.out" 2> "$work/$side.err"
    echo "$?" > "$work/$side.rc"
    sed -i "s|$file|FILE|g" "$work/$side.out" "$work/$side.err"
  done
  runs=$((runs + 1))
  local what
  for what in rc out err; do
    if ! cmp -s "$work/old.$what" "$work/new.$what"; then
      differences=$((differences + 1))
      echo "DIFFERENT $what: $name on $module"
      diff "$work/old.$what" "$work/new.$what" | head -n 6
    fi
  done
  if [ "$writes" = 1 ] && ! cmp -s "$work/old.mod" "$work/new.mod"; then
    differences=$((differences + 1))
    echo "DIFFERENT file: $name on $module"
  fi
}

for folder in "${folders[@]}"; do
  for module in "$folder"/*.dll "$folder"/*.exe; do
    [ -f "$module" ] || continue
    files=$((files + 1))
    run_both list 0 -- list @
    run_both "list --json" 0 -- list @ --json
    run_both "version --json" 0 -- version @ --json
    run_both resave 1 -- resave @
    run_both set-version 1 -- set-version @ FileVersion 1.2.3.4 ProductVersion 1.2 CompanyName Example FileDescription Stamped
    run_both put 1 -- put @ RCDATA STAMP "$work/data.bin"
    run_both "manifest --level" 1 -- manifest @ --level asInvoker
    run_both delete 1 -- delete @ VERSION 1
  done
done
echo "$files modules, $runs runs each side, $differences differences"
[ "$differences" -eq 0 ]
