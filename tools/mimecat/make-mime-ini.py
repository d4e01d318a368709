#!/usr/bin/env python3
"""Writes PlugTuner's catalogue mime.ini from Debian's media-types list (/etc/mime.types).

mime.types separates a type from its extensions with tabs, which the catalogue does not accept:
a catalogue line is the type, one blank, and its extensions separated by single blanks. Types
without extensions give no rows and are left out, and so are the chemical-structure formats
(chemical/*), which scientific viewers open and nobody hands to a download manager. The pairs
the plug-in declares as shipped must be rows of the catalogue, so they are added where the list
lacks them, and the result is checked.

usage: make-mime-ini.py [SOURCE] [OUTPUT]   (defaults: /etc/mime.types, editor/mime.ini)
"""
import pathlib
import sys

# The plug-in's shipped declaration, (MIME type, extension), from the generator of its version bytes.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "versiongen"))
from versiongen import DECLARATIONS as SHIPPED_PAIRS  # noqa: E402

LEFT_OUT_FAMILY = "chemical/"

HEADER = [
    "// PlugTuner's catalogue of MIME types and their file extensions.",
    "// One type per line, then its extensions, separated by single blanks.",
    "// Lines starting with // are comments. Made by tools/mimecat/make-mime-ini.py",
    "// from the Debian media-types list; edit that script rather than this file.",
]


def read_media_types(text):
    """(type, [extensions]) in file order, for every entry that has extensions."""
    entries = []
    for raw in text.splitlines():
        line = raw.split("#", 1)[0].strip()
        words = line.split()
        if len(words) < 2 or words[0].startswith(LEFT_OUT_FAMILY):
            continue
        entries.append((words[0], words[1:]))
    return entries


def add_shipped_pairs(entries):
    for mime, ext in SHIPPED_PAIRS:
        for entry_mime, exts in entries:
            if entry_mime == mime:
                if ext not in exts:
                    exts.append(ext)
                break
        else:
            entries.append((mime, [ext]))
    return entries


def catalogue_pairs(lines):
    """The pairs the editor reads from the lines (comments skipped, words split on blanks)."""
    pairs = set()
    for line in lines:
        if line.startswith("//") or " " not in line:
            continue
        mime, rest = line.split(" ", 1)
        for word in rest.split(" "):
            if word.strip():
                pairs.add((mime, word.strip()))
    return pairs


def main():
    source = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "/etc/mime.types")
    root = pathlib.Path(__file__).resolve().parents[2]
    output = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else root / "editor" / "mime.ini"

    entries = add_shipped_pairs(read_media_types(source.read_text(encoding="ascii")))
    for mime, exts in entries:
        for word in [mime] + exts:
            if not word.isascii() or any(c <= " " or c == "|" for c in word):
                sys.exit(f"make-mime-ini: unusable word {word!r} in the entry for {mime}")
    lines = HEADER + [mime + " " + " ".join(exts) for mime, exts in entries]

    missing = [pair for pair in SHIPPED_PAIRS if pair not in catalogue_pairs(lines)]
    if missing:
        sys.exit(f"make-mime-ini: the catalogue lacks shipped pairs {missing}")
    output.write_bytes(("\r\n".join(lines) + "\r\n").encode("ascii"))
    print(f"{output}: {len(lines) - len(HEADER)} types, "
          f"{sum(len(exts) for _, exts in entries)} extensions")


if __name__ == "__main__":
    main()
