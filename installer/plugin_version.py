"""What a module's resources say, read with pefile: the string values of its version resource (the
installer's build takes the plug-in's product name and version from them, its test the declared
lists) and its icon images."""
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


def icon_images(module):
    """The bytes of every RT_ICON image of the module, as a set."""
    image = pefile.PE(module, fast_load=True)
    image.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    images = set()
    resources = getattr(image, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in resources.entries if resources else []:
        if kind.id != pefile.RESOURCE_TYPE["RT_ICON"]:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                images.add(image.get_data(data.OffsetToData, data.Size))
    image.close()
    return images
