#!/usr/bin/env python3
"""Draws the programs' artwork at build time, so that no binary picture lives in the sources.

    artgen.py --list
    artgen.py OUTDIR NAME...                      writes OUTDIR/NAME.ico, .cur or .bmp
    artgen.py --cursor-resources NAME FIRST_ID OUTDIR
        writes the cursor's images as raw RT_CURSOR resources OUTDIR/NAME-<id>.bin, ids from
        FIRST_ID on, and their RT_GROUP_CURSOR directory OUTDIR/NAME-group.bin, for a resource
        script that must fix the image ids itself.

The pictures are defined in pictures.py.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import formats  # noqa: E402
from pictures import PICTURES, SUFFIXES  # noqa: E402


def _lookup(name, kind=None):
    if name not in PICTURES:
        raise ValueError(f"no picture named {name!r}; --list shows them")
    found_kind, draw = PICTURES[name]
    if kind is not None and found_kind != kind:
        raise ValueError(f"{name!r} is a {found_kind}, not a {kind}")
    return found_kind, draw


def _write(path, data):
    # Write to a temporary name first so that an interrupted build leaves no half file behind.
    temporary = path + ".tmp"
    with open(temporary, "wb") as stream:
        stream.write(data)
    os.replace(temporary, path)


def encode(name):
    kind, draw = _lookup(name)
    if kind == "icon":
        return formats.ico_file(draw())
    if kind == "cursor":
        return formats.cur_file(draw())
    canvas, bits = draw()
    return formats.bmp_file(canvas, bits)


def write_pictures(out_dir, names):
    for name in names:
        kind, _ = _lookup(name)
        _write(os.path.join(out_dir, name + SUFFIXES[kind]), encode(name))


def write_cursor_resources(name, first_id, out_dir):
    _, draw = _lookup(name, "cursor")
    parts, group = formats.cursor_resources(draw(), first_id)
    for resource_id, data in parts:
        _write(os.path.join(out_dir, f"{name}-{resource_id}.bin"), data)
    _write(os.path.join(out_dir, f"{name}-group.bin"), group)


def main(argv):
    if argv == ["--list"]:
        for name, (kind, _) in sorted(PICTURES.items()):
            print(f"{name}{SUFFIXES[kind]}")
        return 0
    if len(argv) == 4 and argv[0] == "--cursor-resources":
        write_cursor_resources(argv[1], int(argv[2]), argv[3])
        return 0
    if len(argv) >= 2 and not argv[0].startswith("-"):
        write_pictures(argv[0], argv[1:])
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except (ValueError, OSError) as error:
        print(f"artgen: {error}", file=sys.stderr)
        sys.exit(1)
