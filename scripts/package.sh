#!/usr/bin/env bash
# Installs what is needed, builds a Release of Sondrik 2 into build-release/
# and makes the Debian package from it. The last line printed is the path of
# the .deb (extra arguments go to CMake).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-release"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSONDRIK_WERROR=ON \
  -DBUILD_TESTING=OFF "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB) >"$dir/cpack.log" 2>&1 || { cat "$dir/cpack.log" >&2; exit 1; }
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' "$dir/cpack.log")
[[ -f "$deb" ]] || { cat "$dir/cpack.log" >&2; echo "package.sh: no package made" >&2; exit 1; }
echo "$deb"
