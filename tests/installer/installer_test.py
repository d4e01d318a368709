#!/usr/bin/env python3
"""KestrandSetup.exe under the 32-bit Wine, each case in a fresh prefix copied from one template.

  installer_test.py --setup EXE --dist-dir DIR --check EXE --restool EXE --fixtures DIR --work DIR

Cases:
  install    a silent install: the files and their bytes, the registry values, a stand-in browser
             that finds the plug-in under MozillaPlugins and negotiates with it, PlugTuner's first
             start with the plug-in's ticks, a browser folder that gets a copy; then a silent
             uninstall leaves the file tree and the registry as before the install; then an
             install whose files cannot all be written leaves everything as before too
  current_user  the same install for the current user only: HKCU, not HKLM; its uninstall
             leaves everything as before, the download manager's values in PlugTuner's key too
  reinstall  a re-install over plug-ins whose declarations were changed (the main one and a
             browser's copy, each its own way) keeps both declarations; a copy made for a
             browser that a later re-install no longer finds is still removed by the uninstaller;
             one over a plug-in whose declaration cannot be read stops with nothing changed
The last line is "N passed, N failed".
"""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time


HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "installer"))
from plugin_version import version_strings  # noqa: E402
WINE = "/usr/lib/wine/wine"
WINESERVER = "/usr/lib/wine/wineserver"
INSTALL_DIR = r"C:\Program Files\Kestrand"
PLUGIN_KEY = "Software\\MozillaPlugins\\@{host}/KestrandNS"
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrand"
CONSOLE_KEY = r"Software\Brannwick\Kestrand\Console"
OPERA_PLUGINS = r"C:\Opera\program\plugins"
OPERA_APP_PATH = r"HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\opera.exe"

# What Windows itself changes while programs run, not what the installer added: the temporary
# folders (the uninstaller runs from a copy there, which Windows deletes at the next start through
# PendingFileRenameOperations), and the display and network hardware that Wine enumerates afresh
# when it starts.
VOLATILE_PATHS = re.compile(r"^(users/[^/]+/(Temp|AppData/Local/Temp)|windows/temp)(/|$)", re.IGNORECASE)
VOLATILE_VALUES = {
    ("System\\CurrentControlSet\\Control\\Session Manager", "PendingFileRenameOperations"),
}
VOLATILE_KEYS = re.compile(r"^(system\\currentcontrolset\\(control\\class|enum)|"
                           r"software\\microsoft\\windows nt\\currentversion\\networkcards)\\", re.IGNORECASE)


CASES = ["install", "current_user", "reinstall"]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Prefix:
    """A Wine prefix of its own, made by copying the template."""

    def __init__(self, path, env):
        self.path = path
        self.env = dict(env, WINEPREFIX=path)

    def drive_c(self, windows_path=""):
        relative = windows_path[3:].replace("\\", "/") if windows_path else ""
        return os.path.join(self.path, "drive_c", relative)

    def run(self, *arguments, timeout=180):
        started = time.monotonic()
        result = subprocess.run([WINE, *arguments], env=self.env, capture_output=True, text=True,
                                errors="replace", timeout=timeout, stdin=subprocess.DEVNULL)
        print(f"  wine {' '.join(os.path.basename(a) if a.startswith('/') else a for a in arguments)}"
              f" -> {result.returncode} ({time.monotonic() - started:.1f} s)")
        return result

    def settle(self):
        """Waits until every program of the prefix has ended and the registry is on disk."""
        subprocess.run([WINESERVER, "-w"], env=self.env, timeout=120)

    def registry(self):
        self.settle()
        return {"HKLM": read_reg(os.path.join(self.path, "system.reg")),
                "HKCU": read_reg(os.path.join(self.path, "user.reg"))}

    def snapshot(self):
        """The file tree of drive C (paths and contents) and both registry hives."""
        registry = self.registry()
        files = {}
        top = self.drive_c()
        for folder, folders, names in os.walk(top):
            relative_folder = os.path.relpath(folder, top).replace(os.sep, "/")
            if VOLATILE_PATHS.match(relative_folder):
                folders[:] = []
                continue
            for name in folders:
                files[f"{relative_folder}/{name}"] = "folder"
            for name in names:
                path = os.path.join(folder, name)
                if os.path.islink(path):
                    files[f"{relative_folder}/{name}"] = "link " + os.readlink(path)
                else:
                    with open(path, "rb") as handle:
                        files[f"{relative_folder}/{name}"] = hashlib.sha256(handle.read()).hexdigest()
        for hive in registry.values():
            for key, name in VOLATILE_VALUES:
                hive.get(key.lower(), {}).pop(name.lower(), None)
            for key in [key for key in hive if VOLATILE_KEYS.match(key + "\\")]:
                del hive[key]
        return {"files": files, "registry": registry}


