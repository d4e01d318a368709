#!/usr/bin/env bash
# restool on files that change under it or are not plain files:
#   restool-file-safety.sh RESTOOL PLUGIN_FIXTURE PE_FIXTURE PYTHON
# Concurrent declare runs keep every pair; a symbolic link is written through; a resave of a
# damaged module is refused unless accepted, and says what it dropped, merged and renamed; an input
# that is no regular file is refused at once; a save keeps the file's owner, group, set-id bits, ACL
# and extended attributes, or is refused where the user cannot keep the owner (--drop-owner writes
# it all the same).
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

# Runs that change one file at the same time take turns: in every round, four runs at once each
# leave their change and no temporary file is left. CHANGE FILE N makes the Nth change; LISTING
# FILE prints the file's state, in which LANDED N finds the Nth change (the listing is read from
# $scratch/listed).
concurrent_rounds() {  # WHAT ROUNDS CHANGE LISTING LANDED
  local what=$1 rounds=$2 change=$3 listing=$4 landed=$5
  local file="$scratch/$what.dll" round n pid pids
  for round in $(seq "$rounds"); do
    cp "$plugin_fixture" "$file"
    pids=()
    for n in 1 2 3 4; do
      "$change" "$file" "$n" > /dev/null 2> "$scratch/err$n" &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || fail "round $round: a $what run failed: $(cat "$scratch"/err*)"; done
    "$listing" "$file" > "$scratch/listed"
    for n in 1 2 3 4; do
      "$landed" "$n" || fail "round $round: $what $n was lost"
    done
    if ls -A "$scratch" | grep -q '^\.'; then fail "round $round: a temporary file was left"; fi
  done
}

declare_pair() { "$restool" declare "$1" --add "ext$2=application/x-kind$2"; }
list_pairs() { "$restool" declare "$1"; }
pair_listed() { grep -qx "ext$1${tab}application/x-kind$1" "$scratch/listed"; }
concurrent_rounds declare 5 declare_pair list_pairs pair_listed

# The same for the commands that change any resource.
printf 'data' > "$scratch/data.bin"
put_resource() { "$restool" put "$1" RCDATA "PUT$2" "$scratch/data.bin"; }
list_resources() { "$restool" list "$1"; }
resource_listed() { grep -q "${tab}PUT$1${tab}" "$scratch/listed"; }
concurrent_rounds put 3 put_resource list_resources resource_listed

# A symbolic link is written through: the link stays, its target changes.
mkdir "$scratch/real" "$scratch/links"
cp "$plugin_fixture" "$scratch/real/plugin.dll"
ln -s ../real/plugin.dll "$scratch/links/plugin.dll"
"$restool" declare "$scratch/links/plugin.dll" --add linked=application/x-linked > /dev/null
[ -L "$scratch/links/plugin.dll" ] || fail "the link was replaced by a file"
"$restool" declare "$scratch/real/plugin.dll" | grep -qx "linked${tab}application/x-linked" ||
  fail "the link's target was not changed"

