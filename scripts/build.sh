#!/usr/bin/env bash
# Configures and builds Sondrik 2 into build/ (extra arguments go to CMake).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONDRIK_WERROR=ON "$@" >/dev/null
cmake --build "$root/build" -j "$(nproc)"
