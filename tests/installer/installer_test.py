#!/usr/bin/env python3
"""KestrandSetup.exe under the 32-bit Wine, each case in a fresh prefix copied from one template.

  installer_test.py --setup EXE --dist-dir DIR --check EXE --restool EXE --fixtures DIR --work DIR

Cases:
  install    a silent install: the files and their bytes, the version information of the setup
             and the uninstaller, the registry values, a shortcut that starts PlugTuner as
             administrator, a stand-in browser that finds the plug-in under MozillaPlugins and
             negotiates with it, a browser folder that gets a copy, PlugTuner's first start with
             the plug-in's ticks and a Set that reaches that copy; then a silent uninstall leaves
             the file tree and the registry as before the install; then installs that cannot
             write their folder or one of their files fail with exit code 2, say why on the
             standard error output and leave everything as before too
  current_user  the same install for the current user only: the user's own programs folder,
             HKCU, not HKLM, a plain shortcut; its uninstall, run so that it returns only when
             done, leaves everything as before, the download manager's values in PlugTuner's key too
  reinstall  a re-install over plug-ins whose declarations were changed (the main one and a
             browser's copy, each its own way) keeps both declarations; a copy made for a
             browser that a later re-install no longer finds is still removed by the uninstaller;
             a re-install into another folder takes the declaration along and the old folder
             away; one over a plug-in whose declaration cannot be read stops with nothing changed
  native_host  the browsers' native messaging host for all users: KestrandHost.exe and its two
             manifests beside PlugTuner, registered for Chrome, Edge and Firefox, the manifests
             naming the installed host, which answers as the browsers start it; a re-install keeps
             it all; a re-install into another folder that fails puts the registration back on the
             first folder's manifests (the per-user registration is checked in current_user, its
             removal by the uninstalls of install and current_user)
  in_use     a silent install while the installed PlugTuner runs, into its folder or into another
             one, exits 2, says that PlugTuner is open and changes nothing; once PlugTuner is
             closed the install into the other folder takes the old folder away
  scopes     one installation for all users and one for a user, as two accounts meet them (each
             account a registry of its own): a second account opens the all-users plug-in in
             PlugTuner; a second install for the other scope that the installer sees is refused
             with the reason; an uninstall of either leaves the other working
  pages      the installer as a user goes through it: welcome, folder (with the space the folder
             then takes), browsers, progress (a log of what a user cares about) and finish, which
             starts PlugTuner; without a browser page the folder page's button and text say
             Install; the finish page's check box holds its text at 96 and 144 DPI; PlugTuner open
             during the install is named, and Retry after closing it goes on; the folder page
             does not let an install into a folder that cannot be made start
The last line is "N passed, N failed".
"""
import argparse
import getpass
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import time


HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "installer"))
from plugin_version import icon_images, version_strings  # noqa: E402
WINE = "/usr/lib/wine/wine"
WINESERVER = "/usr/lib/wine/wineserver"
INSTALL_DIR = r"C:\Program Files\Kestrand"
# Wine names the user's folder after the account that runs it.
USER_INSTALL_DIR = rf"C:\users\{getpass.getuser()}\AppData\Local\Programs\Kestrand"
MOVED_DIR = r"C:\Kestrand"
PLUGIN_KEY = "Software\\MozillaPlugins\\@{host}/KestrandNS"
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrand"
CONSOLE_KEY = r"Software\Brannwick\Kestrand\Console"
OPERA_PLUGINS = r"C:\Opera\program\plugins"
OPERA_APP_PATH = r"HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\opera.exe"

# What Windows itself changes while programs run, not what the installer added: the temporary
# folders (the uninstaller runs from a copy there, which Windows deletes at the next start through
# PendingFileRenameOperations), the display and network hardware that Wine enumerates afresh
# when it starts, and the settings of the console window of the test's own programs.
VOLATILE_PATHS = re.compile(r"^(users/[^/]+/(Temp|AppData/Local/Temp)|windows/temp)(/|$)", re.IGNORECASE)
# The user's own programs folder is one of Windows' known folders, shared by every per-user
# installation: the first one makes it, and none takes it away.
KNOWN_FOLDERS = re.compile(r"^users/[^/]+/AppData/Local/Programs$", re.IGNORECASE)
VOLATILE_VALUES = {
    ("System\\CurrentControlSet\\Control\\Session Manager", "PendingFileRenameOperations"),
}
VOLATILE_KEYS = re.compile(r"^(system\\currentcontrolset\\(control\\class|enum)|"
                           r"software\\microsoft\\windows nt\\currentversion\\networkcards|"
                           # the console window's settings, made when the first console program runs
                           r"console)\\", re.IGNORECASE)