# A damaged module is saved as the system's writer would save it only when the command line
# accepts what that drops, merges and renames; restool says each.
module="$scratch/damaged.dll"
cp "$pe_fixture" "$module"
"$python" "$here/damage_resources.py" "$module"
cp "$module" "$scratch/damaged-before"
if "$restool" resave "$module" 2> "$scratch/notes"; then fail "a resave that drops, merges and renames exited 0"; fi
grep -q "accept-side-changes" "$scratch/notes" || fail "the refusal does not name the option: $(cat "$scratch/notes")"
cmp -s "$module" "$scratch/damaged-before" || fail "the refused resave changed the module"
"$restool" resave "$module" --accept-side-changes 2> "$scratch/notes" ||
  fail "resave of the damaged module: $(cat "$scratch/notes")"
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
# Input files that are no regular file are refused at once, saying what they are: a pipe would
# hold the run up until something writes into it, and /dev/zero never ends.
mkfifo "$scratch/pipe"
cp "$pe_fixture" "$scratch/input.dll"
for input in "$scratch/pipe" /dev/zero; do
  for command in "put @ RCDATA X %" "icon @ %" "manifest @ %" "import @ strings %" "edit @ --put RCDATA X %"; do
    words=${command//@/$scratch/input.dll}
    words=${words//%/$input}
    # shellcheck disable=SC2086
    status=0
    timeout 20 "$restool" $words > /dev/null 2> "$scratch/err" || status=$?
    [ "$status" -eq 1 ] || fail "restool $words: exit $status, not a refusal: $(cat "$scratch/err")"
    grep -q "not a regular file" "$scratch/err" || fail "restool $words: no clear reason: $(cat "$scratch/err")"
  done
done
cmp -s "$pe_fixture" "$scratch/input.dll" || fail "a refused input changed the module"

# Owner, group, set-id bits, ACL and extended attributes. The file is root's; an ACL lets the
# user "nobody" write it, and the folder lets nobody make the new file in it. Tests run as root:
# the user's runs drop root's rights.
if [ "$(id -u)" -eq 0 ] && id nobody > /dev/null 2>&1 && command -v setfacl > /dev/null && command -v setfattr > /dev/null; then
  owned="$scratch/owned"
  mkdir "$owned"
  chmod 0755 "$scratch"
  chmod 0777 "$owned"
  module="$owned/module.dll"
  data="$owned/.data.bin"
  cp "$scratch/data.bin" "$data"
  chmod 0644 "$data"
  prepare_owned() {
    rm -f "$module"
    cp "$pe_fixture" "$module"
    chown 0:0 "$module"
    chmod 06775 "$module"
    setfacl -m u:nobody:rw- "$module"
    setfattr -n user.origin -v build-42 "$module"
  }
  # owner, group, mode, ACL and user.origin as one line each
  attributes() { stat -c '%u %g %a' "$1"; getfacl -cp "$1" 2> /dev/null; getfattr --only-values -n user.origin "$1" 2> /dev/null; echo; }
  as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }

  prepare_owned
  before=$(attributes "$module")
  "$restool" put "$module" RCDATA BYROOT "$scratch/data.bin" 2> "$scratch/err" || fail "root's save: $(cat "$scratch/err")"
  [ "$(attributes "$module")" = "$before" ] || fail "root's save changed the file's owner or attributes: $(attributes "$module")"
  "$restool" list "$module" | grep -q "${tab}BYROOT${tab}" || fail "root's save did not land"

  prepare_owned
  before=$(attributes "$module")
  cp "$module" "$scratch/owned-before.dll"
  status=0
  as_nobody "$restool" put "$module" RCDATA BYUSER "$data" 2> "$scratch/err" || status=$?
  [ "$status" -eq 1 ] || fail "the user's save of root's file: exit $status: $(cat "$scratch/err")"
  grep -q -- "--drop-owner" "$scratch/err" || fail "the refusal does not name --drop-owner: $(cat "$scratch/err")"
  cmp -s "$module" "$scratch/owned-before.dll" || fail "the refused save changed the file"
  [ "$(attributes "$module")" = "$before" ] || fail "the refused save changed the file's owner or attributes"
  if ls -A "$owned" | grep -v '^\.data\.bin$' | grep -q '^\.'; then fail "the refused save left a temporary file"; fi

  as_nobody "$restool" put "$module" RCDATA BYUSER "$data" --drop-owner 2> "$scratch/err" ||
    fail "the user's save with --drop-owner: $(cat "$scratch/err")"
  "$restool" list "$module" | grep -q "${tab}BYUSER${tab}" || fail "the save with --drop-owner did not land"
  [ "$(stat -c '%u %a' "$module")" = "65534 775" ] || fail "with --drop-owner: $(stat -c '%u %a' "$module"), not the user's without set-id bits"
  getfacl -cp "$module" 2> /dev/null | grep -qx "user:nobody:rw-" || fail "the ACL was dropped: $(getfacl -cp "$module")"
  [ "$(getfattr --only-values -n user.origin "$module" 2> /dev/null)" = build-42 ] || fail "user.origin was dropped"
else
  echo "restool file safety: the owner and ACL checks need root, the user nobody, setfacl and setfattr" >&2
  exit 1
fi
echo "restool file safety: all checks passed"