def read_reg(path):
    """A Wine registry file as {key: {value name: data}}, names in lower case, times left out."""
    keys = {}
    current = None
    with open(path, encoding="utf-8", errors="replace") as handle:
        text = handle.read().replace("\\\n", "")
    for line in text.splitlines():
        if line.startswith("["):
            name = line[1:line.rindex("]")].replace("\\\\", "\\")
            current = keys.setdefault(name.lower(), {})
        elif current is not None and line and not line.startswith("#") and not line.startswith(";"):
            match = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$', line)
            if match:
                name = "" if match.group(1) == "@" else match.group(1)[1:-1].replace('\\\\', '\\').replace('\\"', '"')
                current[name.lower()] = match.group(2)
    return keys


def reg_string(data):
    """The text of a REG_SZ as the registry file writes it."""
    check(data is not None and data.startswith('"'), f"not a string value: {data}")
    return data[1:-1].replace('\\\\', '\\').replace('\\"', '"')


def value_of(registry, hive, key, name):
    return registry[hive].get(key.lower(), {}).get(name.lower())


def differences(before, after):
    lines = []
    for path in sorted(set(before["files"]) | set(after["files"])):
        if before["files"].get(path) != after["files"].get(path):
            state = "added" if path not in before["files"] else "removed" if path not in after["files"] else "changed"
            lines.append(f"file {state}: {path}")
    for hive in ("HKLM", "HKCU"):
        old, new = before["registry"][hive], after["registry"][hive]
        for key in sorted(set(old) | set(new)):
            if key not in old or key not in new:
                lines.append(f"key {'added' if key not in old else 'removed'}: {hive}\\{key}")
            elif old[key] != new[key]:
                for name in sorted(set(old[key]) | set(new[key])):
                    if old[key].get(name) != new[key].get(name):
                        lines.append(f"value changed: {hive}\\{key} [{name}] {old[key].get(name)} -> {new[key].get(name)}")
    return lines


def file_bytes(path):
    with open(path, "rb") as handle:
        return handle.read()


def declared_lists(dll):
    """FileExtents and MIMEType of a plug-in file, read by an independent PE reader."""
    values = version_strings(dll)
    return values["FileExtents"], values["MIMEType"]


def declared_pairs(dll):
    extents, types = declared_lists(dll)
    return sorted(zip(extents.split("|")[:-1], types.split("|")[:-1]))


def add_browser(prefix):
    """A browser that reads only its own plug-in folder, found through its App Paths entry."""
    os.makedirs(prefix.drive_c(OPERA_PLUGINS))
    open(prefix.drive_c(r"C:\Opera\opera.exe"), "wb").close()
    check(prefix.run("reg", "add", OPERA_APP_PATH, "/ve", "/d", r"C:\Opera\opera.exe", "/f").returncode == 0, "reg add")


