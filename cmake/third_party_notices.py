#!/usr/bin/env python3
"""Writes the notices of the third-party code that the shipped programs contain, taken from the
licence texts of the very sources this build compiles.

  third_party_notices.py --nlohmann-include DIR --pugixml-src DIR --output FILE

nlohmann-json comes from a Debian package (its header names the package, whose copyright file
holds the licence); pugixml from its unpacked source, whose LICENSE.md sits above src/. Written with
CRLF line ends, for every Windows text viewer.
"""
import argparse
import pathlib
import re
import subprocess
import sys

RULE = "=" * 78


def fail(message):
    sys.exit(f"third-party-notices: {message}")


def define(header, name):
    match = re.search(rf"^\s*#\s*define\s+{name}\s+(\d+)", header.read_text(encoding="utf-8"), re.MULTILINE)
    if not match:
        fail(f"{header} defines no {name}")
    return int(match.group(1))


def debian_copyright(path):
    """The copyright file of the Debian package that owns PATH."""
    owner = subprocess.run(["dpkg-query", "-S", str(path)], capture_output=True, text=True)
    if owner.returncode != 0:
        fail(f"no Debian package owns {path}")
    package = owner.stdout.split(":")[0].strip()
    return pathlib.Path("/usr/share/doc") / package / "copyright"


def stanzas(text):
    """The paragraphs of a machine-readable Debian copyright file as {field: value}, continuation
    lines joined by newlines, a lone "." standing for an empty line."""
    result = []
    for paragraph in re.split(r"\n\s*\n", text.strip()):
        fields = {}
        name = None
        for line in paragraph.splitlines():
            if line[:1] in (" ", "\t") and name:
                fields[name] += "\n" + ("" if line.strip() == "." else line.strip())
            elif ":" in line:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        result.append(fields)
    return result


def nlohmann_notice(include):
    version = ".".join(str(define(include / "nlohmann/detail/abi_macros.hpp", f"NLOHMANN_JSON_VERSION_{part}"))
                       for part in ("MAJOR", "MINOR", "PATCH"))
    copyright_file = debian_copyright(include / "nlohmann/json.hpp")
    paragraphs = stanzas(copyright_file.read_text(encoding="utf-8"))
    header = paragraphs[0]
    licences = {p["License"].split("\n")[0]: p["License"].partition("\n")[2]
                for p in paragraphs if "License" in p and "Files" not in p}
    # Only what the headers hold: the packaging, tests and tools are not compiled in.
    shipped = [p for p in paragraphs
               if "Files" in p and any(f == "*" or f.startswith("include/") for f in p["Files"].split())]
    if not shipped:
        fail(f"{copyright_file} names no files of the headers")
    names = sorted({p["License"] for p in shipped})
    missing = [name for name in names if name not in licences]
    if missing:
        fail(f"{copyright_file} lacks the text of {', '.join(missing)}")
    lines = [f"nlohmann-json {version} (JSON for Modern C++), in KestrandHost.exe and restool.exe",
             f"Source: {header.get('Source', '')}", ""]
    for paragraph in shipped:
        for holder in paragraph["Copyright"].split("\n"):
            lines.append(f"Copyright (c) {holder.strip()}")
    for name in names:
        lines += ["", f"Licence: {'MIT' if name == 'Expat' else name}", "", licences[name]]
    return lines


def pugixml_notice(source):
    number = define(source / "pugixml.hpp", "PUGIXML_VERSION")
    version = f"{number // 1000}.{number % 1000 // 10}" + (f".{number % 10}" if number % 10 else "")
    licence = (source.parent / "LICENSE.md").read_text(encoding="utf-8").strip()
    return [f"pugixml {version}, in restool.exe", "Source: https://pugixml.org/", "", licence]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--nlohmann-include", required=True, type=pathlib.Path)
    parser.add_argument("--pugixml-src", required=True, type=pathlib.Path)
    parser.add_argument("--output", required=True, type=pathlib.Path)
    args = parser.parse_args()
    lines = ["Third-party notices", "",
             "KestrandHost.exe and restool.exe contain the following libraries, each under its licence.",
             "", RULE, *nlohmann_notice(args.nlohmann_include), "", RULE, *pugixml_notice(args.pugixml_src), ""]
    args.output.write_bytes("\r\n".join(lines).encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
