#!/bin/bash
# Installs what the build and the tests need on Debian 12, and nothing that
# is already there.
set -euo pipefail

packages=(
  cmake ninja-build make g++ python3 dpkg-dev xz-utils   # native tools: ICU builds its own tools first
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix mingw-w64-tools
  mingw-w64-i686-dev
  googletest
  wine wine32 xvfb xauth
  clang lld
  libclang-rt-14-dev   # libFuzzer and the sanitizers' run-time for the native fuzz targets
  locales   # locale sources: tests build a Japanese locale for code page 932
  llvm python3-cryptography
)

sudo_() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  sudo_ dpkg --add-architecture i386
  need_update=1
fi
if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  echo "installing: ${missing[*]}"
  sudo_ apt-get -o DPkg::Lock::Timeout=900 update -q
  sudo_ env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
fi
