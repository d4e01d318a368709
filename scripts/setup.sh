#!/usr/bin/env bash
# Installs, as root on Debian 12, whatever the project needs and the machine lacks, and lets
# the kernel run 32-bit x86 programs through qemu's user-mode emulator (binfmt_misc), so that
# the shipped 32-bit Windows files run under the 32-bit Wine. The browser tests' npm packages
# come from tests/browser's lock file.
# Idempotent: when everything is there it only checks, quickly and quietly.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev python3 googletest
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine64 xvfb x11-utils imagemagick media-types
  python3-pefile nsis icoutils ccache nlohmann-json3-dev dpkg-dev acl attr
  chromium firefox-esr
)
# The 32-bit Wine runs the win32 build's tests; its PE files also serve the engine's tests as a corpus.
i386_packages=(wine32:i386)
# Debian 12's own qemu-user-static (7.2) needs about a minute for every Wine start; the
# backports suite's (10.x) about half a second.
backports_suite=bookworm-backports
backports_list=/etc/apt/sources.list.d/kestrand-backports.list
qemu_min_major=10
binfmt_dir=/proc/sys/fs/binfmt_misc
binfmt_name=kestrand-i386
qemu=/usr/bin/qemu-i386-static

root=$(cd "$(dirname "$0")/.." && pwd)
browser_tests=$root/tests/browser
browser_stamp=$browser_tests/node_modules/.kestrand-lock.json

# puppeteer-core drives Debian's browsers and downloads none; npm ci installs exactly the lock
# file, and again only when the lock file has changed since.
browser_packages_ready() { cmp -s "$browser_tests/package-lock.json" "$browser_stamp"; }
install_browser_packages() {
  if ! command -v npm >/dev/null 2>&1; then
    echo "setup: npm is missing; the browser tests need Node.js 20 or later with npm" >&2
    return 1
  fi
  echo "setup: installing the browser tests' npm packages (once)" >&2
  (cd "$browser_tests" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null) &&
    cp "$browser_tests/package-lock.json" "$browser_stamp"
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# pugixml (MIT licence), the manifests' XML parser, is compiled into every build, the Windows ones
# too: Debian ships its source only as a source package, which apt fetches through a sources list
# of its own (the machine's lists stay as they are) and dpkg-source unpacks with Debian's patches.
pugixml_dir=/usr/src/pugixml
pugixml_ready() { [ -f "$pugixml_dir/src/pugixml.cpp" ] && [ -f "$pugixml_dir/LICENSE.md" ]; }
install_pugixml() {
  local work list
  work=$(mktemp -d)
  list=$work/pugixml-sources.list
  echo "deb-src $(debian_mirror) bookworm main" >"$list"
  local apt_options=(-o "Dir::Etc::sourcelist=$list" -o Dir::Etc::sourceparts=- -o APT::Get::List-Cleanup=0)
  echo "setup: fetching pugixml's source package (once)" >&2
  apt-get update -qq "${apt_options[@]}" &&
    (cd "$work" && apt-get source -qq "${apt_options[@]}" pugixml >/dev/null 2>&1) &&
    rm -rf "$pugixml_dir" && mv "$work"/pugixml-*/ "$pugixml_dir"
  local status=$?
  rm -rf "$work"
  [ $status -eq 0 ] && pugixml_ready
}

# The mirror of the machine's own Debian sources.
debian_mirror() {
  local mirror
  mirror=$({ cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null || true; } \
    | sed -nE 's,^(URIs:|deb)[[:space:]]+(\[[^]]*\][[:space:]]+)?(https?://[^[:space:]]+/debian)/?([[:space:]].*)?$,\3,p' | sed -n 1p)
  mirror=${mirror:-http://deb.debian.org/debian}
  echo "${mirror%/}"
}

qemu_good() {
  [ -x "$qemu" ] || return 1
  major=$("$qemu" --version 2>/dev/null | sed -nE 's/.*version ([0-9]+)\..*/\1/p' | head -n 1)
  [ -n "$major" ] && [ "$major" -ge "$qemu_min_major" ]
}

# An i386 ELF handler that is registered and enabled, ours or one the system set up.
i386_handler_ready() {
  [ -f "$binfmt_dir/status" ] || return 1
  for entry in "$binfmt_dir"/*; do
    case "$(basename "$entry")" in register|status) continue ;; esac
    [ -f "$entry" ] || continue
    grep -qx enabled "$entry" || continue
    grep -q 'magic 7f454c4601010100000000000000000002000300' "$entry" || continue
    grep -q "interpreter $qemu" "$entry" && return 0
  done
  return 1
}

missing=()
for package in "${packages[@]}" "${i386_packages[@]}"; do
  installed "$package" || missing+=("$package")
done
need_qemu=0
qemu_good || need_qemu=1

if [ ${#missing[@]} -eq 0 ] && [ $need_qemu -eq 0 ] && i386_handler_ready && pugixml_ready; then
  browser_packages_ready || install_browser_packages
  exit
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: installing needs root; missing: ${missing[*]}$([ $need_qemu -eq 1 ] && echo " qemu-user-static (from $backports_suite)")$(i386_handler_ready || echo " the binfmt_misc handler for i386")$(pugixml_ready || echo " pugixml's source in $pugixml_dir")" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
updated=0
apt_update() { [ $updated -eq 1 ] || { apt-get update -qq; updated=1; }; }

if [ ${#missing[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  echo "setup: installing ${missing[*]} (once)" >&2
  apt_update
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ $need_qemu -eq 1 ]; then
  # The backports suite on the same mirror as the machine's own Debian sources.
  if [ ! -f "$backports_list" ]; then
    echo "deb $(debian_mirror) $backports_suite main" >"$backports_list"
    updated=0
  fi
  echo "setup: installing qemu-user-static from $backports_suite (once)" >&2
  apt_update
  apt-get install -y -qq --no-install-recommends -t "$backports_suite" qemu-user-static >/dev/null
  if ! qemu_good; then
    echo "setup: $qemu is missing or older than qemu $qemu_min_major after installing qemu-user-static from $backports_suite" >&2
    exit 1
  fi
fi

if ! i386_handler_ready; then
  if [ ! -f "$binfmt_dir/status" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt_dir" 2>/dev/null || true
  fi
  if [ ! -w "$binfmt_dir/register" ]; then
    echo "setup: cannot register 32-bit programs with the kernel: binfmt_misc is not mounted on $binfmt_dir and cannot be mounted here (mount -t binfmt_misc binfmt_misc $binfmt_dir)" >&2
    exit 1
  fi
  # A stale entry of ours (another interpreter, or disabled) goes first.
  [ -f "$binfmt_dir/$binfmt_name" ] && echo -1 >"$binfmt_dir/$binfmt_name"
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  if ! echo ":$binfmt_name:M::$magic:$mask:$qemu:F" >"$binfmt_dir/register" 2>/dev/null || ! i386_handler_ready; then
    echo "setup: the kernel refused the binfmt_misc handler for i386 programs ($qemu); 32-bit Wine cannot run" >&2
    exit 1
  fi
fi

if ! pugixml_ready && ! install_pugixml; then
  echo "setup: could not fetch and unpack pugixml's source package into $pugixml_dir" >&2
  exit 1
fi

browser_packages_ready || install_browser_packages