CASES = ["install", "current_user", "reinstall", "native_host", "in_use", "scopes", "pages"]

# The native host and its manifests (one per browser family), installed beside PlugTuner, and the
# browsers' keys that name a manifest.
HOST_EXE = "KestrandHost.exe"
CHROMIUM_MANIFEST = "com.brannwick.kestrand.json"
FIREFOX_MANIFEST = "com.brannwick.kestrand.firefox.json"
HOST_FILES = (HOST_EXE, CHROMIUM_MANIFEST, FIREFOX_MANIFEST)
NATIVE_HOST_KEYS = {r"Software\Google\Chrome\NativeMessagingHosts": CHROMIUM_MANIFEST,
                    r"Software\Microsoft\Edge\NativeMessagingHosts": CHROMIUM_MANIFEST,
                    r"Software\Mozilla\NativeMessagingHosts": FIREFOX_MANIFEST}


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

    def user_hive(self):
        """The registry of the account that runs the programs (HKCU), as a file."""
        return os.path.join(self.path, "user.reg")

    def switch_user(self, hive):
        """Another account: its own HKCU (a saved user.reg) from now on; the current one is
        returned, saved beside."""
        self.settle()
        saved = self.user_hive() + f".{time.monotonic_ns()}"
        shutil.copyfile(self.user_hive(), saved)
        shutil.copyfile(hive, self.user_hive())
        return saved

    def set_dpi(self, dpi):
        check(self.run("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                       "/d", str(dpi), "/f").returncode == 0, "reg add LogPixels")
        self.settle()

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
                if not KNOWN_FOLDERS.match(f"{relative_folder}/{name}"):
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


def ask_host(prefix, host, arguments, request):
    """Starts the host as a browser does (the arguments, one framed request on its standard input,
    which then ends) and answers its one answer, or {} when it gave none."""
    body = json.dumps(request).encode()
    started = time.monotonic()
    result = subprocess.run([WINE, host, *arguments], env=prefix.env, input=struct.pack("<I", len(body)) + body,
                            capture_output=True, timeout=180)
    print(f"  wine {os.path.basename(host.replace(chr(92), '/'))} {' '.join(arguments)} -> {result.returncode}"
          f" ({time.monotonic() - started:.1f} s)")
    out = result.stdout
    if len(out) < 4 or len(out) < 4 + struct.unpack("<I", out[:4])[0]:
        return {}
    return json.loads(out[4:4 + struct.unpack("<I", out[:4])[0]])


def runs_as_administrator(shortcut):
    """The RunAsUser bit of a shell link's flags ("run as administrator")."""
    data = file_bytes(shortcut)
    check(len(data) > 0x18 and data[0] == 0x4C, f"{shortcut} is not a shell link")
    return bool(int.from_bytes(data[0x14:0x18], "little") & 0x2000)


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
        self.check_native_host(prefix, installed["registry"], "HKLM", INSTALL_DIR)
        self.check_browser(prefix)
        self.check_first_start(prefix)

        prefix.run(prefix.drive_c(INSTALL_DIR + r"\Uninstall.exe"), "/S")
        after = prefix.snapshot()
        left = differences(before, after)
        check(not left, "the uninstall left differences:\n  " + "\n  ".join(left))

        # An install that cannot write one of its files (a folder stands where mime.ini goes), or
        # cannot make its folder (no such drive), takes back what it wrote and fails.
        os.makedirs(prefix.drive_c(r"C:\Blocked\mime.ini"))
        blocked_before = prefix.snapshot()
        for folder, why in ((r"C:\Blocked", r"Cannot write C:\Blocked\mime.ini."),
                            (r"Q:\Kestrand", r"Cannot create the folder Q:\Kestrand.")):
            result = self.install(prefix, f"/D={folder}")
            check(result.returncode == 2, f"an install into {folder} that could not be done exited {result.returncode}")
            check(why in result.stderr and "The installation was undone." in result.stderr,
                  f"the failed install into {folder} said {result.stderr!r}")
            left = differences(blocked_before, prefix.snapshot())
            check(not left, f"the failed install into {folder} left differences:\n  " + "\n  ".join(left))

    def check_files(self, prefix, before, installed):
        added = sorted(p for p in installed["files"] if p not in before["files"])
        shortcut = [p for p in added if p.lower().endswith("/programs/kestrand plugtuner.lnk")]
        check(len(shortcut) == 1, f"no Start-menu shortcut among {added}")
        # The plug-in lies where only administrators write: Set needs an elevated PlugTuner.
        check(runs_as_administrator(os.path.join(prefix.drive_c(), shortcut[0])),
              "the all-users shortcut does not start PlugTuner as administrator")
        expected = sorted(["Program Files/Kestrand", "Program Files/Kestrand/PlugTuner.exe",
                           "Program Files/Kestrand/mime.ini", "Program Files/Kestrand/NPKestrand.dll",
                           "Program Files/Kestrand/Uninstall.exe", "Opera/program/plugins/NPKestrand.dll"] + shortcut
                          + [f"Program Files/Kestrand/{name}" for name in HOST_FILES])
        check(added == expected, f"added files {added}, expected {expected}")
        changed = [p for p in before["files"] if installed["files"].get(p) != before["files"][p]]
        check(not changed, f"the install changed files it did not add: {changed}")
        for name, target in (("PlugTuner.exe", INSTALL_DIR), ("mime.ini", INSTALL_DIR), ("NPKestrand.dll", INSTALL_DIR),
                             ("NPKestrand.dll", r"C:\Opera\program\plugins")):
            check(file_bytes(prefix.drive_c(target + "\\" + name)) == file_bytes(os.path.join(self.args.dist_dir, name)),
                  f"{target}\\{name} differs from the built file")
        self.check_setup_programs(prefix.drive_c(INSTALL_DIR + r"\Uninstall.exe"))

    def check_setup_programs(self, uninstaller):
        """Version information as on the programs installed, and the product's icon."""
        product, version = self.plugin_product_and_version()
        tuner = os.path.join(self.args.dist_dir, "PlugTuner.exe")
        for program, description in ((self.args.setup, "Kestrand Plug-In Setup"),
                                     (uninstaller, "Kestrand Plug-In Uninstaller")):
            values = version_strings(program)
            check(values.get("FileDescription") == description,
                  f"{program} describes itself as {values.get('FileDescription')!r}, expected {description!r}")
            for key, expected in (("ProductVersion", version), ("FileVersion", version), ("CompanyName", self.host)):
                check(values.get(key) == expected, f"{program} has {key} {values.get(key)!r}, expected {expected!r}")
            for key in ("ProductName", "LegalCopyright"):
                check(values.get(key), f"{program} has no {key}")
            images = icon_images(program)
            check(images and images <= icon_images(tuner), f"{program} does not carry PlugTuner's icon")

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
            ("HKLM", UNINSTALL_KEY, "HelpLink"): self.args.support_url,
            ("HKLM", UNINSTALL_KEY, "URLInfoAbout"): self.args.support_url.split("/support/")[0] + "/",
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
        """PlugTuner's first start shows the plug-in's ticks; Set as it stands writes them (sorted)
        into the plug-in and the same into the copy a browser reads, which had been changed apart."""
        copy, main = OPERA_PLUGINS + r"\NPKestrand.dll", INSTALL_DIR + r"\NPKestrand.dll"
        check(prefix.run(self.args.restool, "declare", copy, "--remove", "zip").returncode == 0, "restool declare")
        expected = declared_pairs(prefix.drive_c(main))
        seen = prefix.run(self.args.check, "plugtuner", INSTALL_DIR + r"\PlugTuner.exe", "set").stdout.splitlines()
        check(f"path\t{main}" in seen, f"PlugTuner did not open the installed plug-in: {seen}")
        ticked = sorted((parts[1].strip(), parts[2].strip()) for parts in
                        (line.split("\t") for line in seen if line.startswith("ticked\t")))
        check(len(expected) == 7 and ticked == expected, f"PlugTuner ticked {ticked}, the plug-in declares {expected}")
        check("ended\t1" in seen, f"PlugTuner did not end on Set: {seen}")
        written = declared_lists(prefix.drive_c(main))
        check(written[0] == "doc|exe|exe|tar|tar|zip|zip|" and declared_pairs(prefix.drive_c(main)) == expected,
              f"Set wrote {written} into the plug-in")
        check(declared_lists(prefix.drive_c(copy)) == written,
              f"after Set the browser's copy declares {declared_lists(prefix.drive_c(copy))}, the plug-in {written}")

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
        check(os.path.isfile(prefix.drive_c(USER_INSTALL_DIR + r"\NPKestrand.dll")),
              f"the plug-in is not in the user's own folder {USER_INSTALL_DIR}")
        check(not os.path.exists(prefix.drive_c(INSTALL_DIR)), "an install for the current user wrote Program Files")
        shortcuts = [os.path.join(folder, name) for folder, _, names in os.walk(prefix.drive_c(r"C:\users"))
                     for name in names if name.lower() == "kestrand plugtuner.lnk"]
        check(len(shortcuts) == 1 and not runs_as_administrator(shortcuts[0]),
              f"the current user's shortcut {shortcuts} is missing or asks for administrator rights")
        for key in (self.plugin_key, UNINSTALL_KEY):
            check(value_of(registry, "HKLM", key, "Path" if key == self.plugin_key else "DisplayName") is None,
                  f"an install for the current user wrote HKLM\\{key}")
        check(reg_string(value_of(registry, "HKCU", self.plugin_key, "Path")) == USER_INSTALL_DIR + r"\NPKestrand.dll",
              "no plug-in path in HKCU")
        check(reg_string(value_of(registry, "HKCU", UNINSTALL_KEY, "InstallLocation")) == USER_INSTALL_DIR,
              "no Add/Remove Programs entry in HKCU")
        self.check_native_host(prefix, registry, "HKCU", USER_INSTALL_DIR)

        # The way the README gives scripts to wait for the uninstall: it runs in place and returns
        # when done; then Uninstall.exe and the folder go.
        uninstaller = prefix.drive_c(USER_INSTALL_DIR + r"\Uninstall.exe")
        prefix.run(uninstaller, "/S", f"_?={USER_INSTALL_DIR}")
        left = sorted(os.listdir(prefix.drive_c(USER_INSTALL_DIR)))
        check(left == ["Uninstall.exe"], f"the uninstall returned before it was done: {left} still there")
        os.remove(uninstaller)
        os.rmdir(prefix.drive_c(USER_INSTALL_DIR))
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

        # A re-install into another folder takes the user's declaration along and the old folder away.
        main_lists = declared[dll]
        check(self.install(prefix, f"/D={MOVED_DIR}").returncode == 0, "the re-install into another folder failed")
        check(not os.path.exists(prefix.drive_c(INSTALL_DIR)), "the re-install into another folder left the old one")
        dll = MOVED_DIR + r"\NPKestrand.dll"
        check(declared_lists(prefix.drive_c(dll)) == main_lists, "the moved plug-in lost the user's declaration")
        registry = prefix.registry()
        for hive, key, name in (("HKLM", self.plugin_key, "Path"), ("HKCU", CONSOLE_KEY, "Plug-In")):
            check(reg_string(value_of(registry, hive, key, name)) == dll, f"{hive}\\{key} [{name}] does not name {dll}")

        # A plug-in whose declaration cannot be read: a silent re-install must not reset it to
        # the defaults, so it stops and changes nothing.
        shutil.copyfile(os.path.join(self.args.fixtures, "PluginForeignCompany.dll"), prefix.drive_c(dll))
        before = prefix.snapshot()
        check(self.install(prefix).returncode != 0, "a re-install over an unreadable declaration reported success")
        left = differences(before, prefix.snapshot())
        check(not left, "the refused re-install left differences:\n  " + "\n  ".join(left))

        prefix.run(prefix.drive_c(MOVED_DIR + r"\Uninstall.exe"), "/S")
        prefix.settle()
        for dll in [*edits, dll]:
            check(not os.path.exists(prefix.drive_c(dll)), f"the uninstall left {dll}")

    # --- the native messaging host -------------------------------------------------------------

    def built_manifest(self, name):
        with open(os.path.join(self.args.dist_dir, name), encoding="utf-8") as handle:
            return json.load(handle)

    def check_native_host(self, prefix, registry, hive, folder):
        """The host and its manifests in the folder, registered in the hive (and not in the other)
        for Chrome, Edge and Firefox; each manifest is the build's with the host's full path, and
        the host answers as each browser family starts it."""
        other = "HKCU" if hive == "HKLM" else "HKLM"
        name = self.built_manifest(CHROMIUM_MANIFEST)["name"]
        for key, manifest in NATIVE_HOST_KEYS.items():
            registered = value_of(registry, hive, f"{key}\\{name}", "")
            check(registered is not None and reg_string(registered) == f"{folder}\\{manifest}",
                  f"{hive}\\{key}\\{name} is {registered}, expected the manifest in {folder}")
            check(value_of(registry, other, f"{key}\\{name}", "") is None, f"the install wrote {other}\\{key}\\{name}")
        check(file_bytes(prefix.drive_c(f"{folder}\\{HOST_EXE}")) == file_bytes(os.path.join(self.args.dist_dir, HOST_EXE)),
              f"{folder}\\{HOST_EXE} differs from the built file")
        installed = {}
        for manifest in (CHROMIUM_MANIFEST, FIREFOX_MANIFEST):
            with open(prefix.drive_c(f"{folder}\\{manifest}"), "rb") as handle:
                installed[manifest] = json.loads(handle.read().decode("utf-8"))
            expected = dict(self.built_manifest(manifest), path=f"{folder}\\{HOST_EXE}")
            check(installed[manifest] == expected, f"{folder}\\{manifest} is {installed[manifest]}, expected {expected}")
        for arguments in ([installed[CHROMIUM_MANIFEST]["allowed_origins"][0], "--parent-window=0"],
                          [f"{folder}\\{FIREFOX_MANIFEST}", installed[FIREFOX_MANIFEST]["allowed_extensions"][0]]):
            answer = ask_host(prefix, installed[CHROMIUM_MANIFEST]["path"], arguments, {"request": "declared", "id": 1})
            check(answer.get("ok") is True and answer.get("plugin") == f"{folder}\\NPKestrand.dll"
                  and len(answer.get("pairs", [])) == 7, f"the installed host, started with {arguments}, answered {answer}")

    def case_native_host(self):
        prefix = self.fresh_prefix("native-host")
        check(self.install(prefix).returncode == 0, "the install failed")
        first = prefix.snapshot()
        self.check_native_host(prefix, first["registry"], "HKLM", INSTALL_DIR)
        check(self.install(prefix).returncode == 0, "the re-install failed")
        host_words = ("nativemessaginghosts", *(name.lower() for name in HOST_FILES))
        left = [line for line in differences(first, prefix.snapshot()) if any(w in line.lower() for w in host_words)]
        check(not left, "the re-install changed the native host:\n  " + "\n  ".join(left))

        # A re-install into another folder that cannot write the host's second manifest (a folder
        # stands there) undoes itself: the registration names the first folder's manifests again.
        os.makedirs(prefix.drive_c(MOVED_DIR + "\\" + FIREFOX_MANIFEST))
        before = prefix.snapshot()
        result = self.install(prefix, f"/D={MOVED_DIR}")
        check(result.returncode == 2, f"the re-install that could not write a manifest exited {result.returncode}")
        left = differences(before, prefix.snapshot())
        check(not left, "the failed re-install left differences:\n  " + "\n  ".join(left))

    # --- PlugTuner open during an install ------------------------------------------------------

    def keep_open(self, prefix, program):
        """PlugTuner started and left open, as a user may, until .close() of the returned process."""
        holder = subprocess.Popen([WINE, self.args.check, "open", program], env=prefix.env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        line = holder.stdout.readline().strip()
        check(line == "open", f"PlugTuner did not open: {line!r}")
        return holder

    @staticmethod
    def close(holder):
        holder.stdin.close()
        holder.wait(timeout=120)

    def case_in_use(self):
        prefix = self.fresh_prefix("in-use")
        check(self.install(prefix).returncode == 0, "the install failed")
        before = prefix.snapshot()
        # (A snapshot waits for every program of the prefix to end: it is taken once PlugTuner is closed.)
        holder = self.keep_open(prefix, INSTALL_DIR + r"\PlugTuner.exe")
        try:
            for options in ((), (f"/D={MOVED_DIR}",)):
                result = self.install(prefix, *options)
                check(result.returncode == 2, f"a silent install {options} while PlugTuner runs exited {result.returncode}")
                check(f"PlugTuner is open ({INSTALL_DIR}\\PlugTuner.exe)" in result.stderr,
                      f"the silent install {options} while PlugTuner runs said {result.stderr!r}")
        finally:
            self.close(holder)
        left = differences(before, prefix.snapshot())
        check(not left, "the installs while PlugTuner ran left differences:\n  " + "\n  ".join(left))
        check(self.install(prefix, f"/D={MOVED_DIR}").returncode == 0, "the install into another folder failed")
        check(not os.path.exists(prefix.drive_c(INSTALL_DIR)), "the install into another folder left the old one")

    # --- two scopes, two accounts --------------------------------------------------------------

    def check_plugtuner_opens(self, prefix, program, plugin):
        seen = prefix.run(self.args.check, "plugtuner", program).stdout.splitlines()
        ticked = [line for line in seen if line.startswith("ticked\t")]
        check(f"path\t{plugin}" in seen and len(ticked) == 7 and "ended\t1" in seen,
              f"{program} did not open {plugin} with its seven pairs: {seen}")

    def check_refused(self, prefix, options, why):
        before = prefix.snapshot()
        result = self.install(prefix, *options)
        check(result.returncode == 2 and why in result.stderr,
              f"a second install {options} for the other scope exited {result.returncode} and said {result.stderr!r}")
        left = differences(before, prefix.snapshot())
        check(not left, f"the refused install {options} left differences:\n  " + "\n  ".join(left))

    def case_scopes(self):
        prefix = self.fresh_prefix("scopes")
        fresh = os.path.join(self.template, "user.reg")
        all_users_plugin = INSTALL_DIR + r"\NPKestrand.dll"
        user_plugin = USER_INSTALL_DIR + r"\NPKestrand.dll"
        # The user's own installation first, then an administrator's for all users, which does not
        # see it (another account's registry).
        check(self.install(prefix, "/CURRENTUSER").returncode == 0, "the install for the user failed")
        user = prefix.switch_user(fresh)
        check(self.install(prefix).returncode == 0, "the install for all users failed")
        administrator = prefix.switch_user(fresh)

        # A third account, which never ran the installer, opens the installed plug-in; an install
        # for itself alone is refused: PlugTuner for all users serves it.
        self.check_plugtuner_opens(prefix, INSTALL_DIR + r"\PlugTuner.exe", all_users_plugin)
        self.check_refused(prefix, ("/CURRENTUSER",), f"is installed for all users of this computer, in {INSTALL_DIR}")

        # The user sees both: an install for all users is refused, its own PlugTuner opens its own
        # plug-in. The administrator's uninstall leaves the user's installation working.
        prefix.switch_user(user)
        self.check_refused(prefix, (), f"is installed for you only, in {USER_INSTALL_DIR}")
        self.check_plugtuner_opens(prefix, USER_INSTALL_DIR + r"\PlugTuner.exe", user_plugin)
        user = prefix.switch_user(administrator)
        prefix.run(prefix.drive_c(INSTALL_DIR + r"\Uninstall.exe"), "/S")
        prefix.settle()
        check(not os.path.exists(prefix.drive_c(INSTALL_DIR)), "the uninstall for all users left its folder")
        prefix.switch_user(user)
        registry = prefix.registry()
        check(reg_string(value_of(registry, "HKCU", self.plugin_key, "Path")) == user_plugin,
              "the uninstall for all users took the user's registration")
        self.check_native_host(prefix, registry, "HKCU", USER_INSTALL_DIR)
        self.check_plugtuner_opens(prefix, USER_INSTALL_DIR + r"\PlugTuner.exe", user_plugin)

        # The other way round: with all users' installation back, the user's uninstall leaves it
        # working for the user too, whose PlugTuner for all users then opens its plug-in.
        user = prefix.switch_user(administrator)
        check(self.install(prefix).returncode == 0, "the second install for all users failed")
        prefix.switch_user(user)
        prefix.run(prefix.drive_c(USER_INSTALL_DIR + r"\Uninstall.exe"), "/S")
        prefix.settle()
        check(not os.path.exists(prefix.drive_c(USER_INSTALL_DIR)), "the uninstall for the user left its folder")
        registry = prefix.registry()
        check(value_of(registry, "HKCU", CONSOLE_KEY, "Plug-In") is None, "the user's PlugTuner still names the removed plug-in")
        self.check_native_host(prefix, registry, "HKLM", INSTALL_DIR)
        self.check_browser(prefix)
        self.check_plugtuner_opens(prefix, INSTALL_DIR + r"\PlugTuner.exe", all_users_plugin)

    # --- the pages -----------------------------------------------------------------------------

    def go_through_pages(self, prefix, mode, *options):
        seen = prefix.run(self.args.check, "pages", self.args.setup, mode, *options, timeout=900).stdout.splitlines()
        pages = []
        lists = {"text": "texts", "checkbox": "checkboxes", "log": "log"}
        for line in seen:
            kind, _, rest = line.partition("\t")
            if kind == "page":
                pages.append({"heading": rest, "texts": [], "checkboxes": [], "ink": [], "log": [], "button": None,
                              "enabled": False})
            elif kind in lists and pages:
                pages[-1][lists[kind]].append(rest)
            elif kind == "ink" and pages:
                pages[-1]["ink"].append(tuple(int(number) for number in rest.split("\t")))
            elif kind == "button" and pages:
                pages[-1]["button"], _, state = rest.partition("\t")
                pages[-1]["enabled"] = state == "enabled"
        return seen, pages

    @staticmethod
    def check_finish_box(finish, dpi):
        """The finish page offers to start PlugTuner, ticked, in a box that holds its whole text: no
        ink of it in its first or last row, where clipped text shows."""
        check(finish["checkboxes"] and "PlugTuner" in finish["checkboxes"][0] and finish["checkboxes"][0].endswith("\t1"),
              f"the finish page does not offer to start PlugTuner: {finish}")
        top, bottom, height = finish["ink"][0]
        check(0 < top and bottom < height, f"at {dpi} DPI the finish page's check box clips its text: ink in rows "
              f"{top} to {bottom} of {height}")

    def case_pages(self):
        prefix = self.fresh_prefix("pages")
        add_browser(prefix)
        seen, pages = self.go_through_pages(prefix, "finish")
        check(len(pages) == 5, f"the installer showed {len(pages)} pages, expected welcome, folder, browsers, progress, finish: {seen}")
        welcome, folder, browsers, progress, finish = pages
        check(any("Welcome" in text for text in welcome["texts"]), f"no welcome page: {welcome}")
        check(folder["button"] == "&Next >" and browsers["button"] == "&Install",
              f"the buttons read {folder['button']!r} and {browsers['button']!r}")
        check(any("Opera" in box for box in browsers["checkboxes"]), f"the browsers page offers {browsers['checkboxes']}")

        # "Space required" is what the installation folder then holds.
        space = [text for text in folder["texts"] if text.startswith("Space required: ")]
        check(len(space) == 1, f"no space required on the folder page: {folder['texts']}")
        number, unit = space[0][len("Space required: "):].split()
        shown = float(number) * {"KB": 1, "MB": 1024}[unit]
        installed = sum(os.path.getsize(os.path.join(folder_, name))
                        for folder_, _, names in os.walk(prefix.drive_c(INSTALL_DIR)) for name in names) / 1024
        precision = 1 if unit == "KB" else 0.1 * 1024
        check(abs(shown - installed) <= precision, f"{space[0]}, the folder holds {installed:.1f} KB")

        # The log says what was placed and registered, never a staging path or restool's output.
        log = progress["log"]
        for wanted in (rf"Installed: {INSTALL_DIR}\PlugTuner.exe", rf"Installed: {OPERA_PLUGINS}\NPKestrand.dll",
                       "Found Opera", "Registered the plug-in", "Added to Add/Remove Programs"):
            check(any(line.startswith(wanted) for line in log), f"the log lacks {wanted!r}: {log}")
        for unwanted in ("\\Temp\\", ".tmp", "\\stage\\", "restool", "Extract:", "Output folder"):
            check(not any(unwanted.lower() in line.lower() for line in log), f"the log shows {unwanted!r}: {log}")

        check(any(text.endswith("Click Next to continue.") for text in folder["texts"]),
              f"the folder page, followed by the browsers page, does not say Next: {folder['texts']}")
        self.check_finish_box(finish, 96)
        check("exit\t0" in seen and "plugtuner started\t1" in seen, f"the finish did not start PlugTuner: {seen}")
        # The finish text spans lines, which the check prints as they are.
        check(any("Load unpacked" in line for line in seen) and any("about:debugging" in line for line in seen),
              f"the finish page does not say how to add the browser extension: {finish['texts']}")

        # Again at 144 DPI, with the installed PlugTuner open: the installer names it and goes on
        # when Retry follows its closing.
        prefix.set_dpi(144)
        holder = self.keep_open(prefix, INSTALL_DIR + r"\PlugTuner.exe")
        try:
            seen, pages = self.go_through_pages(prefix, "finish")
        finally:
            self.close(holder)
        prefix.set_dpi(96)
        boxes = [line for line in seen if line.startswith("box\t")]
        check(len(boxes) == 1 and boxes[0].startswith(f"box\tPlugTuner is open ({INSTALL_DIR}\\PlugTuner.exe)")
              and "closed plugtuner" in seen and "exit\t0" in seen,
              f"the install with PlugTuner open did not name it and go on after Retry: {seen}")
        self.check_finish_box(pages[-1], 144)

        # Without a browser that needs a copy, the folder page is the last before the install, and
        # says so.
        check(prefix.run("reg", "delete", OPERA_APP_PATH, "/f").returncode == 0, "reg delete")
        seen, pages = self.go_through_pages(prefix, "cancel")
        check(len(pages) == 2 and pages[1]["button"] == "&Install", f"without a browser the pages were {pages}")
        check(any(text.endswith("Click Install to start the installation.") for text in pages[1]["texts"])
              and not any("Click Next" in text for text in pages[1]["texts"]),
              f"the folder page with its Install button says {pages[1]['texts']}")

        # A folder that cannot be made (no such drive): the folder page does not let the install
        # start, and nothing is installed.
        before = prefix.snapshot()
        seen, pages = self.go_through_pages(prefix, "cancel", r"/D=Q:\Kestrand")
        check(len(pages) == 2 and pages[1]["button"] == "&Install" and not pages[1]["enabled"],
              f"the folder page offered to install into Q:\\Kestrand: {seen}")
        left = differences(before, prefix.snapshot())
        check(not left, "the failed install left differences:\n  " + "\n  ".join(left))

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
    parser.add_argument("--support-url", required=True, help="the maker's support page")
    parser.add_argument("--work", required=True, help="a scratch folder for the prefixes")
    parser.add_argument("--keep", action="store_true", help="keep the prefixes for a look afterwards")
    parser.add_argument("--cases", nargs="+", default=CASES, choices=CASES, help="run only these cases")
    parser.add_argument("--template", help="a prefix made before, to copy instead of making one (trying the test again)")
    return Test(parser.parse_args()).run()


if __name__ == "__main__":
    sys.exit(main())
