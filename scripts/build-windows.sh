#!/usr/bin/env bash
# Installs the mingw-w64 cross compiler when missing and builds the Windows
# program: build-windows/ostrel-gif-maker.exe, one static executable.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" apt-windows
cmake -S "$here" -B "$here/build-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DOSTREL_BUILD_TESTS=OFF "$@"
cmake --build "$here/build-windows" --target ostrel-gif-maker
echo "Built $here/build-windows/ostrel-gif-maker.exe"
