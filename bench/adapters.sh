#!/usr/bin/env bash
# How long a search takes against the number of the host's IPv4 addresses.
#   bench/adapters.sh [BUILD_DIR[:BUILD_DIR...]] [RUNS] [COUNTS] [SHAPES]
# One lab; its host namespace gets 1, 2, 4 and 8 addresses (COUNTS, "1 2 4 8"
# unless told), each on an interface of its own: eth0 198.18.1.1/24 on the
# link of 50 emulated devices, and ethN 198.18.(100+N).1/24 (N = 1 to 7),
# each a veth into an empty bridge. SHAPES ("first last" unless told):
# first, eth0 comes first in the adapters' order (getifaddrs, by interface
# index) and the others after it; last, eth0 is plugged in again after the
# others, so that the devices are behind the last address.
# For each count and shape, RUNS (5 unless told) of each:
#   cli     the time until `sondrik2-cli search --json` exits;
#   window  scale_search_bench: the window driven in-process (offscreen), a
#           click on Search, the time until Search is pressable again
#           (button_back) and until the last row came (last_row).
# Every run goes through the builds in turn, so that several builds are
# compared in one lab and under the same load. Then the medians, and per
# build and shape the ratio of the median with the most addresses to the
# one with a single address. When gssdp-discover is installed (gupnp-tools),
# one gssdp-discover -n 3 per interface, all at once, in the same lab: the
# time until the last one ends and until the last device was printed.
# The host's neighbour entries for the devices (and theirs for the host) are
# pinned: ARP is not what is measured. The window's settings go to a
# folder of the lab, so that nothing remembered (adapters left out, say)
# changes what it searches.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds="${1:-$root/build}"
runs="${2:-5}"
counts="${3:-1 2 4 8}"
shapes="${4:-first last}"
[[ $EUID -eq 0 ]] || { echo "adapters.sh: run as root (network namespaces)" >&2; exit 2; }
for count in $counts; do
  [[ $count =~ ^[1-8]$ ]] || { echo "adapters.sh: counts are 1 to 8" >&2; exit 2; }
done
IFS=: read -r -a build_list <<< "$builds"
for build in "${build_list[@]}"; do
  for tool in src/sondrik2-cli bench/scale_search_bench tools/devsim/sondrik2-devsim; do
    [[ -x "$build/$tool" ]] || { echo "adapters.sh: $build/$tool not built" >&2; exit 2; }
  done
done

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat > "$inner" <<'INNER'
set -euo pipefail
builds="$1" runs="$2" counts="$3" shapes="$4"
IFS=: read -r -a build_list <<< "$builds"
devices=50
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$LAB_TMP/config" XDG_RUNTIME_DIR="$LAB_TMP/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
results="$LAB_TMP/results"
: > "$results"

# The farm scale_search_bench makes: one of the maker's models in ten.
conf="$LAB_TMP/farm.conf"
n=0
for ip in $LAB_DEV1_IPS; do
  model=Farm; (( n % 10 == 0 )) && model=XQ7-AX
  echo "ip=$ip,model=$model,fw=4.7.9,friendly=Farm device $n"
  n=$(( n + 1 ))
done > "$conf"

for k in 1 2 3 4 5 6 7; do
  ip netns exec "$LAB_LAN_NS" ip link add "bx$k" type bridge mcast_snooping 0
  ip netns exec "$LAB_LAN_NS" ip link set "bx$k" up
done

plug_eth0() {
  ip link add eth0 type veth peer name h0 netns "$LAB_LAN_NS"
  ip netns exec "$LAB_LAN_NS" ip link set h0 master br1 up
  sysctl -qw net.ipv4.conf.eth0.rp_filter=0
  ip link set eth0 up
  ip addr add 198.18.1.1/24 dev eth0
  ip route replace default via 198.18.1.254 dev eth0
}
plug_extra() { # N
  ip link add "eth$1" type veth peer name "hx$1" netns "$LAB_LAN_NS"
  ip netns exec "$LAB_LAN_NS" ip link set "hx$1" master "bx$1" up
  sysctl -qw "net.ipv4.conf.eth$1.rp_filter=0"
  ip link set "eth$1" up
  ip addr add "198.18.$((100 + $1)).1/24" dev "eth$1"
}
# The host with COUNT addresses in the order SHAPE asks for.
shape_host() { # COUNT SHAPE
  local k
  for k in 0 1 2 3 4 5 6 7; do ip link del "eth$k" 2>/dev/null || true; done
  [[ $2 == first ]] && plug_eth0
  for (( k = 1; k < $1; k++ )); do plug_extra "$k"; done
  [[ $2 == last ]] && plug_eth0
  local host_mac dev_mac ip
  host_mac=$(cat /sys/class/net/eth0/address)
  dev_mac=$(ip netns exec "$LAB_DEV1_NS" cat /sys/class/net/eth0/address)
  for ip in $LAB_DEV1_IPS; do ip neigh replace "$ip" lladdr "$dev_mac" dev eth0 nud permanent; done
  ip netns exec "$LAB_DEV1_NS" ip neigh replace 198.18.1.1 lladdr "$host_mac" dev eth0 nud permanent
  sleep 0.5
}

start_sim() {
  ip netns exec "$LAB_DEV1_NS" "${build_list[0]}/tools/devsim/sondrik2-devsim" --config "$conf" \
    </dev/null >"$LAB_TMP/sim.log" 2>/dev/null &
  sim=$!
  for _ in $(seq 100); do grep -q '^ready' "$LAB_TMP/sim.log" && break; sleep 0.1; done
}
stop_sim() { kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; }

