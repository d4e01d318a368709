#!/bin/sh
# restool's export, snippet and import on a copy of a real module:
#   restool-text-commands.sh RESTOOL MODULE WORKDIR
set -eu
restool=$1 module=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
copy="$work/$(basename "$module")"
cp "$module" "$copy"
fail() { echo "FAIL: $*" >&2; exit 1; }
crlf() { printf '%s\r\n' "$@"; }

# Seventeen lines: this block gets 16, the first free block the seventeenth.
i=1; : > "$work/lines.txt"
while [ $i -le 17 ]; do crlf "line $i" >> "$work/lines.txt"; i=$((i + 1)); done
count_before=$("$restool" list "$copy" | wc -l)
"$restool" import "$copy" strings "$work/lines.txt" > "$work/added.txt"
[ "$(cut -f2 "$work/added.txt" | sort -u)" = "Strings" ] || fail "import did not report two string tables"
[ "$(wc -l < "$work/added.txt")" -eq 2 ] || fail "import of 17 lines added $(wc -l < "$work/added.txt") tables"
"$restool" list "$copy" > "$work/list.txt"
[ "$(wc -l < "$work/list.txt")" -eq $((count_before + 2)) ] || fail "the saved module lacks the new tables"

# The two new blocks are the language-neutral string tables named by the import's report.
index_of_block() {  # first string id -> list index of that language-neutral block
    awk -F'\t' -v block=$(($1 / 16 + 1)) '$2 == 6 && $3 == block && $4 == 0 { print $1; exit }' "$work/list.txt"
}
first=$(index_of_block "$(sed -n 1p "$work/added.txt" | cut -f3)")
second=$(index_of_block "$(sed -n 2p "$work/added.txt" | cut -f3)")
[ -n "$first" ] && [ -n "$second" ] || fail "new blocks not found in the list"
"$restool" export "$copy" "$first" "$work/first.txt"
head -n 16 "$work/lines.txt" | cmp -s - "$work/first.txt" || fail "first block does not export lines 1 to 16"
"$restool" export "$copy" "$second" "$work/second.txt"
[ "$(cat "$work/second.txt")" = "$(crlf "line 17")" ] || fail "second block does not export line 17"

second_id=$(sed -n 2p "$work/added.txt" | cut -f3)
"$restool" snippet "$copy" "$second" > "$work/snippet.rc"
printf 'STRINGTABLE\r\n{\r\n    %s\t"line 17"\r\n}\r\n' "$second_id" | cmp -s - "$work/snippet.rc" || fail "snippet differs"

# Messages: ids from 1, exported back as the same lines.
printf 'Disk full\nFile "%%1" not found\n\nDone' > "$work/messages.txt"
"$restool" import "$copy" messages "$work/messages.txt" > "$work/added-messages.txt"
[ "$(cut -f2 "$work/added-messages.txt")" = "Message Table" ] || fail "no message table added"
table=$("$restool" list "$copy" | awk -F'\t' '$6 == "MESSAGETABLE" { last = $1 } END { print last }')
"$restool" export "$copy" "$table" "$work/messages-out.txt"
crlf 'Disk full' 'File "%1" not found' '' 'Done' | cmp -s - "$work/messages-out.txt" || fail "messages export differs"

# Refusals: a message table has no snippet; a wrong kind is a usage error; nothing is written.
cp "$copy" "$work/before"
if "$restool" snippet "$copy" "$table" > /dev/null 2> "$work/error.txt"; then fail "snippet of a message table"; fi
grep -q "cannot be exported to a resource snippet" "$work/error.txt" || fail "wrong refusal: $(cat "$work/error.txt")"
if "$restool" import "$copy" icons "$work/messages.txt" 2> /dev/null; then fail "import of an unknown kind"; fi
if "$restool" import "$copy" strings "$work/missing.txt" 2> /dev/null; then fail "import of a missing file"; fi
cmp -s "$work/before" "$copy" || fail "a refused command changed the module"
rm -rf "$work"
echo "restool text commands: ok"
