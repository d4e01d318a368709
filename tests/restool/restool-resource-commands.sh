#!/bin/sh
# restool's put, delete, extract, icon, manifest and edit on copies of real modules, each file
# read back through pefile (an independent reader); and what a user switching tools meets first:
# list's rows and type names, set-version's refusals, string, a save that would merge refused:
#   restool-resource-commands.sh RUNNER RESTOOL WORKDIR MODULE...
# RUNNER is "" natively, or the Wine runner for restool.exe. Each MODULE should hold icon
# groups and a manifest (Wine's regedit.exe, 64- and 32-bit).
set -eu
runner=$1 restool=$2 work=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
pe() { "$python" "$here/pe_resources.py" "$@"; }
rt() { $runner "$restool" "$@"; }
fail() { echo "FAIL ($module): $*" >&2; exit 1; }
# refused EXPECTED-TEXT COMMAND...: the command fails, says the text, and leaves $copy as it was.
# The exit code is left in $status.
refused() {
    expected=$1
    shift
    cp "$copy" "$work/before"
    status=0
    rt "$@" > "$work/out.txt" 2> "$work/error.txt" || status=$?
    [ "$status" -ne 0 ] || fail "not refused: $*"
    grep -qF -- "$expected" "$work/error.txt" || fail "refusal of '$*' lacks '$expected': $(cat "$work/error.txt")"
    cmp -s "$work/before" "$copy" || fail "a refused command changed the module: $*"
}

