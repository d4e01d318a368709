#!/usr/bin/env bash
# restool.exe under Wine against the Linux restool: every command of the table runs with each
# program on fresh copies of the same files, whose types, names, values and paths hold Japanese,
# Greek and Latin-1 text. Exit code, standard output and every file (written modules and outputs)
# must be the same bytes, and every module written must carry a valid PE checksum. Last, on a
# console (a pseudo-terminal) restool.exe's Japanese output must show as itself.
#   restool-same-bytes.sh REFERENCE RUNNER RESTOOL WORKDIR MODULE...
# REFERENCE is the Linux restool; RUNNER runs RESTOOL (restool.exe) under Wine.
set -u
# Wine passes the command line and file names between Linux and Windows through the locale's
# character set: a desktop's UTF-8 locale, which a bare environment (env -i, CI) lacks.
export LC_ALL=C.UTF-8
reference=$1 runner=$2 restool=$3 work=$4
shift 4
absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
reference=$(absolute "$reference") restool=$(absolute "$restool")
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
if [ ! -x "$reference" ]; then
  echo "SKIP: no Linux restool at $reference (scripts/build.sh native makes it)"
  exit 77
fi

rm -rf "$work" && mkdir -p "$work/inputs/作業" "$work/inputs/出力"
inputs=$work/inputs
printf 'Ωμέγα データ café\n' > "$inputs/データ.bin"
printf '\357\273\277株式会社\r\nΕλληνικά\r\nCafé Müller\r\n' > "$inputs/行.txt"
printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"><description>説明 Ελληνικά</description></assembly>\r\n' \
  > "$inputs/宣言.manifest"
printf '<?xml version="1.0"?>\r\n<assembly><trustInfo>不完全\r\n' > "$inputs/壊れた.manifest"
printf '\211PNG\r\n\032\n\0\0\0\rIHDR' > "$inputs/画像.ico"
"$python" - "$inputs" <<'PY' || exit 1
import struct, sys
folder = sys.argv[1]
# An icon of one 16x16 image.
image = struct.pack("<IiiHHIIiiII", 40, 16, 32, 1, 32, 0, 0, 0, 0, 0, 0) + bytes([0x40] * 3 + [255]) * 256 + bytes(64)
open(folder + "/アイコン.ico", "wb").write(struct.pack("<HHHBBBBHHII", 0, 1, 1, 16, 16, 0, 0, 1, 32, len(image), 22) + image)
# 281 KB: 10,000 language entries sharing one data entry of 200 KB, which lies in a section of
# its own; the resource section holds the tables alone, far too small for 10,000 resources.
count, size = 10000, 200000
entry = 16 + 8 + 16 + 8 + 16 + 8 * count
directory = bytearray(entry + 16)
def table(at, entries):
    struct.pack_into("<H", directory, at + 14, len(entries))
    for i, (name, target) in enumerate(entries):
        struct.pack_into("<II", directory, at + 16 + 8 * i, name, target)
