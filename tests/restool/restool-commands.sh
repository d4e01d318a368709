#!/usr/bin/env bash
# restool as a user runs it, on copies of the fixtures: help, JSON output, version editing read
# back by an independent reader (pefile), and refusals of hostile input that must write nothing.
#   restool-commands.sh RESTOOL VERSION_DLL MULTI_DLL NOVERSION_DLL PLUGIN_DLL
set -euo pipefail
restool=$1
python=${PYTHON:-/usr/bin/python3}  # the system's, which has pefile
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$2" "$scratch/version.dll"
cp "$3" "$scratch/multi.dll"
cp "$4" "$scratch/noversion.dll"
cp "$5" "$scratch/plugin.dll"
cd "$scratch"

fail() { echo "FAIL: $*" >&2; exit 1; }
# refused EXIT_CODE TEXT COMMAND...: the command fails with that exit code, its error names TEXT,
# carries no CR, and every fixture keeps its bytes.
refused() {
  local code=$1 text=$2
  shift 2
  md5sum ./*.dll > sums
  local status=0
  timeout 20 "$restool" "$@" > out 2> err || status=$?
  [ "$status" -eq "$code" ] || fail "restool $* exited $status, not $code: $(cat err)"
  grep -qF -- "$text" err || fail "restool $*: the error does not say \"$text\": $(cat err)"
  if grep -q $'\r' err; then fail "restool $*: CR in the error text"; fi
  md5sum -c --quiet sums || fail "restool $* changed a file"
}
json() { "$python" -c "import json,sys; d=json.load(sys.stdin); print($1)"; }

# Help: every command's page, with examples where the command has them.
"$restool" help > help || fail "help"
grep -q "set-version FILE KEY VALUE \[KEY VALUE\]" help || fail "help lists set-version's form"
for command in list version set-version export declare; do
  "$restool" help "$command" | grep -q "^Example" || fail "help $command has no examples"
done
[ "$("$restool" set-version --help)" = "$("$restool" help set-version)" ] || fail "COMMAND --help"
refused 2 'unknown command "nope"' help nope

# set-version: several values, one save; FileVersion sets the fixed record too.
"$restool" set-version version.dll FileVersion 9.8.7.6 ProductVersion 9.8 CompanyName "www.example.org stamped"
"$restool" version version.dll > after
[ "$(sed -n 1,2p after)" = $'FILEVERSION\t9.8.7.6\nPRODUCTVERSION\t9.8.0.0' ] || fail "fixed record lines: $(head -2 after)"
grep -qx $'FileVersion\t9.8.7.6' after || fail "FileVersion string"
# An independent reader sees the same strings and numbers.
"$python" - version.dll <<'PY' || fail "pefile reads something else"
import sys, pefile
pe = pefile.PE(sys.argv[1])
fixed = pe.VS_FIXEDFILEINFO[0]
assert (fixed.FileVersionMS, fixed.FileVersionLS) == (0x90008, 0x70006), hex(fixed.FileVersionMS)
assert (fixed.ProductVersionMS, fixed.ProductVersionLS) == (0x90008, 0), hex(fixed.ProductVersionMS)
strings = {}
for info in pe.FileInfo[0]:
    for table in getattr(info, "StringTable", []):
        strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
assert strings["FileVersion"] == "9.8.7.6" and strings["ProductVersion"] == "9.8", strings
assert strings["CompanyName"] == "www.example.org stamped", strings
assert strings["MIMEType"] == "application/zip|application/x-rar-compressed|", strings
PY
# The same values again change nothing and write nothing.
md5sum version.dll > sums
"$restool" set-version version.dll FileVersion 9.8.7.6 CompanyName "www.example.org stamped" > out
grep -q "nothing to change" out || fail "an unchanged value is not reported"
md5sum -c --quiet sums || fail "an unchanged value rewrote the file"

# Both version resources were stamped, the second with the values it lacked added.
[ "$("$restool" version version.dll 26 | sed -n 1p)" = $'FILEVERSION\t9.8.7.6' ] || fail "the second resource"

# Several string tables, a chosen one; the resource at an index; a module without one.
"$restool" set-version multi.dll --table 040704B0 CompanyName Firma
"$restool" version multi.dll > multi
grep -qx $'BLOCK\t040704B0' multi || fail "BLOCK lines"
[ "$(grep -c $'^CompanyName\t' multi)" = 2 ] && grep -qx $'CompanyName\tFirma' multi && grep -qx $'CompanyName\tExample' multi ||
  fail "the chosen table only"
"$restool" set-version version.dll --index 26 Comments "second edited"
[ "$("$restool" version version.dll 26 | grep Comments)" = $'Comments\tsecond edited' ] || fail "--index"
"$restool" set-version noversion.dll FileVersion 3.2.1 > out
grep -qx "noversion.dll: added VERSION 1 (language 1033)" out || fail "no word on the new resource: $(cat out)"
[ "$("$restool" version noversion.dll | head -1)" = $'FILEVERSION\t3.2.1.0' ] || fail "new resource"

# JSON: one document a call, numbers as numbers, every table.
[ "$("$restool" version multi.dll --json | json 'd["fixed"]["fileVersion"], len(d["tables"]), d["translations"][1]')" = \
  "1.2.3.4 2 {'language': 1031, 'codePage': 1200}" ] || fail "version --json"
[ "$("$restool" version multi.dll --json | json '[s["value"] for t in d["tables"] for s in t["strings"] if s["key"] == "CompanyName"]')" = \
  "['Example', 'Firma']" ] || fail "version --json strings"
[ "$("$restool" list multi.dll --json | json '[(r["type"], r["name"], r["language"], r["kind"]) for r in d["resources"]]')" = \
  "[(10, 1, 1033, 'TRCDataResource'), (16, 1, 1033, 'TVersionInfoResource')]" ] || fail "list --json"

# Refusals: each names the file and the reason, exits 1 or 2, and writes nothing.
refused 2 "a KEY must not be empty" set-version version.dll "" value
refused 2 "expected KEY VALUE pairs" set-version version.dll FileVersion
refused 2 "--numbers-only needs a dotted version" set-version version.dll --numbers-only FileVersion 1.2.x
refused 2 "give --allow-empty" set-version version.dll CompanyName ""
refused 2 '"1.2.70000" is no dotted version' set-version version.dll ProductVersion 1.2.70000
refused 2 "FILE comes first" set-version FileVersion 1.2.3.4 version.dll
refused 2 "ID must be a string id" string noversion.dll 65536
refused 1 "multi.dll: version resource 1 (name 1, language 1033) has no string table 041104B0" \
  set-version multi.dll --table 041104B0 CompanyName X
refused 1 "version.dll: resource 0 is no version resource" set-version version.dll --index 0 Comments X
refused 1 "noversion.dll: there is no resource 9" version noversion.dll 9
refused 1 "is the module itself" export version.dll 0 ./version.dll
ln version.dll hardlink.dll
refused 1 "is the module itself" export version.dll 0 hardlink.dll
rm hardlink.dll
refused 2 "FILE must not be empty" list ""
mkfifo fifo
refused 1 "fifo: a pipe" list fifo
refused 1 "/dev/null: a character device" list /dev/null
refused 1 "absent.dll" list absent.dll
refused 2 'no MIME type in "ext="' declare plugin.dll --add "ext="
refused 2 'no MIME type in "ext=   "' declare plugin.dll --add "ext=   "
refused 1 "control character" declare plugin.dll --add $'ext=a\nb'
refused 1 "control character" declare plugin.dll --add $'e\txt=a/b'
refused 1 "control character" declare plugin.dll --add $'ext=a/b\r'
refused 1 "not valid UTF-8" declare plugin.dll --add $'ext=a/\xff'
refused 1 "version.dll" declare version.dll
md5sum plugin.dll > sums
"$restool" declare plugin.dll --remove nosuch 2> err > /dev/null
grep -q "nothing to change" err || fail "declare --remove of an undeclared pair says nothing"
md5sum -c --quiet sums || fail "declare --remove of an undeclared pair rewrote the file"

# export writes a new OUT whole, and replaces an existing one; a refused export leaves OUT.
cp "$4" strings.dll
"$restool" export strings.dll 0 new.txt
grep -q "second line" new.txt || fail "export to a new file"
[ "$(stat -c %a new.txt)" = "$(umask -S > /dev/null; touch probe; stat -c %a probe)" ] || fail "a new OUT's permissions"
echo "old text" > out.txt
chmod 600 out.txt
"$restool" export strings.dll 0 out.txt
grep -q "first line" out.txt && ! grep -q "old text" out.txt || fail "export over an existing file"
[ "$(stat -c %a out.txt)" = 600 ] || fail "a replaced OUT keeps its permissions"
echo "old text" > out.txt
refused 1 "strings.dll" export strings.dll 1 out.txt
grep -q "old text" out.txt || fail "a refused export touched OUT"
mkdir folder
refused 1 "Cannot write folder" export strings.dll 0 folder
[ -z "$(ls -A | grep '^\.')" ] || fail "temporary files left behind: $(ls -A)"
echo "restool commands: ok"
