#!/usr/bin/env bash
# A window left open in the lab beside 200 devices, in one of two modes:
#   bench/window_memory.sh [BUILD_DIR] [SEARCHES]             (default 200)
# searches again and again (20 of the devices the maker's model, announcing
# themselves every few seconds) and prints resident memory, anonymous
# memory, threads and descriptors after each search, then the growth over
# the searches after the first 10;
#   bench/window_memory.sh --follow [SECONDS] [BUILD_DIR] [OPTIONS...]
# searches once (180 of the devices the maker's model, 20 foreign), then
# leaves the list following the announcements for SECONDS: every device
# announces once a second, 30 times the every 30 s of a real one, so 2
# minutes carry an hour's NOTIFYs; every 3 s one device leaves with a byebye
# and comes back. Prints the same figures every 10 s, then the growth from
# the end of the first quarter to the end. SECONDS: default 300 (2.5 hours
# of announcements), at most 600. OPTIONS go to window_memory_bench
# (--interval S, --churn-ms N, --foreign N).
# A search takes about two seconds per address; the next starts as soon as
# the button is back. The 200 neighbour entries are pinned both ways, so
# ARP of other labs on the machine does not disturb the figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ "${1:-}" == --follow ]]; then
  mode=(--follow "${2:-300}" "${@:4}")
  build="${3:-$root/build}"
else
  build="${1:-$root/build}"
  mode=(--searches "${2:-200}")
fi
export QT_QPA_PLATFORM=offscreen

"$root/tests/lab/lab.sh" --adapters 1 --dev1 200 --dev2 0 -- bash -c '
  build="$0"
  # The window keeps its settings in the lab, not in the user'"'"'s.
  export XDG_CONFIG_HOME="$LAB_TMP/config"
  dev_mac=$(ip -n "$LAB_DEV1_NS" -br link show eth0 | awk "{print \$3}")
  host_mac=$(ip -br link show eth0 | awk "{print \$3}")
  for ip in $LAB_DEV1_IPS; do
    ip neigh replace "$ip" lladdr "$dev_mac" dev eth0 nud permanent
  done
  ip -n "$LAB_DEV1_NS" neigh replace "$LAB_HOST_IP1" lladdr "$host_mac" dev eth0 nud permanent
  # Only the simulator'"'"'s complaints (a flood that could not keep up) pass.
  "$build/bench/window_memory_bench" --devsim "$build/tools/devsim/sondrik2-devsim" \
    --netns "$LAB_DEV1_NS" --ips "$LAB_DEV1_IPS" --devices 200 --announcers 20 "$@" \
    2> >(grep --line-buffered "^sondrik2-devsim" >&2)' "$build" "${mode[@]}"
