#!/usr/bin/env bash
# One sender on the LAN announcing made-up units (each its own UUID, its
# LOCATION at a host that does not exist, so nothing can be fetched), while
# sondrik2-cli watch follows the list for 30 s, in the lab. For each build,
# RUNS (3 unless told) rounds: the devices listed, whether it said the list
# is full, and its peak resident memory; then the medians.
#   bench/flood_units.sh [BUILD_DIR[:BUILD_DIR]] [RUNS] [UNITS]   (UNITS: 30000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds="${1:-$root/build}"
runs="${2:-3}"
units="${3:-30000}"
[[ $EUID -eq 0 ]] || { echo "flood_units.sh: run as root (network namespaces)" >&2; exit 2; }

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat > "$inner" <<'INNER'
set -euo pipefail
cli="$1" units="$2"
ip netns exec "$LAB_DEV1_NS" python3 - "$units" <<'PY' &
import socket, sys, time
n = int(sys.argv[1])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 2)
s.bind(("198.18.1.10", 0))
time.sleep(4)  # the search has ended: the list follows
for i in range(n):
    msg = ("NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=1800\r\n"
           "LOCATION: http://198.18.%d.%d:1/d.xml\r\nNT: upnp:rootdevice\r\nNTS: ssdp:alive\r\n"
           "SERVER: Linux UPnP/1.0 XQ7-AX/4.7.9\r\n"
           "USN: uuid:aaaaaaaa-0000-4000-8000-%012d::upnp:rootdevice\r\n\r\n"
           % (100 + i // 250 % 100, 1 + i % 250, i))
    s.sendto(msg.encode(), ("239.255.255.250", 1900))
    if i % 200 == 199:
        time.sleep(0.02)
PY
sender=$!
/usr/bin/time -f "maxrss_kb=%M" "$cli" watch --json --duration 30 >"$LAB_TMP/out" 2>"$LAB_TMP/err" || true
wait "$sender" || true
echo "listed=$(grep -c '"event": *"listed"' "$LAB_TMP/out" || true)" \
     "full=$(grep -c 'list is full' "$LAB_TMP/err" || true)" \
     "$(grep -o 'maxrss_kb=[0-9]*' "$LAB_TMP/err")"
INNER

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
IFS=: read -ra dirs <<<"$builds"
for dir in "${dirs[@]}"; do
  cli="$dir/src/sondrik2-cli"
  listed=() rss=()
  echo "== $cli, $units made-up units, $runs rounds"
  for ((r = 1; r <= runs; r++)); do
    line=$("$root/tests/lab/lab.sh" -- bash "$inner" "$cli" "$units" | tail -n1)
    echo "  $line"
    listed+=("$(sed -n 's/.*listed=\([0-9]*\).*/\1/p' <<<"$line")")
    rss+=("$(sed -n 's/.*maxrss_kb=\([0-9]*\).*/\1/p' <<<"$line")")
  done
  echo "  median: listed $(printf '%s\n' "${listed[@]}" | median)," \
       "peak memory $(( $(printf '%s\n' "${rss[@]}" | median | cut -d. -f1) / 1024 )) MB"
done
