#!/bin/bash
# ./build.sh        install what is missing, build every deliverable into dist/
# ./build.sh test   the same, then build and run all tests under Wine
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"
mode=${1:-dist}
jobs=$(nproc)

tools/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target deliverables -j "$jobs"
rm -rf dist
mkdir -p dist
cmake --install build --component deliverables --prefix dist >/dev/null
echo "deliverables in $root/dist:"
ls dist 2>/dev/null || true

case "$mode" in
  dist) ;;
  test)
    cmake --build build -j "$jobs"
    tools/wine-session build ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600
    ;;
  *) echo "usage: $0 [dist|test]" >&2; exit 2 ;;
esac
