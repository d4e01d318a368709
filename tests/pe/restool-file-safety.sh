#!/usr/bin/env bash
# restool on files that change under it or are not plain files:
#   restool-file-safety.sh RESTOOL PLUGIN_FIXTURE PE_FIXTURE PYTHON
# Concurrent declare runs keep every pair; a symbolic link is written through; a resave of a
# damaged module says what it dropped, merged and renamed.
set -euo pipefail
restool=$1
plugin_fixture=$2
pe_fixture=$3
python=$4
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
tab=$'\t'

# Runs that change one file at the same time take turns: every pair lands, in every round.
for round in 1 2 3 4 5; do
  plugin="$scratch/plugin.dll"
  cp "$plugin_fixture" "$plugin"
  pids=()
  for n in 1 2 3 4; do
    "$restool" declare "$plugin" --add "ext$n=application/x-kind$n" > /dev/null 2> "$scratch/err$n" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || fail "round $round: a declare run failed: $(cat "$scratch"/err*)"; done
  "$restool" declare "$plugin" > "$scratch/listed"
  for n in 1 2 3 4; do
    grep -qx "ext$n${tab}application/x-kind$n" "$scratch/listed" || fail "round $round: pair $n was lost"
  done
  ls -A "$scratch" | grep -q '^\.' && fail "round $round: a temporary file was left"
done

# The same for the commands that change any resource: four puts at once each leave their resource.
printf 'data' > "$scratch/data.bin"
for round in 1 2 3; do
  cp "$plugin_fixture" "$scratch/put.dll"
  pids=()
  for n in 1 2 3 4; do
    "$restool" put "$scratch/put.dll" RCDATA "PUT$n" "$scratch/data.bin" > /dev/null 2> "$scratch/err$n" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || fail "round $round: a put run failed: $(cat "$scratch"/err*)"; done
  "$restool" list "$scratch/put.dll" > "$scratch/listed"
  for n in 1 2 3 4; do
    grep -q "${tab}PUT$n${tab}" "$scratch/listed" || fail "round $round: put $n was lost"
  done
done

# A symbolic link is written through: the link stays, its target changes.
mkdir "$scratch/real" "$scratch/links"
cp "$plugin_fixture" "$scratch/real/plugin.dll"
ln -s ../real/plugin.dll "$scratch/links/plugin.dll"
"$restool" declare "$scratch/links/plugin.dll" --add linked=application/x-linked > /dev/null
[ -L "$scratch/links/plugin.dll" ] || fail "the link was replaced by a file"
"$restool" declare "$scratch/real/plugin.dll" | grep -qx "linked${tab}application/x-linked" ||
  fail "the link's target was not changed"

# A damaged module is saved as the system's writer would save it, and restool says how.
module="$scratch/damaged.dll"
cp "$pe_fixture" "$module"
"$python" "$here/damage_resources.py" "$module"
"$restool" resave "$module" 2> "$scratch/notes" || fail "resave of the damaged module: $(cat "$scratch/notes")"
grep -q '^restool: renamed resource [0-9]* (10 alpha 1033): stored as 10 ALPHA 1033$' "$scratch/notes" ||
  fail "no renamed line: $(cat "$scratch/notes")"
grep -q '^restool: merged resources [0-9]*, [0-9]* (10 1 1033): ' "$scratch/notes" ||
  fail "no merged line: $(cat "$scratch/notes")"
grep -q '^restool: dropped resource [0-9]* (10 7 1033): ' "$scratch/notes" ||
  fail "no dropped line: $(cat "$scratch/notes")"
[ "$(wc -l < "$scratch/notes")" -eq 3 ] || fail "more lines than the three changes: $(cat "$scratch/notes")"
"$restool" list "$module" > "$scratch/after"
grep -q "^[0-9]*${tab}10${tab}ALPHA${tab}1033${tab}" "$scratch/after" || fail "ALPHA is not stored upper case"
grep -q "^[0-9]*${tab}10${tab}7${tab}" "$scratch/after" && fail "the empty resource was written"
[ "$(grep -c "^[0-9]*${tab}10${tab}1${tab}" "$scratch/after")" -eq 1 ] || fail "10/1 is not one resource"
# A save that changes nothing else says nothing.
"$restool" resave "$module" 2> "$scratch/notes"
[ ! -s "$scratch/notes" ] || fail "a clean resave printed: $(cat "$scratch/notes")"
echo "restool file safety: all checks passed"
