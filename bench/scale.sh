#!/usr/bin/env bash
# Farms of emulated devices in the lab, searched for real.
#   bench/scale.sh [BUILD_DIR] [RUNS] [CASE]
# CASE thousand (the default): a thousand devices searched by a click, in two
# shapes (answers spread over the MX second, and all at once), then the same
# farm searched by gssdp-discover for comparison.
# CASE farm: 3,000 devices answering at once on one segment, searched by a
# click in the window and by sondrik2-cli; CASE farm-cli: by sondrik2-cli
# alone, and BUILD_DIR may then name several builds, colon-separated, each
# run going through them in turn (before and after a change, in one lab and
# under the same table). The neighbour table is not pinned:
# the host's ARP for thousands of devices is part of what is measured, so
# run nothing else heavy in a lab meanwhile. Each line ends with the
# kernel's reachable time on the host's link (drawn at random, 15 to 45 s):
# an entry that answered ARP cannot be reclaimed until that time and 5 s
# more have passed, so with the default table of 1,024 entries the third
# thousand cannot start before about twice (reachable + 5 s), the
# kernel_floor printed. Each command-line line also gives the table's limit
# (gc_thresh3): raise net.ipv4.neigh.default.gc_thresh1/2/3 around a run to
# see a bigger table, and put them back afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
runs="${2:-5}"
case_name="${3:-thousand}"
export QT_QPA_PLATFORM=offscreen

if [[ $case_name == farm || $case_name == farm-cli ]]; then
  # One lab for all runs (building 3,000 addresses takes minutes); the
  # neighbour entries of a run are flushed, and have aged out of the
  # machine's table, before the next.
  "$root/tests/lab/lab.sh" --adapters 1 --dev1 3000 --dev2 0 -- bash -c '
    builds="$0" runs="$1" case_name="$2" devices=3000
    build=${builds%%:*}
    fresh() {
      ip neigh flush all 2>/dev/null || true
      ip -n "$LAB_DEV1_NS" neigh flush all 2>/dev/null || true
      sleep 6
    }
    floor() {
      ip ntable show dev eth0 name arp_cache | sed -n "s/.* reachable \([0-9]*\) .*/\1/p" |
        awk "{ printf \" kernel_reachable=%.1fs kernel_floor=%.1fs\", \$1 / 1000, 2 * (\$1 / 1000 + 5) }"
    }
    limit() {
      ip ntable show name arp_cache | sed -n "s/.* thresh3 \([0-9]*\) .*/ gc_thresh3=\1/p" | head -n1 | tr -d "\n"
    }
    if [[ $case_name == farm ]]; then
      for (( i = 1; i <= runs; i++ )); do
        fresh
        "$build/bench/scale_search_bench" --devsim "$build/tools/devsim/sondrik2-devsim" \
          --netns "$LAB_DEV1_NS" --devices "$devices" --shape burst --ips "$LAB_DEV1_IPS" \
          2>/dev/null | grep "^shape=" | sed "s/^/window /" | tr -d "\n"
        floor; echo
      done
    fi
    work=$(mktemp -d)
    n=0
    for ip in $LAB_DEV1_IPS; do
      model=Farm; (( n % 10 == 0 )) && model=XQ7-AX
      echo "ip=$ip,model=$model,fw=4.7.9,friendly=Farm device $n,delay=0"
      n=$(( n + 1 ))
    done > "$work/farm.conf"
    for (( i = 1; i <= runs; i++ )); do
     IFS=: read -r -a build_list <<< "$builds"
     for build in "${build_list[@]}"; do
      fresh
      ip netns exec "$LAB_DEV1_NS" "$build/tools/devsim/sondrik2-devsim" \
        --config "$work/farm.conf" --http-threads 64 >"$work/sim.log" 2>/dev/null &
      sim=$!
      for (( w = 0; w < 300; w++ )); do
        grep -q "^ready" "$work/sim.log" && break
        sleep 0.1
      done
      start=$(date +%s.%N)
      "$build/src/sondrik2-cli" search --json >"$work/out.json" 2>"$work/err" &
      pid=$!
      peak_threads=0 peak_rss=0
      while kill -0 "$pid" 2>/dev/null; do
        t=$(awk "/^Threads:/ {print \$2}" "/proc/$pid/status" 2>/dev/null || true)
        r=$(awk "/^VmHWM:/ {print \$2}" "/proc/$pid/status" 2>/dev/null || true)
        (( ${t:-0} > peak_threads )) && peak_threads=$t
        (( ${r:-0} > peak_rss )) && peak_rss=$r
        sleep 0.05
      done
      wait "$pid" || true
      end=$(date +%s.%N)
      kill "$sim" 2>/dev/null || true
      wait "$sim" 2>/dev/null || true
      python3 - "$work/out.json" "$start" "$end" "$devices" "$peak_threads" "$peak_rss" \
          "$(tr "\n" " " < "$work/err")" "$(floor)$(limit)" "$build" <<"EOF"
import json, sys
path, start, end, devices, threads, rss, err, floor, build = sys.argv[1:]
try:
    found = [d for d in json.load(open(path))["devices"] if d["section"] == "ssdp"]
except Exception:
    found = []
real = sum(1 for d in found if d["tag"] == "local" and d["name"].startswith("Farm device"))
fallback = sum(1 for d in found if d["tag"] == "not_local")
print(f"cli build={build} listed={len(found)}/{devices} real_name_and_link={real} fallback_rows={fallback} "
      f"search_to_listing={float(end) - float(start):.3f}s peak_threads={threads} "
      f"peak_rss={int(rss) / 1024:.1f}MB stderr=\"{err.strip()}\"{floor}")
EOF
     done
    done
    rm -rf "$work"' "$build" "$runs" "$case_name"
  exit 0
fi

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
