#!/usr/bin/env python3
"""Writes the plug-in's version resource (RT_VERSION) as raw bytes.

The bytes are laid out by hand rather than by a resource compiler, so that the shipped resource
has details a compiler would choose on its own: the key order (the editor reads values by
position), empty values stored with a value length of 0, the lower-case table key and wType 1 on
the containers. Browsers depend on none of the last two: they read the values through the
system's version API, whose key comparison ignores case, so the editor's re-encoding (upper-case
key, wType 0) reads the same (tests/version/BrowserLookupTest.cpp).

    versiongen.py --company HOST --copyright TEXT --output version.bin [--swap KEY KEY]

--swap exchanges the places of two values in the string table: a fixture for a module that
carries the declaration under the right keys but at other positions.
"""

import argparse
import struct
import sys

SIGNATURE = 0xFEEF04BD
VERSION_1_0_0_0 = (0x00010000, 0x00000000)

# (MIME type, file extension) pairs the plug-in declares as shipped.
DECLARATIONS = [
    ("application/zip", "zip"),
    ("application/x-gtar", "tar"),
    ("application/x-tar", "tar"),
    ("application/octet-stream", "exe"),
    ("application/msword", "doc"),
    ("application/x-zip-compressed", "zip"),
    ("application/x-msdownload", "exe"),
]

LANGUAGE_EN_US = 0x0409
CODE_PAGE_1252 = 0x04E4


def declaration_list(entries):
    """Every entry followed by '|', the last one too."""
    return "".join(entry + "|" for entry in entries)


def string_values(company, copyright_line):
    """The string table in its fixed order: the editor reads values by position."""
    return [
        ("Comments", "Kestrand Tavolen Plug-In (Netscape, Opera and Mozilla)"),
        ("CompanyName", company),
        ("FileDescription", "Kestrand Tavolen Plug-In"),
        ("FileExtents", declaration_list(ext for _, ext in DECLARATIONS)),
        ("FileVersion", "1.2.2"),
        ("InternalName", "KestrandNS"),
        ("LegalCopyright", copyright_line),
        ("LegalTrademarks", ""),
        ("MIMEType", declaration_list(mime for mime, _ in DECLARATIONS)),
        ("OriginalFilename", "KestrandNS.DLL"),
        ("PrivateBuild", ""),
        ("ProductName", "Kestrand Tavolen Plug-In"),
        ("ProductVersion", "1, 0, 0, 0"),
        ("SpecialBuild", ""),
    ]


def fixed_file_info():
    """VS_FIXEDFILEINFO: 1.0.0.0, a 32-bit Windows DLL, no flags, no date."""
    return struct.pack(
        "<13I",
        SIGNATURE,
        0x00010000,  # structure version
        *VERSION_1_0_0_0,  # file version
        *VERSION_1_0_0_0,  # product version
        0x3F,  # flags mask
        0,  # flags
        0x4,  # VOS__WINDOWS32
        0x2,  # VFT_DLL
        0,  # subtype
        0, 0,  # date
    )


class Block:
    """One node of the version tree. `value_length` is the stored wValueLength."""

    def __init__(self, key, wtype, value=b"", value_length=0, children=()):
        self.key = key
        self.wtype = wtype
        self.value = value
        self.value_length = value_length
        self.children = list(children)


def text_block(key, text):
    """A String: its value length counts UTF-16 units with the null; an empty value has none."""
    if text == "":
        return Block(key, 1)
    encoded = (text + "\0").encode("utf-16-le")
    return Block(key, 1, encoded, len(encoded) // 2)


def pad_to_4(out):
    out.extend(b"\0" * (-len(out) % 4))


def write_block(block, out):
    """Appends the block at the end of `out`; alignment counts from the first byte of `out`,
    which is the first byte of the resource. wLength ends at the end of the value or of the
    last child: padding after that belongs to whatever follows."""
    start = len(out)
    out.extend(struct.pack("<HHH", 0, block.value_length, block.wtype))
    out.extend((block.key + "\0").encode("utf-16-le"))
    pad_to_4(out)
    out.extend(block.value)
    for child in block.children:
        pad_to_4(out)
        write_block(child, out)
    length = len(out) - start
    if length > 0xFFFF:
        raise ValueError(f"block {block.key!r} would be {length} bytes; 65535 is the limit")
    struct.pack_into("<H", out, start, length)


def swapped(values, keys):
    """The values with the two named keys (and their values) in each other's places."""
    if not keys:
        return values
    places = [next(i for i, (key, _) in enumerate(values) if key == name) for name in keys]
    values = list(values)
    values[places[0]], values[places[1]] = values[places[1]], values[places[0]]
    return values


def version_resource(company, copyright_line, swap=None):
    table_key = f"{LANGUAGE_EN_US:04x}{CODE_PAGE_1252:04x}"  # "040904e4"; lookups ignore its case
    values = swapped(string_values(company, copyright_line), swap)
    strings = [text_block(key, value) for key, value in values]
    translation = struct.pack("<HH", LANGUAGE_EN_US, CODE_PAGE_1252)
    root = Block(
        "VS_VERSION_INFO", 0, fixed_file_info(), 52,
        [
            Block("StringFileInfo", 1, children=[Block(table_key, 1, children=strings)]),
            Block("VarFileInfo", 1, children=[Block("Translation", 0, translation, len(translation))]),
        ],
    )
    out = bytearray()
    write_block(root, out)
    return bytes(out)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--company", required=True, help="the CompanyName value (the maker's web host name)")
    parser.add_argument("--copyright", required=True, help="the LegalCopyright value")
    parser.add_argument("--output", required=True, help="file to write")
    parser.add_argument("--swap", nargs=2, metavar="KEY", help="exchange the places of two values")
    args = parser.parse_args(argv)
    data = version_resource(args.company, args.copyright, args.swap)
    with open(args.output, "wb") as stream:
        stream.write(data)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except (ValueError, OSError) as error:
        print(f"versiongen: {error}", file=sys.stderr)
        sys.exit(1)
