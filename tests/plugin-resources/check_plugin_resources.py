#!/usr/bin/env python3
"""Checks a plug-in module's resources with an independent PE reader (Debian's python3-pefile)
and a byte-level walk of its version resource.

    check_plugin_resources.py DLL --maker-web-address HOST --expect KIND

KIND: shipped          the 26 resources of the table, the version resource last at index 25
      foreign-company  the same, but CompanyName lacks HOST
      extra-resource   one resource more ahead of the version resource, which is no longer at 25
      fewer-resources  fewer than 26 resources, the version resource still last
Prints what differs and exits 1, or exits 0.
"""

import argparse
import struct
import sys

import pefile

RT_VERSION = 16
LANGUAGE_EN_US = 1033

# (type, id) in the order a module's resource directory enumerates them.
TABLE = [
    (1, 6), (1, 7),
    (2, 26567), (2, 30994), (2, 30995), (2, 30996),
    (3, 1), (3, 2), (3, 3), (3, 4), (3, 5),
    (5, 30721),
    (6, 3841), (6, 3842), (6, 3843), (6, 3857), (6, 3858), (6, 3859), (6, 3865), (6, 3866),
    (6, 3867), (6, 3868), (6, 3869),
    (12, 30977),
    (14, 1),
    (16, 1),
]

MIME_TYPES = ("application/zip|application/x-gtar|application/x-tar|application/octet-stream|"
              "application/msword|application/x-zip-compressed|application/x-msdownload|")
FILE_EXTENTS = "zip|tar|tar|exe|doc|zip|exe|"


def expected_pairs(company):
    return [
        ("Comments", "Kestrand Tavolen Plug-In (Netscape, Opera and Mozilla)"),
        ("CompanyName", company),
        ("FileDescription", "Kestrand Tavolen Plug-In"),
        ("FileExtents", FILE_EXTENTS),
        ("FileVersion", "1.2.2"),
        ("InternalName", "KestrandNS"),
        ("LegalCopyright", None),  # any non-empty line
        ("LegalTrademarks", ""),
        ("MIMEType", MIME_TYPES),
        ("OriginalFilename", "KestrandNS.DLL"),
        ("PrivateBuild", ""),
        ("ProductName", "Kestrand Tavolen Plug-In"),
        ("ProductVersion", "1, 0, 0, 0"),
        ("SpecialBuild", ""),
    ]


class Problems(list):
    def expect(self, condition, text):
        if not condition:
            self.append(text)
        return condition


def list_resources(pe):
    """[(type, name, language, bytes)] in directory order, as a loader enumerates them."""
    listed = []
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        type_key = type_entry.id if type_entry.name is None else str(type_entry.name)
        for name_entry in type_entry.directory.entries:
            name_key = name_entry.id if name_entry.name is None else str(name_entry.name)
            for language_entry in name_entry.directory.entries:
                data = language_entry.data.struct
                listed.append((type_key, name_key, language_entry.id,
                               pe.get_data(data.OffsetToData, data.Size)))
    return listed


# ---- A walk over the version resource's blocks, checking the layout as stored -------------------

def read_block(data, offset, problems, where):
    """Returns (key, wLength, wValueLength, wType, value offset) of the block at `offset`."""
    if not problems.expect(offset + 6 <= len(data), f"{where}: block header past the end"):
        raise ValueError
    length, value_length, wtype = struct.unpack_from("<HHH", data, offset)
    end = offset + 6
    while True:
        if not problems.expect(end + 2 <= len(data), f"{where}: key without its null"):
            raise ValueError
        if data[end:end + 2] == b"\0\0":
            break
        end += 2
    key = data[offset + 6:end].decode("utf-16-le")
    value_offset = (end + 2 + 3) // 4 * 4
    return key, length, value_length, wtype, value_offset


