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
# CASE cpu: the CPU one search of a thousand devices costs, RUNS times in one
# lab: the window (scale_search_bench, its probe slowed to 50 ms; its own
# user + system time from getrusage, in all and from the click, and its peak
# resident memory) and sondrik2-cli search --json (/usr/bin/time), then
# gssdp-discover -n 3 when installed; medians, and the ratio of the
# window's to the command line's. The neighbour entries are pinned: ARP is
# not what is measured here. BUILD_DIR may name several builds,
# colon-separated, as for farm-cli.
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

if [[ $case_name == cpu ]]; then
  inner=$(mktemp)
  trap 'rm -f "$inner"' EXIT
  cat > "$inner" <<'INNER'
set -euo pipefail
builds="$1" runs="$2" devices=1000
IFS=: read -r -a build_list <<< "$builds"
export XDG_CONFIG_HOME="$LAB_TMP/config" XDG_RUNTIME_DIR="$LAB_TMP/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
host_mac=$(cat /sys/class/net/eth0/address)
dev_mac=$(ip netns exec "$LAB_DEV1_NS" cat /sys/class/net/eth0/address)
for ip in $LAB_DEV1_IPS; do ip neigh replace "$ip" lladdr "$dev_mac" dev eth0 nud permanent; done
ip netns exec "$LAB_DEV1_NS" ip neigh replace 198.18.1.1 lladdr "$host_mac" dev eth0 nud permanent
# The farm scale_search_bench makes (answers spread over the MX second),
# for the command line.
n=0
for ip in $LAB_DEV1_IPS; do
  model=Farm; (( n % 10 == 0 )) && model=XQ7-AX
  echo "ip=$ip,model=$model,fw=4.7.9,friendly=Farm device $n"
  n=$(( n + 1 ))
done > "$LAB_TMP/farm.conf"
start_sim() {
  ip netns exec "$LAB_DEV1_NS" "$1/tools/devsim/sondrik2-devsim" --config "$LAB_TMP/farm.conf" \
    --http-threads 64 </dev/null >"$LAB_TMP/sim.log" 2>/dev/null &
  sim=$!
  for (( w = 0; w < 300; w++ )); do grep -q '^ready' "$LAB_TMP/sim.log" && break; sleep 0.1; done
}
stop_sim() { kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; }
timed() { # OUTPUT COMMAND...: prints "cpu_seconds peak_rss_mb" of COMMAND
  local out="$1"; shift
  /usr/bin/time -f "%U %S %M" -o "$LAB_TMP/time" "$@" >"$out" 2>/dev/null || true
  awk '{ printf "%.3f %.1f\n", $1 + $2, $3 / 1024 }' "$LAB_TMP/time" | tail -n1
}
ssdp_listed() {
  python3 -c 'import json, sys; print(sum(1 for d in json.load(open(sys.argv[1]))["devices"] if d["section"] == "ssdp"))' \
    "$1" 2>/dev/null || echo -
}
results="$LAB_TMP/results"
: > "$results"
for (( r = 1; r <= runs; r++ )); do
  for b in "${!build_list[@]}"; do
    build=${build_list[b]}
    line=$("$build/bench/scale_search_bench" --devsim "$build/tools/devsim/sondrik2-devsim" \
      --netns "$LAB_DEV1_NS" --devices "$devices" --ips "$LAB_DEV1_IPS" --probe-ms 50 \
      2>/dev/null | grep '^shape=' || true)
    field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" <<<"$line"; }
    # The window's own CPU: the whole process but the bench's thread that
    # reads the simulator's output (a bench without that figure gives all).
    own=$(field cpu_window); [[ -n $own ]] || own=$(field cpu_total)
    echo "window build=$b cpu=$own cpu_with_harness=$(field cpu_total) cpu_after_click=$(field cpu_after_click)" \
      "peak_rss_mb=$(field peak_rss) listed=$(sed -n 's/.* listed=\([0-9]*\)\/.*/\1/p' <<<"$line")" |
      tee -a "$results"
    start_sim "$build"
    read -r cpu rss < <(timed "$LAB_TMP/out.json" "$build/src/sondrik2-cli" search --json)
    stop_sim
    echo "cli build=$b cpu=$cpu peak_rss_mb=$rss listed=$(ssdp_listed "$LAB_TMP/out.json")" | tee -a "$results"
  done
  if command -v gssdp-discover >/dev/null; then
    start_sim "${build_list[0]}"
    read -r cpu rss < <(timed "$LAB_TMP/gssdp.out" gssdp-discover -i eth0 -t upnp:rootdevice -n 3)
    stop_sim
    echo "gssdp build=- cpu=$cpu peak_rss_mb=$rss" \
      "listed=$(grep -o 'Location: http://[0-9.]*' "$LAB_TMP/gssdp.out" | sort -u | wc -l)" | tee -a "$results"
  fi
done
echo
echo "medians over $runs runs (cpu: user + system seconds of the whole process)"
for b in "${!build_list[@]}"; do echo "build=$b ${build_list[b]}"; done
python3 - "$results" <<'EOF'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    fields = line.split()
    values = dict(f.split("=", 1) for f in fields[1:])
    rows.setdefault((fields[0], values["build"]), []).append(values)
def numbers(values, name):
    return [float(v[name]) for v in values if v.get(name, "") not in ("", "-")]
def med(values, name):
    found = numbers(values, name)
    return statistics.median(found) if found else float("nan")
for (what, b), values in sorted(rows.items()):
    extra = f" cpu_after_click={med(values, 'cpu_after_click'):.3f}s" if what == "window" else ""
    listed = sorted(int(v["listed"]) for v in values if v.get("listed", "").isdigit())
    print(f"{what:6} build={b} cpu={med(values, 'cpu'):.3f}s{extra} "
          f"peak_rss={med(values, 'peak_rss_mb'):.1f}MB max={max(numbers(values, 'peak_rss_mb') or [0]):.1f}MB "
          f"listed_min={listed[0] if listed else '-'} runs={len(values)}")
for (what, b), values in sorted(rows.items()):
    if what == "window" and ("cli", b) in rows:
        print(f"ratio window/cli build={b} cpu={med(values, 'cpu') / med(rows[('cli', b)], 'cpu'):.2f}")
EOF
INNER
  "$root/tests/lab/lab.sh" --adapters 1 --dev1 1000 --dev2 0 -- bash "$inner" "$build" "$runs"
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
