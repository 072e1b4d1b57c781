#!/usr/bin/env bash
# Installs what is needed, builds, and starts Sondrik 2.
#   run.sh          search the networks of this host
#   run.sh --demo   search a lab of emulated devices in network namespaces
#                   (root; nothing reaches a real network). Without a display
#                   the demo runs under Xvfb, clicks Search itself and saves a
#                   screenshot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

if [[ "${1:-}" == "--demo" ]]; then
  exec "$root/tests/lab/lab.sh" --dev1 8 --dev2 5 --twins 4 -- "$root/scripts/demo.sh" "$root/build"
fi
exec "$root/build/src/sondrik2"
