"""The string values of a module's version resource, read with pefile: the installer's build takes
the plug-in's product name and version from them, its test the declared lists."""
import pefile


def version_strings(module):
    """{key: value} of every string table of the module's version resource."""
    image = pefile.PE(module, fast_load=True)
    image.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    values = {}
    for info in getattr(image, "FileInfo", None) or []:
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                for key, value in table.entries.items():
                    values[key.decode("ascii", "replace")] = value.decode("cp1252", "replace")
    image.close()
    return values
