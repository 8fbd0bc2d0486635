#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UBSan
# into build-tests/ and runs every test (unit, GUI under Xvfb, end-to-end).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" apt-build apt-test
cmake -S "$here" -B "$here/build-tests" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DOSTREL_SANITIZE=ON -DOSTREL_BUILD_TESTS=ON
cmake --build "$here/build-tests"
cd "$here/build-tests"
ctest --output-on-failure -j "$(nproc)" "$@"