def check_version_layout(data, company, problems):
    """The layout as the plug-in ships it: wType 0 on the root and on Translation, 1 elsewhere;
    empty values with value length 0; every length ending at its block's last byte."""
    try:
        key, length, value_length, wtype, at = read_block(data, 0, problems, "root")
        problems.expect((key, wtype, value_length) == ("VS_VERSION_INFO", 0, 52),
                        f"root: {key!r} wType {wtype} wValueLength {value_length}")
        problems.expect(length == len(data), f"root: wLength {length}, resource {len(data)} bytes")
        fixed = struct.unpack_from("<13I", data, at)
        problems.expect(fixed == (0xFEEF04BD, 0x00010000, 0x00010000, 0, 0x00010000, 0, 0x3F, 0, 4, 2, 0, 0, 0),
                        f"fixed part: {[hex(v) for v in fixed]}")

        at = at + 52
        key, sfi_length, value_length, wtype, table_at = read_block(data, at, problems, "StringFileInfo")
        problems.expect((key, wtype, value_length) == ("StringFileInfo", 1, 0),
                        f"StringFileInfo block: {key!r} wType {wtype} wValueLength {value_length}")
        sfi_end = at + sfi_length
        key, table_length, value_length, wtype, string_at = read_block(data, table_at, problems, "table")
        problems.expect((key, wtype, value_length) == ("040904e4", 1, 0),
                        f"string table: {key!r} wType {wtype} wValueLength {value_length}")
        problems.expect(table_at + table_length == sfi_end, "string table does not end with StringFileInfo")

        pairs = []
        end = string_at
        while string_at < table_at + table_length:
            key, length, value_length, wtype, value_at = read_block(data, string_at, problems, "String")
            end = string_at + length
            if value_length == 0:
                value = ""
                problems.expect(end == value_at, f"{key}: empty value, but wLength {length} covers more than its header")
            else:
                value = data[value_at:value_at + 2 * value_length].decode("utf-16-le")
                problems.expect(value.endswith("\0") and "\0" not in value[:-1], f"{key}: value length {value_length} does not end at its null")
                problems.expect(end == value_at + 2 * value_length, f"{key}: wLength {length} does not end at its value's end")
                value = value[:-1]
            problems.expect(wtype == 1, f"{key}: wType {wtype}")
            pairs.append((key, value))
            string_at = (end + 3) // 4 * 4
        problems.expect(end == table_at + table_length, "last String does not end with the table")
        check_pairs(pairs, company, problems, "layout walk")

        var_file_at = (sfi_end + 3) // 4 * 4
        key, vfi_length, value_length, wtype, var_at = read_block(data, var_file_at, problems, "VarFileInfo")
        problems.expect((key, wtype, value_length) == ("VarFileInfo", 1, 0), f"VarFileInfo: {key!r} wType {wtype}")
        key, var_length, value_length, wtype, value_at = read_block(data, var_at, problems, "Var")
        problems.expect((key, wtype, value_length, var_length) == ("Translation", 0, 4, 36),
                        f"Var: {key!r} wType {wtype} wValueLength {value_length} wLength {var_length}")
        problems.expect(struct.unpack_from("<HH", data, value_at) == (0x0409, 0x04E4), "translation is not 0409/04E4")
        problems.expect(vfi_length == 68 and var_file_at + vfi_length == len(data), "VarFileInfo does not end the resource")
    except (ValueError, struct.error, UnicodeDecodeError) as error:
        problems.append(f"version resource unreadable: {error}")


def check_pairs(pairs, company, problems, source):
    wanted = expected_pairs(company)
    problems.expect([k for k, _ in pairs] == [k for k, _ in wanted],
                    f"{source}: keys {[k for k, _ in pairs]}")
    for (key, value), (_, wanted_value) in zip(pairs, wanted):
        if key == "LegalCopyright":
            problems.expect(value != "", f"{source}: LegalCopyright empty")
        elif key == "CompanyName" and company is None:
            continue
        else:
            problems.expect(value == wanted_value, f"{source}: {key} = {value!r}, wanted {wanted_value!r}")


def pefile_pairs(pe, problems):
    """The string table as pefile decodes it (it hands keys and values over as UTF-8)."""
    pairs = []
    for file_info in getattr(pe, "FileInfo", []):
        for entry in file_info:
            for table in getattr(entry, "StringTable", []):
                problems.expect(table.LangID == b"040904e4", f"pefile: table {table.LangID!r}")
                pairs.extend((key.decode("utf-8"), value.decode("utf-8")) for key, value in table.entries.items())
    return pairs


def check(path, maker, expect):
    problems = Problems()
    pe = pefile.PE(path)
    listed = list_resources(pe)
    ids = [(t, n) for t, n, _, _ in listed]
    if not problems.expect(all(isinstance(t, int) and isinstance(n, int) for t, n in ids), "a named type or name"):
        return problems
    problems.expect(all(language == LANGUAGE_EN_US for _, _, language, _ in listed),
                    f"languages {sorted({language for _, _, language, _ in listed})}")
    problems.expect(ids == sorted(ids), "directory not in ascending order")
    problems.expect(listed and listed[-1][0] == RT_VERSION, "the version resource is not enumerated last")
    problems.expect([t for t, _, _, _ in listed].count(RT_VERSION) == 1, "not exactly one version resource")

    if expect in ("shipped", "foreign-company"):
        problems.expect(ids == TABLE, f"resources {ids}")
    elif expect == "extra-resource":
        problems.expect(len(ids) == 27 and ids[25][0] != RT_VERSION, f"resources {ids}")
        problems.expect(any(ids[:i] + ids[i + 1:] == TABLE for i in range(len(ids))), "not the table plus one")
    elif expect == "fewer-resources":
        problems.expect(0 < len(ids) < 26 and set(ids) < set(TABLE), f"resources {ids}")

    version = listed[-1][3] if listed else b""
    company = maker if expect != "foreign-company" else None
    check_version_layout(version, company, problems)
    decoded = pefile_pairs(pe, problems)
    check_pairs(decoded, company, problems, "pefile")
    found_company = dict(decoded).get("CompanyName", "")
    if expect == "foreign-company":
        problems.expect(maker not in found_company and found_company != "", f"CompanyName {found_company!r}")
    return problems


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("dll")
    parser.add_argument("--maker-web-address", required=True)
    parser.add_argument("--expect", required=True,
                        choices=["shipped", "foreign-company", "extra-resource", "fewer-resources"])
    args = parser.parse_args(argv)
    problems = check(args.dll, args.maker_web_address, args.expect)
    for problem in problems:
        print(f"{args.dll}: {problem}")
    if not problems:
        print(f"{args.dll}: resources as expected ({args.expect})")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
