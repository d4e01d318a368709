#!/usr/bin/env python3
"""Builds KestrandSetup.exe with makensis from the freshly built win32 files.

The plug-in's product name and version are read from the DLL's own version resource, so the
installer and the registry values it writes can never disagree with the file they install.
"""
import argparse
import subprocess
import sys

from plugin_version import version_strings


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--makensis", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--dist-dir", required=True, help="folder with PlugTuner.exe, mime.ini, NPKestrand.dll")
    parser.add_argument("--restool", required=True, help="the win32 restool.exe")
    parser.add_argument("--icon", required=True)
    parser.add_argument("--maker-host", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    plugin = f"{args.dist_dir}/NPKestrand.dll"
    strings = version_strings(plugin)
    for key in ("FileVersion", "ProductName"):
        if not strings.get(key):
            sys.exit(f"build-installer: {plugin} has no {key} in its version resource")
    defines = {
        "PRODUCT_VERSION": strings["FileVersion"],
        "PLUGIN_PRODUCT_NAME": strings["ProductName"],
        "MAKER_HOST": args.maker_host,
        "DIST_DIR": args.dist_dir,
        "RESTOOL": args.restool,
        "ICON": args.icon,
        "OUTFILE": args.output,
    }
    command = [args.makensis, "-V2", "-WX"] + [f"-D{name}={value}" for name, value in defines.items()] + [args.script]
    return subprocess.run(command).returncode


if __name__ == "__main__":
    sys.exit(main())
