"""Reads a module's resources with pefile, an independent reader, for restool's command tests.

    pe_resources.py MODULE                  every resource: type/name/language, size, SHA-1
    pe_resources.py MODULE TYPE NAME [LANG] the bytes of one resource on stdout (exit 1 if none)
    pe_resources.py --groups MODULE         per icon group: its image ids and their SHA-1s
    pe_resources.py --checksum MODULE...    exit 1 unless every module's PE checksum is valid
"""
import hashlib
import sys

import pefile


def resources(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                entry = language.data.struct
                data = pe.get_data(entry.OffsetToData, entry.Size)
                key = (str(kind.name) if kind.name else str(kind.id), str(name.name) if name.name else str(name.id),
                       language.id)
                found[key] = data
    return found


def main(argv):
    if argv[0] == "--checksum":
        bad = 0
        for path in argv[1:]:
            pe = pefile.PE(path, fast_load=True)
            if pe.OPTIONAL_HEADER.CheckSum != pe.generate_checksum():
                print(f"{path}: checksum {pe.OPTIONAL_HEADER.CheckSum:#x}, computed {pe.generate_checksum():#x}")
                bad += 1
        return 1 if bad else 0
    if argv[0] == "--groups":
        found = resources(argv[1])
        for (kind, name, language), data in sorted(found.items()):
            if kind != "14":
                continue
            count = int.from_bytes(data[4:6], "little")
            ids = [int.from_bytes(data[6 + 14 * i + 12:6 + 14 * i + 14], "little") for i in range(count)]
            images = [hashlib.sha1(found.get(("3", str(i), language), b"missing")).hexdigest()[:12] for i in ids]
            print(name, language, " ".join(f"{i}={h}" for i, h in zip(ids, images)))
        return 0
    found = resources(argv[0])
    if len(argv) == 1:
        for (kind, name, language), data in sorted(found.items()):
            print(f"{kind}/{name}/{language}\t{len(data)}\t{hashlib.sha1(data).hexdigest()}")
        return 0
    for (kind, name, language), data in found.items():
        if kind == argv[1] and name == argv[2] and (len(argv) < 4 or str(language) == argv[3]):
            sys.stdout.buffer.write(data)
            return 0
    return 1


sys.exit(main(sys.argv[1:]))