rm -rf "$work" && mkdir -p "$work"
"$python" - "$work" <<'PY'
import struct, sys
def image(size, shade):
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + bytes([shade, shade, shade, 255]) * size * size + bytes(size * ((size + 31) // 32 * 4))
images = [image(16, 0x40), image(32, 0x80)]
ico = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, data in zip((16, 32), images):
    ico += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
ico += b"".join(images)
open(sys.argv[1] + "/app.ico", "wb").write(ico)
for i, data in enumerate(images):
    open(sys.argv[1] + f"/image{i}.bin", "wb").write(data)
PY
: > "$work/empty.bin"
printf 'build 1234\n' > "$work/data.bin"
printf '<?xml version="1.0"?>\r\n<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"/>\r\n' \
    > "$work/manifest.xml"
printf '\211PNG\r\n\032\n\0\0\0\rIHDR' > "$work/picture.ico"
# Plain output without the Windows console's CR.
plain() { rt "$@" | tr -d '\r'; }
# Renames the resource name HELLX of MODULE to "hello", as a tool that keeps the case given writes it.
lower_hello() {
    "$python" - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
old, new = "HELLX".encode("utf-16-le"), "hello".encode("utf-16-le")
assert data.count(old) == 1, data.count(old)
open(sys.argv[1], "wb").write(data.replace(old, new))
PY
}

[ "$(plain --version)" = "restool $(sed -n 's/^project(Kestrand VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")" ] ||
    fail "--version says $(plain --version)"

for module in "$@"; do
    copy="$work/$(basename "$module")"
    cp "$module" "$copy"

    # put adds, extract reads back (also through pefile), names are upper-cased as the system does.
    rt put "$copy" RCDATA build-info "$work/data.bin"
    rt extract "$copy" rcdata BUILD-INFO "$work/extracted.bin"
    cmp -s "$work/data.bin" "$work/extracted.bin" || fail "extract differs from what put stored"
    pe "$copy" 10 BUILD-INFO 1033 | cmp -s "$work/data.bin" - || fail "pefile does not read what put stored"
    rt put "$copy" 10 "#77" "$work/manifest.xml" --lang 1031
    pe "$copy" 10 77 1031 | cmp -s "$work/manifest.xml" - || fail "put with a number and a language"
    rt put "$copy" 10 77 "$work/data.bin"
    pe "$copy" 10 77 1031 | cmp -s "$work/data.bin" - || fail "put did not replace the resource's one language"
    rt put "$copy" 10 77 "$work/data.bin" > "$work/out.txt"
    grep -q "nothing to change" "$work/out.txt" || fail "an unchanged put does not say so"

    refused "$copy: RCDATA NOTHERE: no such resource" extract "$copy" RCDATA nothere "$work/x.bin"
    [ ! -e "$work/x.bin" ] || fail "a refused extract left its output file"
    refused "is the module itself" extract "$copy" RCDATA BUILD-INFO "$copy"
    refused "$copy: RCDATA 404: no such resource" delete "$copy" RCDATA 404
    refused "$copy: VERSION 1 (language 9): no such resource" delete "$copy" VERSION 1 --lang 9
    refused "the new data is empty" put "$copy" RCDATA 5 "$work/empty.bin"
    refused "Usage: restool put" put "$copy" RCDATA 5
    refused "--lang must be a language id" put "$copy" RCDATA 5 "$work/data.bin" --lang english
    refused "data.bin: Damaged icon file" icon "$copy" "$work/data.bin"
    refused "--level must be" manifest "$copy" --level admin
    # A manifest that is not well-formed XML with an assembly at the top: Windows would not start
    # the program.
    "$python" -c 'import random, sys; random.seed(29); sys.stdout.buffer.write(random.randbytes(1024))' > "$work/random.xml"
    printf '<?xml version="1.0"?>\r\n<assembly xmlns="urn:schemas-microsoft-com:asm.v1">\r\n<trustInfo' > "$work/unclosed.xml"
    for bad in random.xml unclosed.xml; do
        refused "the new manifest is refused: Invalid manifest" manifest "$copy" "$work/$bad"
        refused "the new manifest is refused: Invalid manifest" edit "$copy" --manifest "$work/$bad"
    done

    rt delete "$copy" RCDATA build-info
    rt delete "$copy" RCDATA 77
    if pe "$copy" 10 BUILD-INFO > /dev/null; then fail "delete left the resource"; fi

    # icon: the first group gets the new images; every other group keeps its images.
    pe --groups "$copy" > "$work/groups-before.txt"
    first=$(head -n 1 "$work/groups-before.txt" | cut -d' ' -f1)
    rt icon "$copy" "$work/app.ico"
    pe --groups "$copy" > "$work/groups-after.txt"
    [ "$(tail -n +2 "$work/groups-before.txt")" = "$(tail -n +2 "$work/groups-after.txt")" ] ||
        fail "another group's images changed"
    new=$(head -n 1 "$work/groups-after.txt")
    [ "$(echo "$new" | cut -d' ' -f1)" = "$first" ] || fail "not the first group changed: $new"
    [ "$(echo "$new" | wc -w)" -eq 4 ] || fail "the group does not hold the two new images: $new"
    id=$(echo "$new" | cut -d' ' -f4 | cut -d= -f1)
    pe "$copy" 3 "$id" | cmp -s "$work/image1.bin" - || fail "image $id is not the icon file's second image"
    rt icon "$copy" "$work/app.ico" NEWGROUP --lang 1033
    pe --groups "$copy" | grep -q "^NEWGROUP 1033 " || fail "no group NEWGROUP added"

    # manifest: only the level changes; then a whole new manifest.
    name=$(pe "$copy" | awk -F'[/\t]' '$1 == 24 { print $2 "\t" $3; exit }')
    manifest_name=$(echo "$name" | cut -f1) manifest_lang=$(echo "$name" | cut -f2)
    pe "$copy" 24 "$manifest_name" "$manifest_lang" > "$work/manifest-before.xml"
    rt manifest "$copy" --level requireAdministrator
    pe "$copy" 24 "$manifest_name" "$manifest_lang" > "$work/manifest-after.xml"
    grep -q 'requestedExecutionLevel level="requireAdministrator"' "$work/manifest-after.xml" ||
        fail "no execution level in the manifest"
    "$python" - "$work/manifest-before.xml" "$work/manifest-after.xml" <<'PY' || fail "the rest of the manifest changed"
import re, sys
before, after = (open(p, "rb").read() for p in sys.argv[1:])
sys.exit(0 if re.sub(rb"\s*<trustInfo.*?</trustInfo>\r?\n", b"\n", after, flags=re.S) == before else 1)
PY
    rt manifest "$copy" "$work/manifest.xml"
    pe "$copy" 24 "$manifest_name" "$manifest_lang" | cmp -s "$work/manifest.xml" - || fail "manifest not replaced"

    # Plain output: types by their names, and a name with a line break and a tab one row.
    plain list "$copy" | grep -q "	16	1	[0-9]*	[0-9]*	VERSION$" || fail "list shows no type names"
    rows=$(plain list "$copy" | wc -l)
    rt put "$copy" RCDATA "$(printf 'A\nB\tC')" "$work/data.bin"
    [ "$(plain list "$copy" | wc -l)" -eq $((rows + 1)) ] || fail "one new resource is not one new row"
    plain list "$copy" | grep -qF "$(printf '\t10\tA\\nB\\tC\t1033\t11\tRCDATA')" || fail "the name is not escaped"

    # Stamping refuses what would leave the numbers behind the text, and a file given last.
    for value in "" v2.1 1.2.x 1.2.70000; do
        expected="\"$value\" is no dotted version"
        [ -n "$value" ] || expected="the value of FileVersion is empty"
        refused "$expected" set-version "$copy" FileVersion "$value"
        [ "$status" -eq 2 ] || fail "set-version FileVersion '$value' exited $status, not 2"
    done
    refused "Usage: restool set-version FILE KEY VALUE" set-version FileVersion 1.2.3.4 "$copy"
    [ "$status" -eq 2 ] || fail "the file last exited $status, not 2"
    plain set-version "$copy" fileversion 1.2.3.4 | grep -q "changed VERSION 1 (language " ||
        fail "set-version does not say what it changed"
    plain version "$copy" | grep -q "^FileVersion	1.2.3.4$" || fail "the key's stored spelling changed"

    # One string by its id: a table no language has is added in the module's language (or 1033).
    rt string "$copy" 65000 "stamped text" > /dev/null
    plain string "$copy" 65000 | grep -q "^[0-9]*	stamped text$" || fail "string does not read back"
    pe "$copy" 6 4063 | "$python" -c 'import sys; assert "stamped text".encode("utf-16-le") in sys.stdin.buffer.read()' ||
        fail "pefile does not read the new string"
    refused "string 65001: no such string" string "$copy" 65001

    refused "Not an icon file but a PNG image" icon "$copy" "$work/picture.ico"

    # A save that would merge two names that differ only in case is refused unless accepted.
    rt edit "$copy" --put RCDATA HELLO "$work/data.bin" --put RCDATA HELLX "$work/manifest.xml"
    lower_hello "$copy"
    refused "merged resources" resave "$copy"
    [ "$status" -eq 1 ] || fail "a refused merge exited $status, not 1"
    rt resave "$copy" --accept-side-changes 2> "$work/error.txt"
    grep -q "merged resources" "$work/error.txt" || fail "an accepted merge is not said"
    [ "$(plain list "$copy" | grep -c "	10	HELLO	")" -eq 1 ] || fail "HELLO is not one resource"

    # edit: version, icon, manifest and raw data in one call; one pass, all or nothing.
    cp "$module" "$copy"
    refused "no such resource" edit "$copy" --set-version FileVersion 9.8.7.6 --icon "$work/app.ico" \
        --delete RCDATA 404
    rt edit "$copy" --set-version FileVersion 9.8.7.6 --icon "$work/app.ico" --manifest "$work/manifest.xml" \
        --put RCDATA 5 "$work/data.bin" --lang 0
    rt version "$copy" | grep -q "^FileVersion	9.8.7.6" || fail "edit did not stamp the version"
    pe "$copy" 10 5 0 | cmp -s "$work/data.bin" - || fail "edit did not put the data"
    pe "$copy" 24 "$manifest_name" "$manifest_lang" | cmp -s "$work/manifest.xml" - || fail "edit: manifest"
    [ "$(pe --groups "$copy" | head -n 1 | wc -w)" -eq 4 ] || fail "edit did not set the icon"
done
rm -rf "$work"
echo "restool resource commands: ok"
