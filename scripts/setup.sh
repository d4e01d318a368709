#!/usr/bin/env bash
# Installs, as root on Debian 12, whatever the project needs and the machine lacks.
# Idempotent: when everything is there it only checks, quickly and quietly.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev python3 googletest
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine64 xvfb x11-utils imagemagick media-types
  python3-pefile
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

# 32-bit PE files of Wine serve the engine's tests as a corpus (they are read, never run).
need_i386_corpus=0
if [ ! -d /usr/lib/i386-linux-gnu/wine/i386-windows ]; then
  need_i386_corpus=1
fi

if [ ${#missing[@]} -eq 0 ] && [ $need_i386_corpus -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: these packages are missing and installing them needs root: ${missing[*]} ${need_i386_corpus:+wine32:i386}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if [ $need_i386_corpus -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
echo "setup: installing ${missing[*]}${need_i386_corpus:+ wine32:i386} (once)" >&2
apt-get update -qq
extra=()
[ $need_i386_corpus -eq 1 ] && extra+=(wine32:i386)
apt-get install -y -qq --no-install-recommends "${missing[@]}" "${extra[@]}" >/dev/null
