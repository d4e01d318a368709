#!/usr/bin/env bash
# restool declare on copies of the plug-in fixtures:
#   restool-declare.sh RESTOOL FIXTURE_DIR
# The add, remove and from round trip as PlugTuner would write it, and every refusal leaving the
# file byte for byte as it was.
set -euo pipefail
restool=$1
fixtures=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
tab=$'\t'
value() { "$restool" version "$1" | sed -n "s/^$2$tab//p"; }

shipped="$fixtures/PluginResources.dll"
plugin="$scratch/plugin.dll"
cp "$shipped" "$plugin"

# Listing prints the pairs as stored, and writes nothing.
"$restool" declare "$plugin" > "$scratch/listed"
printf '%s\n' "zip${tab}application/zip" "tar${tab}application/x-gtar" "tar${tab}application/x-tar" \
  "exe${tab}application/octet-stream" "doc${tab}application/msword" "zip${tab}application/x-zip-compressed" \
  "exe${tab}application/x-msdownload" > "$scratch/expected"
diff "$scratch/expected" "$scratch/listed" || fail "listing"
cmp -s "$shipped" "$plugin" || fail "listing changed the file"

# Add and remove in one run: the list is the editor's, sorted by extension (equal extensions
# keep their order), an existing pair in other letter case adds nothing, blanks are trimmed.
"$restool" declare "$plugin" --remove tar=application/x-gtar --add " 7z = application/x-7z-compressed" \
  --add ZIP=Application/Zip --remove doc > "$scratch/printed"
[ "$(value "$plugin" FileExtents)" = "7z|exe|exe|tar|zip|zip|" ] || fail "FileExtents after add and remove"
[ "$(value "$plugin" MIMEType)" = "application/x-7z-compressed|application/octet-stream|application/x-msdownload|application/x-tar|application/zip|application/x-zip-compressed|" ] ||
  fail "MIMEType after add and remove"
"$restool" declare "$plugin" > "$scratch/listed"
diff "$scratch/printed" "$scratch/listed" || fail "the command did not print what it wrote"

# A removal without a type removes every type of the extension; a removed pair can come back.
"$restool" declare "$plugin" --remove EXE --remove zip=application/zip --add zip=application/zip > /dev/null
[ "$(value "$plugin" FileExtents)" = "7z|tar|zip|zip|" ] || fail "FileExtents after removing exe"
[ "$(value "$plugin" MIMEType)" = "application/x-7z-compressed|application/x-tar|application/zip|application/x-zip-compressed|" ] ||
  fail "MIMEType after removing exe"

# --from takes another plug-in's pairs, then the edits apply; nothing else of the file changes.
"$restool" declare "$plugin" --from "$shipped" > /dev/null
[ "$(value "$plugin" FileExtents)" = "doc|exe|exe|tar|tar|zip|zip|" ] || fail "FileExtents from the shipped file"
[ "$(value "$plugin" MIMEType)" = "application/msword|application/octet-stream|application/x-msdownload|application/x-gtar|application/x-tar|application/zip|application/x-zip-compressed|" ] ||
  fail "MIMEType from the shipped file"
sort "$scratch/expected" > "$scratch/expected-sorted"
"$restool" declare "$plugin" | sort > "$scratch/listed-sorted"
diff "$scratch/expected-sorted" "$scratch/listed-sorted" || fail "--from lost or gained pairs"
"$restool" version "$shipped" | grep -v -e '^FileExtents' -e '^MIMEType' > "$scratch/other-before"
"$restool" version "$plugin" | grep -v -e '^FileExtents' -e '^MIMEType' > "$scratch/other-after"
diff "$scratch/other-before" "$scratch/other-after" || fail "other version values changed"
"$restool" list "$shipped" | grep -v "${tab}16${tab}" > "$scratch/list-before"
"$restool" list "$plugin" | grep -v "${tab}16${tab}" > "$scratch/list-after"
diff "$scratch/list-before" "$scratch/list-after" || fail "other resources changed"

# Refusals: exit status, PlugTuner's text, and the target untouched.
cp "$fixtures/PluginFewerResources.dll" "$scratch/fewer.dll"
cp "$fixtures/PluginForeignCompany.dll" "$scratch/foreign.dll"
cp "$fixtures/PluginSwappedKeys.dll" "$scratch/swapped.dll"
cp "$fixtures/PluginExtraResource.dll" "$scratch/extra.dll"
cp "$plugin" "$scratch/before.dll"
refuse() {  # refuse STATUS TEXT FILE ARGUMENTS...
  local status=$1 text=$2 target=$3
  shift 3
  cp "$target" "$scratch/target-before"
  set +e
  "$restool" declare "$target" "$@" > /dev/null 2> "$scratch/error"
  local got=$?
  set -e
  [ "$got" -eq "$status" ] || fail "declare $* on $(basename "$target"): status $got, expected $status"
  grep -qF -- "$text" "$scratch/error" || fail "declare $* on $(basename "$target"): no \"$text\" in: $(cat "$scratch/error")"
  cmp -s "$scratch/target-before" "$target" || fail "declare $* changed $(basename "$target")"
}
not_ours="This utility can only edit Kestrand Plugins!"
forbidden='The character "|" cannot be part of a file extension or MIME type:'
refuse 1 "$forbidden" "$plugin" --add "z|p=application/zip"
refuse 1 "$forbidden" "$plugin" --add "zip=application/zip|application/x-zip"
refuse 1 "$forbidden" "$plugin" --remove "tar|=application/x-tar"
refuse 1 "$forbidden" "$plugin" --add doc=application/msword --add "a=b|"
refuse 1 "$not_ours" "$scratch/fewer.dll" --add 7z=application/x-7z-compressed
refuse 1 "$not_ours" "$scratch/fewer.dll"
refuse 1 "You are currently trying to modify:" "$scratch/foreign.dll" --add 7z=application/x-7z-compressed
refuse 1 "$not_ours" "$plugin" --from "$scratch/fewer.dll"
# Found by position, written only where the keys say so; the refusal names the file and the reason.
refuse 1 "$scratch/swapped.dll: Its version value 4 is \"FileVersion\", not \"FileExtents\"." "$scratch/swapped.dll" \
  --add 7z=application/x-7z-compressed
refuse 1 "$not_ours" "$scratch/swapped.dll"
refuse 1 "$scratch/extra.dll: Resource 26 (" "$scratch/extra.dll" --add 7z=application/x-7z-compressed
refuse 1 "is not the version information that the plug-in keeps there." "$scratch/extra.dll"
refuse 1 "Kestrand Tavolen Plug-In" "$plugin" --from "$scratch/foreign.dll" --add 7z=application/x-7z-compressed
refuse 1 "Cannot open the Kestrand Plug-In!" "$plugin" --from "$scratch/missing.dll"
if "$restool" declare "$scratch/missing.dll" 2> "$scratch/error"; then fail "a missing file was accepted"; fi
grep -qF "Cannot open the Kestrand Plug-In!" "$scratch/error" || fail "missing file: $(cat "$scratch/error")"
refuse 2 "--add needs EXT=TYPE" "$plugin" --add zip
refuse 2 "no extension" "$plugin" --add =application/zip
refuse 2 "--from may be given once" "$plugin" --from "$shipped" --from "$shipped"
refuse 2 "unknown option" "$plugin" --set zip=application/zip
cmp -s "$scratch/before.dll" "$plugin" || fail "a refusal changed the plug-in"
echo "restool declare: all cases passed"
