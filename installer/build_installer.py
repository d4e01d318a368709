#!/usr/bin/env python3
"""Builds KestrandSetup.exe with makensis from the freshly built win32 files.

The plug-in's product name and version are read from the DLL's own version resource, so the
installer and the registry values it writes can never disagree with the file they install.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import urllib.parse

from plugin_version import version_strings


def version_numbers(text):
    """The four numbers a version resource's fixed part holds, from a text such as 1.2.2."""
    parts = text.split(".")
    if not 1 <= len(parts) <= 4 or not all(part.isdigit() for part in parts):
        sys.exit(f"build-installer: the version {text!r} is not one to four numbers")
    return ".".join(parts + ["0"] * (4 - len(parts)))


def kilobytes(size):
    return (size + 1023) // 1024


def makensis(args, defines, extra=()):
    command = [args.makensis, "-V2", "-WX", *extra] + [f"-D{name}={value}" for name, value in defines.items()] + [args.script]
    return subprocess.run(command).returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--makensis", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--dist-dir", required=True, help="folder with PlugTuner.exe, mime.ini, NPKestrand.dll")
    parser.add_argument("--restool", required=True, help="the win32 restool.exe")
    parser.add_argument("--icon", required=True)
    parser.add_argument("--maker-host", required=True)
    parser.add_argument("--support-url", required=True, help="the maker's support page")
    parser.add_argument("--copyright", required=True)
    parser.add_argument("--native-host-name", required=True, help="the browsers' name of KestrandHost")
    parser.add_argument("--chromium-origin", required=True, help="the Chromium extension's origin the host serves")
    parser.add_argument("--firefox-id", required=True, help="the Firefox extension's id the host serves")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    plugin = f"{args.dist_dir}/NPKestrand.dll"
    strings = version_strings(plugin)
    for key in ("FileVersion", "ProductName"):
        if not strings.get(key):
            sys.exit(f"build-installer: {plugin} has no {key} in its version resource")
    scheme = urllib.parse.urlsplit(args.support_url).scheme or "http"
    defines = {
        "PRODUCT_VERSION": strings["FileVersion"],
        "VERSION_NUMBERS": version_numbers(strings["FileVersion"]),
        "PLUGIN_PRODUCT_NAME": strings["ProductName"],
        "MAKER_HOST": args.maker_host,
        "SUPPORT_URL": args.support_url,
        "ABOUT_URL": f"{scheme}://{args.maker_host}/",
        "COPYRIGHT": args.copyright,
        "DIST_DIR": args.dist_dir,
        "RESTOOL": args.restool,
        "ICON": args.icon,
        "OUTFILE": args.output,
        "INSTALLED_KB": 0,
        "NATIVE_HOST_NAME": args.native_host_name,
        "CHROMIUM_EXTENSION_ORIGIN": args.chromium_origin,
        "FIREFOX_EXTENSION_ID": args.firefox_id,
    }
    # The first pass makes Uninstall.exe (with its own version information), which the second
    # packs. "Space required" is what the folder will hold: the files and Uninstall.exe, whose size
    # is known only once makensis has made it; restool, which stays under Temp, does not count.
    with tempfile.TemporaryDirectory() as scratch:
        uninstaller = os.path.join(scratch, "Uninstall.exe")
        status = makensis(args, dict(defines, OUTFILE=os.path.join(scratch, "probe.exe")),
                          [f"-DUNINSTALLER_PROBE={uninstaller}"])
        if status != 0:
            return status
        sizes = [os.path.getsize(uninstaller)] + [os.path.getsize(os.path.join(args.dist_dir, name))
                                                   for name in ("PlugTuner.exe", "mime.ini", "NPKestrand.dll",
                                                                "KestrandHost.exe", f"{args.native_host_name}.json",
                                                                f"{args.native_host_name}.firefox.json")]
        defines["INSTALLED_KB"] = kilobytes(sum(sizes))
        defines["UNINSTALLER"] = uninstaller
        return makensis(args, defines)


if __name__ == "__main__":
    sys.exit(main())
