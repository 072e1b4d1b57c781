#!/usr/bin/env bash
# A window left open in the lab, searching again and again over 200 devices
# (20 of them the maker's model, announcing themselves every few seconds):
# prints resident memory, anonymous memory, threads and descriptors after
# each search, then the growth over the searches after the first 10.
#   bench/window_memory.sh [BUILD_DIR] [SEARCHES]   (default 200 searches)
# A search takes about two seconds per address; the next starts as soon as
# the button is back. The 200 neighbour entries are pinned both ways, so
# ARP of other labs on the machine does not disturb the figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
searches="${2:-200}"
export QT_QPA_PLATFORM=offscreen

"$root/tests/lab/lab.sh" --adapters 1 --dev1 200 --dev2 0 -- bash -c '
  build="$0" searches="$1"
  dev_mac=$(ip -n "$LAB_DEV1_NS" -br link show eth0 | awk "{print \$3}")
  host_mac=$(ip -br link show eth0 | awk "{print \$3}")
  for ip in $LAB_DEV1_IPS; do
    ip neigh replace "$ip" lladdr "$dev_mac" dev eth0 nud permanent
  done
  ip -n "$LAB_DEV1_NS" neigh replace "$LAB_HOST_IP1" lladdr "$host_mac" dev eth0 nud permanent
  "$build/bench/window_memory_bench" --devsim "$build/tools/devsim/sondrik2-devsim" \
    --netns "$LAB_DEV1_NS" --ips "$LAB_DEV1_IPS" --devices 200 --announcers 20 \
    --searches "$searches" 2>/dev/null' "$build" "$searches"
