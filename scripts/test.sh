#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UBSan
# into build-tests/ and runs every test (unit, GUI under Xvfb, end-to-end).
# The encoder's threaded unit tests also run under ThreadSanitizer, from a
# build of their own in build-tsan/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" apt-build apt-test
cmake -S "$here" -B "$here/build-tests" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DOSTREL_SANITIZE=ON -DOSTREL_BUILD_TESTS=ON
cmake --build "$here/build-tests"

cmake -S "$here" -B "$here/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_BUILD_TESTS=ON \
      -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
cmake --build "$here/build-tsan" --target gif_unit_tests
echo "ThreadSanitizer: the encoder's unit tests"
TSAN_OPTIONS="halt_on_error=1" "$here/build-tsan/gif_unit_tests" --gtest_brief=1

cd "$here/build-tests"
ctest --output-on-failure -j "$(nproc)" "$@"