table(0, [(10, 0x80000000 | 24)])
table(24, [(1, 0x80000000 | 48)])
table(48, [(i, entry) for i in range(count)])
align = lambda n, a: (n + a - 1) // a * a
resources = bytes(directory) + bytes(align(len(directory), 0x200) - len(directory))
data = bytes(range(256)) * (align(size, 0x200) // 256) + bytes(align(size, 0x200) % 256)
data_rva = 0x1000 + align(len(resources), 0x1000)
struct.pack_into("<II", directory, entry, data_rva, size)
resources = bytes(directory) + resources[len(directory):]
header = bytearray(0x200)
header[0:2] = b"MZ"
struct.pack_into("<I", header, 0x3C, 0x40)
header[0x40:0x44] = b"PE\0\0"
struct.pack_into("<HHIIIHH", header, 0x44, 0x8664, 2, 0, 0, 0, 240, 0x2022)
optional = 0x58
struct.pack_into("<HBBIIIII", header, optional, 0x20B, 1, 0, 0, 0, 0, 0, 0)
struct.pack_into("<QIIHHHHHHIIIIHHQQQQII", header, optional + 24, 0x10000000, 0x1000, 0x200, 6, 0, 0, 0, 6, 0, 0,
                 data_rva + align(len(data), 0x1000), 0x200, 0, 3, 0, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
struct.pack_into("<II", header, optional + 112 + 2 * 8, 0x1000, len(directory))
for i, (name, rva, body, raw) in enumerate([(b".rsrc", 0x1000, resources, 0x200),
                                            (b".data", data_rva, data, 0x200 + len(resources))]):
    struct.pack_into("<8sIIIIIIHHI", header, optional + 240 + 40 * i, name, len(body), rva, len(body), raw, 0, 0, 0, 0,
                     0x40000040)
import pefile
pe = pefile.PE(data=bytes(header) + resources + data)
pe.OPTIONAL_HEADER.CheckSum = pe.generate_checksum()
pe.write(folder + "/作業/共有.dll")
PY

m=作業/モジュール.dll
runs=0 differences=0
# same COMMAND ARGUMENTS...: runs the command with both programs, in a fresh copy of the inputs
# (with $module as $m), and compares exit code, standard output and the files.
same() {
  local side
  for side in linux windows; do
    rm -rf "${work:?}/$side" && cp -r "$inputs" "$work/$side" && cp "$module" "$work/$side/$m"
    if [ $side = linux ]; then
      (cd "$work/$side" && "$reference" "$@") > "$work/$side.out" 2> "$work/$side.err"
    else
      (cd "$work/$side" && $runner "$restool" "$@") > "$work/$side.out" 2> "$work/$side.err"
    fi
    echo $? > "$work/$side.rc"
  done
  runs=$((runs + 1))
  local what problem=""
  for what in rc out; do
    cmp -s "$work/linux.$what" "$work/windows.$what" || problem="$problem $what"
  done
  diff -r -q "$work/linux" "$work/windows" > "$work/files.diff" || problem="$problem files"
  for side in linux windows; do
    "$python" "$here/pe_resources.py" --checksum "$work/$side/作業/"*.dll > "$work/checksum.txt" ||
      problem="$problem checksum($side: $(cat "$work/checksum.txt"))"
  done
  if [ -n "$problem" ]; then
    differences=$((differences + 1))
    echo "DIFFERENT$problem: $* on $(basename "$module")"
    echo "  exit codes: $(cat "$work/linux.rc") (Linux), $(cat "$work/windows.rc") (Windows)"
    diff "$work/linux.out" "$work/windows.out" | head -n 6 | sed 's/^/  /'
    sed 's/^/  /' "$work/files.diff" | head -n 6
    head -n 3 "$work/windows.err" | sed 's/^/  Windows: /'
  fi
}

# The modules' checksums before the commands: a difference later is the command's.
"$python" "$here/pe_resources.py" --checksum "$@" || exit 1
for module in "$@"; do
  strings=$("$reference" list "$module" | awk -F'\t' '$2 == "6" { print $1; exit }')
  [ -n "$strings" ] || { echo "FAIL: $module holds no string table"; exit 1; }
  same list "$m"
  same list "$m" --json
  same version "$m"
  same version "$m" --json
  same resave "$m"
  same set-version "$m" CompanyName 株式会社サンプル FileDescription "Ελληνικά café" FileVersion 2.3.4.5
  same put "$m" ΔΕΔΟΜΕΝΑ 設定 データ.bin
  same put "$m" RCDATA café データ.bin --lang 1036
  same delete "$m" 資料 1
  same delete "$m" RCDATA 設定
  same extract "$m" ΔΕΔΟΜΕΝΑ 1 出力/抽出.bin
  same export "$m" "$strings" 出力/書き出し.txt
  same snippet "$m" "$strings"
  same import "$m" strings 行.txt
  same import "$m" messages 行.txt
  same manifest "$m" 宣言.manifest
  same manifest "$m" --level requireAdministrator
  same icon "$m" アイコン.ico
  same edit "$m" --set-version Comments Ωμέγα --put 資料 ÉTÉ データ.bin --icon アイコン.ico
  same set-version "$m" companyname Ωμέγα --first-only
  same set-version "$m" --string-only ProductVersion "2.1 (ビルド 7)"
  same set-version "$m" Comments "" --allow-empty
  same set-version "$m" --index 6 LegalCopyright "© Ωμέγα"
  same string "$m" 2
  same string "$m" 2 株式会社サンプル --lang 1033
  same string "$m" 40000 Ελληνικά
  # Refused: values that would leave the numbers behind, an empty one, a string no language holds,
  # a manifest that is not XML, an icon that is a PNG picture, FILE after the values (exit 2).
  same set-version "$m" FileVersion v2.1
  same set-version "$m" FileVersion 1.2.70000
  same set-version "$m" Comments ""
  same string "$m" 40001
  same manifest "$m" 壊れた.manifest
  same icon "$m" 画像.ico
  same set-version FileVersion 1.2.3.4 "$m"
done
same help import
same help string
same --version
# Refusals: a command line that does not fit (exit 2); a file that is not there; a small file
# that claims gigabytes.
same put "$m" RCDATA
same list 作業/無い.dll
same list 作業/共有.dll
same resave 作業/共有.dll

# A console shows the text itself whatever its code page (a pseudo-terminal in a UTF-8 locale).
console=ok
cp "$1" "$work/console.dll"
(cd "$work" && LANG=C.UTF-8 script -qec "$runner '$restool' version console.dll" /dev/null) > "$work/console.txt" 2>&1
grep -qF 株式会社テスト "$work/console.txt" || console="the console does not show 株式会社テスト: $(head -c 300 "$work/console.txt")"

echo "$# modules, $runs commands each side, $differences differences; console: $console"
[ "$differences" -eq 0 ] && [ "$console" = ok ] || exit 1
rm -rf "$work"