class Test:
    def __init__(self, args):
        self.args = args
        self.host = args.maker_host
        self.plugin_key = PLUGIN_KEY.format(host=self.host)
        self.env = dict(os.environ, WINEARCH="win32", WINEDEBUG="-all",
                        # No desktop entries on the machine running the test, no Mono or Gecko.
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        self.env.pop("WINESERVER", None)

    def start_display(self):
        """A virtual display of this run's own: a shared one may end with another run that made it."""
        reader, writer = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(writer), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                     pass_fds=[writer], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(writer)
        with os.fdopen(reader) as pipe:
            number = pipe.readline().strip()
        check(number.isdigit(), "Xvfb did not start")
        self.env["DISPLAY"] = f":{number}"

    def stop_display(self):
        self.xvfb.terminate()
        self.xvfb.wait(timeout=30)

    def make_template(self):
        shutil.rmtree(self.args.work, ignore_errors=True)
        os.makedirs(self.args.work)
        if self.args.template:
            self.template = self.args.template
            return
        template = os.path.join(self.args.work, "template")
        started = time.monotonic()
        prefix = Prefix(template, self.env)
        result = subprocess.run([WINE, "wineboot", "--init"], env=prefix.env, capture_output=True, text=True,
                                timeout=600, stdin=subprocess.DEVNULL)
        prefix.settle()
        check(result.returncode == 0 and os.path.exists(os.path.join(template, "system.reg")),
              f"Wine could not make a prefix: {result.stderr[-2000:]}")
        print(f"template prefix made in {time.monotonic() - started:.1f} s")
        self.template = template

    def fresh_prefix(self, name):
        path = os.path.join(self.args.work, name)
        started = time.monotonic()
        subprocess.run(["cp", "-a", self.template, path], check=True)
        print(f"prefix {name} copied in {time.monotonic() - started:.1f} s")
        return Prefix(path, self.env)

    def install(self, prefix, *options):
        return prefix.run(self.args.setup, "/S", *options)

    # --- install, uninstall, failed install --------------------------------------------------

    def case_install(self):
        prefix = self.fresh_prefix("install")
        add_browser(prefix)
        before = prefix.snapshot()

        check(self.install(prefix).returncode == 0, "the silent install failed")
        installed = prefix.snapshot()
        self.check_files(prefix, before, installed)
        self.check_registry(installed["registry"])
        self.check_browser(prefix)
        self.check_first_start(prefix)

        prefix.run(prefix.drive_c(INSTALL_DIR + r"\Uninstall.exe"), "/S")
        after = prefix.snapshot()
        left = differences(before, after)
        check(not left, "the uninstall left differences:\n  " + "\n  ".join(left))

        # An install that cannot write one of its files (a folder stands where mime.ini goes)
        # takes back what it wrote and fails.
        os.makedirs(prefix.drive_c(r"C:\Blocked\mime.ini"))
        blocked_before = prefix.snapshot()
        result = self.install(prefix, r"/D=C:\Blocked")
        check(result.returncode != 0, "an install that could not write mime.ini reported success")
        left = differences(blocked_before, prefix.snapshot())
        check(not left, "the failed install left differences:\n  " + "\n  ".join(left))

    def check_files(self, prefix, before, installed):
        added = sorted(p for p in installed["files"] if p not in before["files"])
        shortcut = [p for p in added if p.lower().endswith("/programs/kestrand plugtuner.lnk")]
        check(len(shortcut) == 1, f"no Start-menu shortcut among {added}")
        expected = sorted(["Program Files/Kestrand", "Program Files/Kestrand/PlugTuner.exe",
                           "Program Files/Kestrand/mime.ini", "Program Files/Kestrand/NPKestrand.dll",
                           "Program Files/Kestrand/Uninstall.exe", "Opera/program/plugins/NPKestrand.dll"] + shortcut)
        check(added == expected, f"added files {added}, expected {expected}")
        changed = [p for p in before["files"] if installed["files"].get(p) != before["files"][p]]
        check(not changed, f"the install changed files it did not add: {changed}")
        for name, target in (("PlugTuner.exe", INSTALL_DIR), ("mime.ini", INSTALL_DIR), ("NPKestrand.dll", INSTALL_DIR),
                             ("NPKestrand.dll", r"C:\Opera\program\plugins")):
            check(file_bytes(prefix.drive_c(target + "\\" + name)) == file_bytes(os.path.join(self.args.dist_dir, name)),
                  f"{target}\\{name} differs from the built file")

    def check_registry(self, registry):
        dll = INSTALL_DIR + r"\NPKestrand.dll"
        product, version = self.plugin_product_and_version()
        expected = {
            ("HKLM", self.plugin_key, "Path"): dll,
            ("HKLM", self.plugin_key, "ProductName"): product,
            ("HKLM", self.plugin_key, "Vendor"): "Brannwick",
            ("HKLM", self.plugin_key, "Version"): version,
            ("HKCU", CONSOLE_KEY, "Plug-In"): dll,
            ("HKLM", UNINSTALL_KEY, "DisplayVersion"): version,
            ("HKLM", UNINSTALL_KEY, "Publisher"): "Brannwick",
            ("HKLM", UNINSTALL_KEY, "InstallLocation"): INSTALL_DIR,
            ("HKLM", UNINSTALL_KEY, "UninstallString"): f'"{INSTALL_DIR}\\Uninstall.exe"',
            ("HKLM", UNINSTALL_KEY, "QuietUninstallString"): f'"{INSTALL_DIR}\\Uninstall.exe" /S',
        }
        for (hive, key, name), text in expected.items():
            got = value_of(registry, hive, key, name)
            check(got is not None and reg_string(got) == text, f"{hive}\\{key} [{name}] is {got}, expected {text!r}")
        for name in ("Description", "DisplayName"):
            key = self.plugin_key if name == "Description" else UNINSTALL_KEY
            check(reg_string(value_of(registry, "HKLM", key, name) or '""'), f"{key} [{name}] is empty")
        size = value_of(registry, "HKLM", UNINSTALL_KEY, "EstimatedSize") or ""
        check(size.startswith("dword:") and int(size[6:], 16) > 0, f"EstimatedSize is {size}")
        check(value_of(registry, "HKCU", self.plugin_key, "Path") is None, "an all-users install wrote HKCU's plug-in key")

    def plugin_product_and_version(self):
        values = version_strings(os.path.join(self.args.dist_dir, "NPKestrand.dll"))
        return values["ProductName"], values["FileVersion"]

    def check_browser(self, prefix):
        seen = prefix.run(self.args.check, "browser").stdout.splitlines()
        expected_start = [f"plugin\tHKLM\t@{self.host}/KestrandNS", f"Path\t{INSTALL_DIR}\\NPKestrand.dll"]
        check(seen[:2] == expected_start, f"the stand-in browser saw {seen}")
        for line in ("negotiated\t0", "instance functions\t6", "shutdown\t0"):
            check(line in seen, f"the stand-in browser did not report {line!r}: {seen}")
        check(sum(line.startswith("plugin\t") for line in seen) == 1, f"more than one plug-in registered: {seen}")

    def check_first_start(self, prefix):
        seen = prefix.run(self.args.check, "plugtuner", INSTALL_DIR + r"\PlugTuner.exe").stdout.splitlines()
        check(f"path\t{INSTALL_DIR}\\NPKestrand.dll" in seen, f"PlugTuner did not open the installed plug-in: {seen}")
        ticked = sorted((parts[1].strip(), parts[2].strip()) for parts in
                        (line.split("\t") for line in seen if line.startswith("ticked\t")))
        expected = declared_pairs(prefix.drive_c(INSTALL_DIR + r"\NPKestrand.dll"))
        check(len(expected) == 7 and ticked == expected, f"PlugTuner ticked {ticked}, the plug-in declares {expected}")
        check("ended\t1" in seen, f"PlugTuner did not end on Abort: {seen}")

    # --- current user ------------------------------------------------------------------------

    def case_current_user(self):
        prefix = self.fresh_prefix("current-user")
        # The download manager's values share PlugTuner's key; they are not the installer's.
        with open(prefix.drive_c(r"C:\download-manager.reg"), "w", encoding="utf-16") as reg:
            reg.write("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + CONSOLE_KEY + "]\r\n"
                      '"KestrandPath"="C:\\\\Kestrand\\\\Kestrand.exe"\r\n"Parameter"="-ieclick"\r\n')
        check(prefix.run("reg", "import", r"C:\download-manager.reg").returncode == 0, "reg import")
        before = prefix.snapshot()
        check(value_of(before["registry"], "HKCU", CONSOLE_KEY, "KestrandPath") is not None, "no download manager values")
        check(self.install(prefix, "/CURRENTUSER").returncode == 0, "the silent install for the current user failed")
        registry = prefix.registry()
        for key in (self.plugin_key, UNINSTALL_KEY):
            check(value_of(registry, "HKLM", key, "Path" if key == self.plugin_key else "DisplayName") is None,
                  f"an install for the current user wrote HKLM\\{key}")
        check(reg_string(value_of(registry, "HKCU", self.plugin_key, "Path")) == INSTALL_DIR + r"\NPKestrand.dll",
              "no plug-in path in HKCU")
        check(reg_string(value_of(registry, "HKCU", UNINSTALL_KEY, "InstallLocation")) == INSTALL_DIR,
              "no Add/Remove Programs entry in HKCU")
        prefix.run(prefix.drive_c(INSTALL_DIR + r"\Uninstall.exe"), "/S")
        left = differences(before, prefix.snapshot())
        check(not left, "the uninstall for the current user left differences:\n  " + "\n  ".join(left))

    # --- re-install --------------------------------------------------------------------------

    def case_reinstall(self):
        prefix = self.fresh_prefix("reinstall")
        add_browser(prefix)
        check(self.install(prefix).returncode == 0, "the first install failed")
        # The main plug-in and the browser's copy edited apart: each keeps its own.
        edits = {INSTALL_DIR + r"\NPKestrand.dll": ["--remove", "tar", "--add", "7z=application/x-7z-compressed"],
                 OPERA_PLUGINS + r"\NPKestrand.dll": ["--remove", "zip"]}
        declared = {}
        for dll, options in edits.items():
            changed = prefix.run(self.args.restool, "declare", dll, *options)
            check(changed.returncode == 0, f"restool declare failed: {changed.stderr}")
            declared[dll] = declared_lists(prefix.drive_c(dll))
        check([lists[0] for lists in declared.values()] == ["7z|doc|exe|exe|zip|zip|", "doc|exe|exe|tar|tar|"],
              f"the changed declarations are {declared}")

        check(self.install(prefix).returncode == 0, "the re-install failed")
        for dll, lists in declared.items():
            check(declared_lists(prefix.drive_c(dll)) == lists,
                  f"the re-install declared {declared_lists(prefix.drive_c(dll))} in {dll}, the user had {lists}")
        dll = INSTALL_DIR + r"\NPKestrand.dll"

        # A browser no longer found at a re-install: the copy made for it stays the uninstaller's.
        check(prefix.run("reg", "delete", OPERA_APP_PATH, "/f").returncode == 0, "reg delete")
        check(self.install(prefix).returncode == 0, "the re-install without the browser failed")

        # A plug-in whose declaration cannot be read: a silent re-install must not reset it to
        # the defaults, so it stops and changes nothing.
        shutil.copyfile(os.path.join(self.args.fixtures, "PluginForeignCompany.dll"), prefix.drive_c(dll))
        before = prefix.snapshot()
        check(self.install(prefix).returncode != 0, "a re-install over an unreadable declaration reported success")
        left = differences(before, prefix.snapshot())
        check(not left, "the refused re-install left differences:\n  " + "\n  ".join(left))

        prefix.run(prefix.drive_c(INSTALL_DIR + r"\Uninstall.exe"), "/S")
        prefix.settle()
        for dll in edits:
            check(not os.path.exists(prefix.drive_c(dll)), f"the uninstall left {dll}")

    def run(self):
        self.start_display()
        try:
            return self.run_cases()
        finally:
            self.stop_display()

    def run_cases(self):
        self.make_template()
        passed = failed = 0
        for name in self.args.cases:
            print(f"case {name}")
            started = time.monotonic()
            try:
                getattr(self, f"case_{name}")()
                passed += 1
                print(f"case {name}: passed ({time.monotonic() - started:.0f} s)")
            except Failure as failure:
                failed += 1
                print(f"case {name}: FAILED: {failure}")
            finally:
                subprocess.run([WINESERVER, "-k"], env=dict(self.env, WINEPREFIX=os.path.join(self.args.work, name.replace("_", "-"))),
                               stderr=subprocess.DEVNULL)
        if not self.args.keep:
            shutil.rmtree(self.args.work, ignore_errors=True)
        print(f"{passed} passed, {failed} failed")
        return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--setup", required=True)
    parser.add_argument("--dist-dir", required=True)
    parser.add_argument("--check", required=True, help="installed_check.exe")
    parser.add_argument("--restool", required=True, help="the win32 restool.exe")
    parser.add_argument("--fixtures", required=True, help="the plug-in fixture modules")
    parser.add_argument("--maker-host", required=True)
    parser.add_argument("--work", required=True, help="a scratch folder for the prefixes")
    parser.add_argument("--keep", action="store_true", help="keep the prefixes for a look afterwards")
    parser.add_argument("--cases", nargs="+", default=CASES, choices=CASES, help="run only these cases")
    parser.add_argument("--template", help="a prefix made before, to copy instead of making one (trying the test again)")
    return Test(parser.parse_args()).run()


if __name__ == "__main__":
    sys.exit(main())
