#!/usr/bin/env bash
# A thousand emulated devices in the lab, searched by a real click, in two
# shapes: answers spread over the MX second, and all at once. Five runs each,
# then the same farm searched by gssdp-discover for comparison.
#   bench/scale.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
runs="${2:-5}"
export QT_QPA_PLATFORM=offscreen

for shape in spread burst; do
  for (( i = 1; i <= runs; i++ )); do
    "$root/tests/lab/lab.sh" --adapters 1 --dev1 1000 --dev2 0 -- bash -c \
      '"$0" --devsim "$1" --netns "$LAB_DEV1_NS" --devices 1000 --shape "$2" --ips "$LAB_DEV1_IPS"' \
      "$build/bench/scale_search_bench" "$build/tools/devsim/sondrik2-devsim" "$shape" 2>/dev/null |
      grep '^shape='
  done
done

if command -v gssdp-discover >/dev/null; then
  for shape in spread burst; do
    delay=""; [[ $shape == burst ]] && delay=",delay=0"
    "$root/tests/lab/lab.sh" --adapters 1 --dev1 1000 --dev2 0 -- bash -c '
      conf=$(mktemp); for ip in $LAB_DEV1_IPS; do echo "ip=$ip$1" >> "$conf"; done
      ip netns exec "$LAB_DEV1_NS" "$0" --config "$conf" </dev/null >/dev/null 2>&1 &
      sleep 3
      timeout 6 gssdp-discover -i eth0 -t upnp:rootdevice -n 5 2>/dev/null |
        grep -o "Location: http://[0-9.]*" | sort -u | wc -l |
        sed "s/^/gssdp-discover shape=$2 devices_found=/"' \
      "$build/tools/devsim/sondrik2-devsim" "$delay" "$shape" || true
  done
fi
