#!/bin/bash
# debian-source.sh PACKAGE DEST_DIR
# Unpacks Debian's source package PACKAGE into DEST_DIR once (a cache kept in
# the build tree) and prints the path of its source tree. Enables Debian's
# source-package entries when they are missing.
set -euo pipefail
pkg=${1:?usage: debian-source.sh PACKAGE DEST_DIR}
dest=${2:?usage: debian-source.sh PACKAGE DEST_DIR}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

sudo_() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

existing() { find "$dest" -mindepth 1 -maxdepth 1 -type d -name "*" ! -name '.*' | head -n1; }
if [ -f "$dest/.unpacked" ] && [ -n "$(existing)" ]; then existing; exit 0; fi

if ! apt-get source --print-uris -qq "$pkg" >/dev/null 2>&1 || [ -z "$(apt-get source --print-uris -qq "$pkg" 2>/dev/null)" ]; then
  (
    flock 9
    sources=/etc/apt/sources.list.d/debian.sources
    if [ -f "$sources" ] && ! grep -q '^Types:.*deb-src' "$sources"; then
      sudo_ sed -i 's/^Types: deb$/Types: deb deb-src/' "$sources"
    elif [ -f /etc/apt/sources.list ] && ! grep -q '^deb-src' /etc/apt/sources.list; then
      grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | sudo_ tee -a /etc/apt/sources.list >/dev/null
    fi
    sudo_ apt-get -o DPkg::Lock::Timeout=900 update -q >/dev/null
  ) 9>/tmp/.zw-debian-source.lock
fi

rm -rf "$dest"/* "$dest/.unpacked"
(cd "$dest" && apt-get source -qq "$pkg" >/dev/null 2>&1)
touch "$dest/.unpacked"
existing