for shape in $shapes; do
  for count in $counts; do
    shape_host "$count" "$shape"
    order=$(ip -4 -o addr show | awk '$2 != "lo" { printf "%s%s", sep, $2; sep = "," }')
    start_sim
    for (( r = 1; r <= runs; r++ )); do
      for b in "${!build_list[@]}"; do
        build=${build_list[b]}
        start=$(date +%s.%N)
        "$build/src/sondrik2-cli" search --json >"$LAB_TMP/out.json" 2>/dev/null || true
        end=$(date +%s.%N)
        python3 - "$LAB_TMP/out.json" "$start" "$end" "$b" "$shape" "$count" "$order" >>"$results" <<'EOF'
import json, sys
path, start, end, b, shape, count, order = sys.argv[1:]
try:
    out = json.load(open(path))
except Exception:
    out = {"devices": [], "adapters": []}
listed = sum(1 for d in out["devices"] if d["section"] == "ssdp")
# The program's own order of addresses, each with the answers it had.
searched = ",".join(f"{adapter.get('name')}/{a['address']}:{a.get('answers', 'skipped')}"
                    for adapter in out["adapters"] for a in adapter.get("addresses", []))
print(f"cli build={b} shape={shape} addresses={count} seconds={float(end) - float(start):.3f} "
      f"listed={listed} interfaces={order} searched={searched}")
EOF
        tail -n1 "$results"
      done
    done
    stop_sim
    for (( r = 1; r <= runs; r++ )); do
      for b in "${!build_list[@]}"; do
        build=${build_list[b]}
        line=$("$build/bench/scale_search_bench" --devsim "$build/tools/devsim/sondrik2-devsim" \
          --netns "$LAB_DEV1_NS" --devices "$devices" --ips "$LAB_DEV1_IPS" 2>/dev/null |
          grep '^shape=' || true)
        back=$(sed -n 's/.* button_back=\([0-9.]*\)s.*/\1/p' <<<"$line")
        last_row=$(sed -n 's/.* click_to_last_row=\([0-9.-]*\)s.*/\1/p' <<<"$line")
        listed=$(sed -n 's/.* listed=\([0-9]*\)\/.*/\1/p' <<<"$line")
        echo "window build=$b shape=$shape addresses=$count seconds=${back:--} last_row=${last_row:--} listed=${listed:--}" |
          tee -a "$results"
      done
    done
  done
done

if command -v gssdp-discover >/dev/null; then
  for shape in $shapes; do
    for count in $counts; do
      shape_host "$count" "$shape"
      start_sim
      for (( r = 1; r <= runs; r++ )); do
        # One per interface, all started at once; each output line is stamped
        # with the seconds since the start.
        start=$(date +%s.%N)
        pids=()
        for iface in $(ip -4 -o addr show | awk '$2 != "lo" { print $2 }'); do
          timeout 10 stdbuf -oL gssdp-discover -i "$iface" -t upnp:rootdevice -n 3 2>/dev/null |
            while IFS= read -r l; do echo "$(date +%s.%N) $l"; done >"$LAB_TMP/gssdp.$iface" &
          pids+=($!)
        done
        wait "${pids[@]}" || true
        end=$(date +%s.%N)
        cat "$LAB_TMP"/gssdp.* | python3 -c '
import sys
start, end, shape, count = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3], sys.argv[4]
first = {}
for line in sys.stdin:
    stamp, _, text = line.partition(" ")
    text = text.strip()
    if text.startswith("Location: http://"):
        host = text[len("Location: http://"):].split("/")[0].split(":")[0]
        first.setdefault(host, float(stamp))
last = max(first.values()) - start if first else float("nan")
print(f"gssdp build=- shape={shape} addresses={count} seconds={end - start:.3f} "
      f"last_row={last:.3f} listed={len(first)}")' "$start" "$end" "$shape" "$count" | tee -a "$results"
        rm -f "$LAB_TMP"/gssdp.*
      done
      stop_sim
    done
  done
fi

echo
echo "medians over $runs runs (seconds; cli: until the command exits; window: until Search is"
echo "pressable again, last_row: until the last row came; gssdp: until the last gssdp-discover"
echo "ended, last_row: until the last device was printed)"
for b in "${!build_list[@]}"; do echo "build=$b ${build_list[b]}"; done
python3 - "$results" "$counts" <<'EOF'
import statistics, sys
path, counts = sys.argv[1], [int(c) for c in sys.argv[2].split()]
rows = {}
for line in open(path):
    fields = line.split()
    what, values = fields[0], dict(f.split("=", 1) for f in fields[1:])
    key = (what, values["build"], values["shape"], int(values["addresses"]))
    rows.setdefault(key, []).append(values)
def med(values, name):
    numbers = [float(v[name]) for v in values if v.get(name, "-") not in ("-", "nan")]
    return statistics.median(numbers) if numbers else float("nan")
for key in sorted(rows):
    what, b, shape, count = key
    values = rows[key]
    listed = sorted(int(v["listed"]) for v in values if v.get("listed", "-") != "-")
    extra = f" last_row={med(values, 'last_row'):.3f}" if "last_row" in values[0] else ""
    print(f"{what:6} build={b} shape={shape:5} addresses={count} median={med(values, 'seconds'):.3f}"
          f"{extra} listed_min={listed[0] if listed else '-'} runs={len(values)}")
low, high = min(counts), max(counts)
if low != high:
    print(f"ratio: median with {high} addresses / median with {low}")
    for key in sorted(k for k in rows if k[3] == high):
        what, b, shape, _ = key
        base = rows.get((what, b, shape, low))
        if not base:
            continue
        print(f"{what:6} build={b} shape={shape:5} ratio={med(rows[key], 'seconds') / med(base, 'seconds'):.2f}")
EOF
INNER

"$root/tests/lab/lab.sh" --adapters 1 --dev1 50 --dev2 0 -- bash "$inner" "$builds" "$runs" "$counts" "$shapes"
