#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UBSan
# into build-tests/ and runs every test (unit, GUI under Xvfb, end-to-end).
# The encoder's threaded unit tests also run under ThreadSanitizer, from a
# build of their own in build-tsan/. Then the Windows program and its tests
# are cross-built into build-tests-windows/ and run under Wine. Arguments go
# to both ctest runs (-R, -L, ...). Fails when any part fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" apt-build apt-test apt-windows apt-windows-test
cmake -S "$here" -B "$here/build-tests" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DOSTREL_SANITIZE=ON -DOSTREL_BUILD_TESTS=ON
cmake --build "$here/build-tests"
cmake -S "$here" -B "$here/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_BUILD_TESTS=ON \
      -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
cmake --build "$here/build-tsan" --target gif_unit_tests
# The Windows tests use the Linux build's independent checkers (gifdump,
# patternwindow), built just above.
cmake -S "$here" -B "$here/build-tests-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DOSTREL_BUILD_TESTS=ON \
      -DOSTREL_LINUX_TEST_TOOLS="$here/build-tests/tests"
cmake --build "$here/build-tests-windows"
status=0
echo "ThreadSanitizer: the encoder's unit tests"
TSAN_OPTIONS="halt_on_error=1" "$here/build-tsan/gif_unit_tests" --gtest_brief=1 || status=$?
(cd "$here/build-tests" && ctest --output-on-failure -j "$(nproc)" "$@") || status=$?
# The Wine tests share one screen and run one at a time (see tests/wine).
(cd "$here/build-tests-windows" && ctest --output-on-failure "$@") || status=$?
exit $status
