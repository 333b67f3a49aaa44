#!/bin/bash
# build-cryptopp.sh OUT_DIR
# Builds Crypto++ from Debian's source package as a static library for i686
# MinGW once and caches it: OUT_DIR/lib/libcryptopp.a and OUT_DIR/include/cryptopp/.
# A later run with the library present does nothing.
set -euo pipefail
out=${1:?usage: build-cryptopp.sh OUT_DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tools=$(cd "$here/../../tools" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=${ZW_JOBS:-$(nproc)}

if [ -f "$out/.built" ] && [ -f "$out/lib/libcryptopp.a" ]; then exit 0; fi

src=$("$tools/debian-source.sh" libcrypto++ "$out/../cryptopp-src")
work="$out/work"
rm -rf "$work" "$out/lib" "$out/include" "$out/.built"
cp -a "$src" "$work"

prefix=i686-w64-mingw32
# The library's own feature detection picks the instruction-set flags per file;
# every accelerated path is chosen at run time.
make -C "$work" -f GNUmakefile-cross -j "$jobs" static \
  CXX=$prefix-g++-posix AR=$prefix-ar RANLIB=$prefix-ranlib \
  CXXFLAGS="-O2 -DNDEBUG -pipe" >"$out/build.log" 2>&1 || {
  tail -n 40 "$out/build.log" >&2; exit 1; }

mkdir -p "$out/lib" "$out/include/cryptopp"
lib=$(ls "$work"/libcrypto*.a | head -n1)
cp "$lib" "$out/lib/libcryptopp.a"
cp "$work"/*.h "$out/include/cryptopp/"
rm -rf "$work"
touch "$out/.built"
