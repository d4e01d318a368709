#!/usr/bin/env python3
"""Checks the files a user receives, as laid out in dist/<build>.

check_shipped.py windows DIST MAKER [LIMIT=FILE:BYTES ...]
    Every .exe and .dll is stripped (no .debug sections, no symbol table) and within its size
    limit; PlugTuner.exe and KestrandHost.exe carry their version resource and a manifest that
    runs them as the invoker; KestrandHost.exe is a console program that imports only the
    system's DLLs, with its two browser manifests beside it. THIRD-PARTY-NOTICES.txt names each
    library compiled into them with its copyright holder and its licence's whole text.
check_shipped.py native DIST
    Every program is stripped and built without sanitizers.
"""
import json
import pathlib
import re
import subprocess
import sys

import pefile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "installer"))
from plugin_version import version_strings  # noqa: E402

failures = []


def fail(message):
    failures.append(message)
    print("FAIL " + message)


def check_pe_stripped(path, pe):
    debug = [s.Name.rstrip(b"\0").decode(errors="replace") for s in pe.sections if s.Name.startswith(b".debug")]
    if debug:
        fail(f"{path.name}: debug sections {', '.join(debug)}")
    if pe.FILE_HEADER.PointerToSymbolTable or pe.FILE_HEADER.NumberOfSymbols:
        fail(f"{path.name}: carries a symbol table")


def manifest_text(pe):
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return ""
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != 24:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                return pe.get_data(data.OffsetToData, data.Size).decode("utf-8", errors="replace")
    return ""


def check_program(path, pe, maker):
    pairs = version_strings(str(path))
    expected = {"CompanyName": maker}
    for key, value in expected.items():
        if pairs.get(key) != value:
            fail(f"{path.name}: version value {key} is {pairs.get(key)!r}, expected {value!r}")
    for key in ("FileDescription", "FileVersion", "ProductVersion", "ProductName", "LegalCopyright"):
        if not pairs.get(key):
            fail(f"{path.name}: version value {key} is missing")
    fixed = pe.VS_FIXEDFILEINFO[0] if getattr(pe, "VS_FIXEDFILEINFO", None) else None
    if fixed is None or (fixed.FileVersionMS == 0 and fixed.FileVersionLS == 0):
        fail(f"{path.name}: no fixed file version")
    manifest = manifest_text(pe)
    if not re.search(r'<requestedExecutionLevel\s+level="asInvoker"', manifest):
        fail(f"{path.name}: the manifest does not ask to run as the invoker")


# What the native host may import: the system's own DLLs, nothing to install beside it.
HOST_IMPORTS = {"advapi32.dll", "kernel32.dll", "msvcrt.dll", "user32.dll"}
CONSOLE_SUBSYSTEM = 3
HOST_MANIFESTS = {"com.brannwick.kestrand.json": "allowed_origins",
                  "com.brannwick.kestrand.firefox.json": "allowed_extensions"}


def check_host(path, pe):
    imports = {entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    if not imports <= HOST_IMPORTS:
        fail(f"{path.name}: imports {', '.join(sorted(imports - HOST_IMPORTS))} beyond the system's DLLs")
    if pe.OPTIONAL_HEADER.Subsystem != CONSOLE_SUBSYSTEM:
        fail(f"{path.name}: subsystem {pe.OPTIONAL_HEADER.Subsystem}, not a console program")
    for name, allowed in HOST_MANIFESTS.items():
        manifest_path = path.parent / name
        try:
            manifest = json.loads(manifest_path.read_text(encoding="utf-8"))
        except (OSError, ValueError) as error:
            fail(f"{name}: {error}")
            continue
        if manifest.get("path") != path.name or manifest.get("type") != "stdio" or not manifest.get(allowed):
            fail(f"{name}: does not name {path.name} for stdio with its {allowed}")


# The libraries the Windows programs contain, each with its copyright holder, all under the MIT
# licence: the notice must hold the licence's grant, its condition and its disclaimer.
NOTICES = "THIRD-PARTY-NOTICES.txt"
LIBRARIES = {"nlohmann-json": "Niels Lohmann", "pugixml": "Arseny Kapoulkine"}
MIT_SENTENCES = (
    "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and "
    "associated documentation files (the \"Software\"), to deal in the Software without restriction",
    "The above copyright notice and this permission notice shall be included in all copies or substantial "
    "portions of the Software.",
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED",
    "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.")


def check_notices(path):
    failed_before = len(failures)
    try:
        text = path.read_text(encoding="utf-8")
    except OSError as error:
        fail(f"{NOTICES}: {error}")
        return
    # Each library's part runs from the line that names it to the next library's.
    starts = {}
    for name in LIBRARIES:
        found = re.search(rf"^{re.escape(name)}\b", text, re.MULTILINE)
        if not found:
            fail(f"{NOTICES}: does not name {name}")
            continue
        starts[name] = found.start()
    ordered = sorted(starts, key=starts.get)
    for index, name in enumerate(ordered):
        end = starts[ordered[index + 1]] if index + 1 < len(ordered) else len(text)
        part = " ".join(text[starts[name]:end].split())
        if not re.search(rf"Copyright (\(c\) )?[0-9, -]+{re.escape(LIBRARIES[name])}", part):
            fail(f"{NOTICES}: no copyright of {LIBRARIES[name]} for {name}")
        missing = [sentence for sentence in MIT_SENTENCES if sentence not in part]
        if missing:
            fail(f"{NOTICES}: the licence of {name} lacks {missing[0]!r}")
    if len(failures) == failed_before:
        print(f"ok   {NOTICES}: {', '.join(ordered)}")


def check_windows(dist, maker, limits):
    files = sorted(p for p in dist.iterdir() if p.suffix.lower() in (".exe", ".dll"))
    if not files:
        fail(f"no Windows programs in {dist}")
    for path in files:
        pe = pefile.PE(str(path))
        check_pe_stripped(path, pe)
        if path.name in limits and path.stat().st_size > limits[path.name]:
            fail(f"{path.name}: {path.stat().st_size} bytes, more than {limits[path.name]}")
        if path.name in ("PlugTuner.exe", "KestrandHost.exe"):
            check_program(path, pe, maker)
        if path.name == "KestrandHost.exe":
            check_host(path, pe)
        print(f"ok   {path.name}: {path.stat().st_size} bytes")
    for name in limits:
        if not (dist / name).is_file():
            fail(f"{name} is missing from {dist}")
    check_notices(dist / NOTICES)


def check_native(dist):
    programs = sorted(p for p in dist.iterdir() if p.is_file() and p.stat().st_mode & 0o111) if dist.is_dir() else []
    if not programs:
        fail(f"no programs in {dist}: build the native release tree (scripts/build.sh native)")
    for path in programs:
        sections = subprocess.run(["readelf", "-SW", str(path)], capture_output=True, text=True).stdout
        if ".debug_" in sections or ".symtab" in sections:
            fail(f"{path.name}: not stripped")
        needed = subprocess.run(["readelf", "-dW", str(path)], capture_output=True, text=True).stdout
        if re.search(r"lib(asan|ubsan|tsan)", needed):
            fail(f"{path.name}: built with sanitizers")
        print(f"ok   {path.name}: {path.stat().st_size} bytes")


def main(argv):
    mode, dist = argv[1], pathlib.Path(argv[2])
    if mode == "windows":
        limits = {}
        for limit in argv[4:]:
            name, size = limit.split(":")
            limits[name] = int(size)
        check_windows(dist, argv[3], limits)
    else:
        check_native(dist)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
