#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test. The whole suite runs
# inside a network namespace of its own, so nothing a test sends can reach a
# real network; tests that need devices build their own lab inside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[[ $EUID -eq 0 ]] || { echo "test.sh: run as root (network namespaces)" >&2; exit 2; }

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

ns="sdk-ci-$$-$(head -c3 /dev/urandom | od -An -tx1 | tr -d ' \n')"
ip netns add "$ns"
trap 'ip netns del "$ns" 2>/dev/null; rm -rf "/etc/netns/$ns"' EXIT
mkdir -p "/etc/netns/$ns"
echo "nameserver 127.0.0.1" > "/etc/netns/$ns/resolv.conf"
ip netns exec "$ns" ip link set lo up

ip netns exec "$ns" ctest --test-dir "$root/build" --output-on-failure -j 2 "$@"
