#!/bin/bash
# build-icu.sh WORKDIR
# Builds ICU's common library from Debian's ICU source as i686 MinGW DLLs:
# icuuc24.dll, whose entry points carry the "_2_4" suffix, importing the data
# library icudt24l.dll. Two data libraries result: WORKDIR/out/full (all of
# ICU's data) and WORKDIR/out/trim (the converter alias table and the
# converters only). Runs once; later calls find WORKDIR/out/.done and return.
set -euo pipefail
W=${1:?usage: build-icu.sh WORKDIR}
J=${ZW_JOBS:-$(nproc)}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
mkdir -p "$W"
W=$(cd "$W" && pwd)
if [ -f "$W/out/.done" ]; then touch "$W/out/.done"; exit 0; fi

log=$W/build.log
: >"$log"
step() { echo "icu: $*"; }
fail() { echo "icu: failed, see $log" >&2; tail -n 30 "$log" >&2; exit 1; }
trap fail ERR

src=$("$root/tools/debian-source.sh" icu "$W/src")
S=$src/source
[ -d "$S/common" ] || S=$src
step "source in $S"

# 1. Native tools that the cross build runs (icupkg, pkgdata and their libraries).
mkdir -p "$W/native" && cd "$W/native"
if [ ! -f .built ]; then
  step "native tools"
  "$S/runConfigureICU" Linux --disable-tests --disable-samples --disable-extras \
    --disable-layoutex --disable-icuio >>"$log" 2>&1
  mkdir -p lib bin
  make -j"$J" config/icucross.mk config/icucross.inc >>"$log" 2>&1
  for d in stubdata common i18n tools/toolutil tools/icupkg tools/pkgdata; do
    make -j"$J" -C $d >>"$log" 2>&1
  done
  touch .built
fi

# 2. Cross build with the entry points renamed through a forced include.
cat >"$W/rename_2_4.h" <<'H'
#define U_ICU_ENTRY_POINT_RENAME(x) x ## _2_4
H
mkdir -p "$W/mingw" && cd "$W/mingw"
step "cross build"
"$S/configure" --host=i686-w64-mingw32 --with-cross-build="$W/native" \
  CC=i686-w64-mingw32-gcc-posix CXX=i686-w64-mingw32-g++-posix \
  CPPFLAGS="-include $W/rename_2_4.h" CFLAGS=-O2 CXXFLAGS=-O2 \
  LDFLAGS="-static-libgcc -static-libstdc++ -Wl,--exclude-libs,libwinpthread.a -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic" \
  --enable-shared --disable-static --disable-extras --disable-icuio --disable-layoutex \
  --disable-tests --disable-samples --disable-tools --with-data-packaging=library >>"$log" 2>&1
mkdir -p lib bin
make -j"$J" -C stubdata SO_TARGET_VERSION_MAJOR=24l >>"$log" 2>&1
make -j"$J" -C common SO_TARGET_VERSION_MAJOR=24 >>"$log" 2>&1
step "data"
make -j"$J" -C data SO_TARGET_VERSION_MAJOR=24l LDFLAGS=-static-libgcc >>"$log" 2>&1

# 3. The trimmed data package: converters and the alias table.
D=$(ls -d data/out/build/icudt*l | head -n1)
name=$(basename "$D")          # icudtNNl
entry=${name%l}                # icudtNN
(cd "$D" && ls cnvalias.icu *.cnv) >trim.lst
rm -rf trim trim-tmp && mkdir -p trim trim-tmp
LD_LIBRARY_PATH=$W/native/lib:$W/native/stubdata "$W/native/bin/pkgdata" -O data/icupkg.inc -q -c \
  -s "$PWD/$D" -d "$PWD/trim" -e "$entry" -T trim-tmp -p "$name" -m dll -r 24l -L icudt trim.lst >>"$log" 2>&1

rm -rf "$W/out" && mkdir -p "$W/out/full" "$W/out/trim"
cp lib/icuuc24.dll "$W/out/full/"
cp lib/libicudt24l.dll "$W/out/full/icudt24l.dll"
cp lib/icuuc24.dll "$W/out/trim/"
cp trim/libicudt24l.dll "$W/out/trim/icudt24l.dll"
i686-w64-mingw32-strip "$W"/out/*/*.dll
touch "$W/out/.done"
step "done"
