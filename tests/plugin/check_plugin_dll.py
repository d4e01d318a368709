#!/usr/bin/env python3
"""Inspects the plug-in DLL that ships (the 32-bit build) with objdump.

  check_plugin_dll.py tables OBJDUMP DLL
      the export table: module name KestrandNS.dll, exactly NP_GetEntryPoints, NP_Initialize and
      NP_Shutdown by name with ordinals 1, 2 and 3; the imports: system DLLs only.
  check_plugin_dll.py size OBJDUMP DLL
      the file is at most 96 KiB (98,304 bytes) and carries no debug sections; prints the size of
      every section.
  check_plugin_dll.py conventions OBJDUMP DLL MAP
      how each function the browser calls returns: the exports and the window procedure clean
      their arguments off the stack (ret $n, the Windows API convention), the instance functions
      leave that to the caller (plain ret, the C convention). Function addresses come from the
      link map, because the shipped DLL carries no symbols.
"""
import os
import re
import subprocess
import sys

EXPORTS = {"NP_GetEntryPoints": 1, "NP_Initialize": 2, "NP_Shutdown": 3}
ALLOWED_IMPORTS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll",
                   # the C runtime of Windows itself, which the static mingw runtime builds on
                   "msvcrt.dll"}

# Bytes each function takes off the stack on return: its arguments under __stdcall, 0 under __cdecl.
EXPORT_RETURNS = {"NP_GetEntryPoints": 4, "NP_Initialize": 4, "NP_Shutdown": 0}
MAP_RETURNS = {
    "NPP_New": 0, "NPP_Destroy": 0, "NPP_SetWindow": 0, "NPP_NewStream": 0,
    "NPP_DestroyStream": 0, "NPP_StreamAsFile": 0, "NPP_WriteReady": 0, "NPP_Write": 0,
    "NPP_Print": 0, "NPP_URLNotify": 0,
    "kestrand::plugin::StatusWindowProc(": 16,
}


def objdump(tool, *args):
    return subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout


def check_tables(tool, dll):
    problems = []
    headers = objdump(tool, "-p", dll)
    name = re.search(r"^Name\s+[0-9a-fA-F]+\s+(\S+)", headers, re.M)
    if not name or name.group(1) != "KestrandNS.dll":
        problems.append(f"module name in the export table: {name.group(1) if name else 'none'}")
    base = re.search(r"^Ordinal Base\s+(\d+)", headers, re.M)
    base = int(base.group(1)) if base else 0
    table = headers.split("[Ordinal/Name Pointer] Table", 1)
    found = {}
    if len(table) == 2:
        for index, export in re.findall(r"^\s*\[\s*(\d+)\]\s+(\S+)", table[1].split("\n\n", 1)[0], re.M):
            found[export] = int(index) + base
    if found != EXPORTS:
        problems.append(f"exports {found}, expected {EXPORTS}")
    imports = {dll_name.lower() for dll_name in re.findall(r"DLL Name:\s+(\S+)", headers)}
    if imports - ALLOWED_IMPORTS:
        problems.append(f"imports beyond the system DLLs: {sorted(imports - ALLOWED_IMPORTS)}")
    print(f"exports: {found}")
    print(f"imports: {sorted(imports)}")
    return problems


MAX_DLL_BYTES = 96 * 1024


def check_size(tool, dll):
    problems = []
    size = os.path.getsize(dll)
    print(f"{dll}: {size} bytes (limit {MAX_DLL_BYTES})")
    if size > MAX_DLL_BYTES:
        problems.append(f"the DLL has {size} bytes, more than {MAX_DLL_BYTES} (96 KiB)")
    sections = re.findall(r"^\s*\d+\s+(\S+)\s+([0-9a-fA-F]+)\s", objdump(tool, "-h", dll), re.M)
    if not sections:
        problems.append("objdump -h shows no sections")
    for name, length in sections:
        print(f"  {name:<10} {int(length, 16):>7} bytes")
        # Debug sections have long names; a name objdump cannot resolve ("/4") is one as well.
        if name.startswith((".debug", ".zdebug", "/")):
            problems.append(f"debug section {name} ({int(length, 16)} bytes)")
    return problems


def map_symbols(map_path):
    """Addresses of the functions in the link map."""
    symbols = []
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            match = re.match(r"^\s+0x([0-9a-fA-F]+)\s+(\S.*)$", line)
            if match and not match.group(2).startswith(("0x", ".", "PROVIDE", "ALIGN", "__")):
                symbols.append((int(match.group(1), 16), match.group(2).strip()))
    return symbols


def first_return(tool, dll, start, stop):
    """How the function at start returns: its first ret (bytes popped), None when it has none.
    Local functions follow in the map's gaps, so only the first ret surely belongs to it."""
    code = objdump(tool, "-d", "--no-show-raw-insn", f"--start-address={start:#x}",
                   f"--stop-address={stop:#x}", dll)
    for line in code.splitlines():
        match = re.match(r"^\s*[0-9a-f]+:\s+ret\s*(\$0x[0-9a-f]+)?", line)
        if match:
            return int(match.group(1)[1:], 16) if match.group(1) else 0
    return None


def check_conventions(tool, dll, map_path):
    problems = []
    headers = objdump(tool, "-p", dll)
    image_base = int(re.search(r"^ImageBase\s+([0-9a-fA-F]+)", headers, re.M).group(1), 16)
    symbols = map_symbols(map_path)
    boundaries = sorted({address for address, _ in symbols})

    def end_of(address):
        later = [b for b in boundaries if b > address]
        return later[0] if later else address + 0x1000

    functions = {}
    rvas = re.findall(r"^\s*\[\s*(\d+)\]\s+\+base\[\s*(\d+)\]\s+([0-9a-fA-F]+)\s+Export RVA", headers, re.M)
    by_ordinal = {int(ordinal): image_base + int(rva, 16) for _, ordinal, rva in rvas}
    for export, ordinal in EXPORTS.items():
        functions[export] = (by_ordinal.get(ordinal), EXPORT_RETURNS[export])
    for wanted, pops in MAP_RETURNS.items():
        matches = [address for address, name in symbols if name == wanted or
                   (wanted.endswith("(") and name.startswith(wanted))]
        functions[wanted.rstrip("(")] = (matches[0] if matches else None, pops)
    for name, (address, pops) in functions.items():
        if address is None:
            problems.append(f"{name}: not found")
            continue
        found = first_return(tool, dll, address, end_of(address))
        shown = "no ret" if found is None else "ret" if found == 0 else f"ret ${found:#x}"
        print(f"{name} at {address:#x}: {shown}")
        if found != pops:
            expected = "ret" if pops == 0 else f"ret ${pops:#x}"
            problems.append(f"{name} returns with {shown}, expected {expected}")
    return problems


def main(argv):
    if len(argv) == 3 and argv[0] == "tables":
        problems = check_tables(argv[1], argv[2])
    elif len(argv) == 3 and argv[0] == "size":
        problems = check_size(argv[1], argv[2])
    elif len(argv) == 4 and argv[0] == "conventions":
        problems = check_conventions(argv[1], argv[2], argv[3])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for problem in problems:
        print(f"FAIL {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
