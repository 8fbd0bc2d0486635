#!/usr/bin/env bash
# Installs what is missing, builds the Release program into build/ and starts it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" apt-build
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_BUILD_TESTS=OFF
cmake --build "$here/build" --target ostrel-gif-maker
exec "$here/build/ostrel-gif-maker"
