"""Damages a module's resource directory the way a mutated file would, in place:
   damage_resources.py MODULE
lower-cases the name ALPHA of type 10, gives resource 10/1/1031 the language 1033 (two entries
with one key) and gives 10/7/1033 the size 0."""
import struct
import sys


def main(path):
    data = bytearray(open(path, "rb").read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    directories = optional + (96 if struct.unpack_from("<H", data, optional)[0] == 0x10B else 112)
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    base = None
    for i in range(sections):
        header = optional + optional_size + 40 * i
        virtual_size, address, raw_size, raw = struct.unpack_from("<IIII", data, header + 8)
        if address <= resource_rva < address + max(virtual_size, raw_size):
            base = raw + resource_rva - address
    assert base is not None, "no resource section"

    def entries(table):
        named, numbered = struct.unpack_from("<HH", data, base + table + 12)
        for i in range(named + numbered):
            at = base + table + 16 + 8 * i
            name, target = struct.unpack_from("<II", data, at)
            if name & 0x80000000:
                string = base + (name & 0x7FFFFFFF)
                length = struct.unpack_from("<H", data, string)[0]
                key = data[string + 2:string + 2 + 2 * length].decode("utf-16-le")
                yield key, at, string, target
            else:
                yield name, at, None, target

    done = set()
    for type_id, _, _, type_target in entries(0):
        if type_id != 10:
            continue
        for name, _, string, name_target in entries(type_target & 0x7FFFFFFF):
            for language, language_at, _, data_entry in entries(name_target & 0x7FFFFFFF):
                if name == "ALPHA":
                    data[string + 2:string + 12] = "alpha".encode("utf-16-le")
                    done.add("renamed")
                elif name == 1 and language == 1031:
                    struct.pack_into("<I", data, language_at, 1033)
                    done.add("merged")
                elif name == 7 and language == 1033:
                    struct.pack_into("<I", data, base + data_entry + 4, 0)
                    done.add("dropped")
    assert done == {"renamed", "merged", "dropped"}, done
    open(path, "wb").write(data)


main(sys.argv[1])
