#!/usr/bin/env bash
# The search by address beyond a router (lab.sh --routed: the far network
# 198.18.9.0/24 with one device at 198.18.9.10, multicast not forwarded):
# RUNS (5 unless told) searches by sondrik2-cli for each of a plain search,
# the device's address, 198.18.9.0/24 and 198.18.8.0/22. For each: how many
# runs listed the far device, the time the command took (median and each
# run's), the datagrams the router counted to port 1900 for the /22 (each
# run's), the most of them in any one second (counter read every 100 ms),
# and those beyond 200 a second by the router's own rate meter.
#   bench/unicast_sweep.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
runs="${2:-5}"
[[ $EUID -eq 0 ]] || { echo "unicast_sweep.sh: run as root (network namespaces)" >&2; exit 2; }

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat > "$inner" <<'INNER'
set -euo pipefail
cli="$1" devsim="$2" runs="$3"
ip netns exec "$LAB_FAR_NS" "$devsim" --device "ip=$LAB_FAR_IP,friendly=Far" </dev/null >/dev/null 2>&1 &
sleep 1
counter() {
  ip netns exec "$LAB_ROUTER_NS" nft -j list counter ip lab "$1" |
    /usr/bin/python3 -c 'import json,sys; print(next(i["counter"]["packets"] for i in json.load(sys.stdin)["nftables"] if "counter" in i))'
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for label in plain address /24 /22; do
  case "$label" in
    plain) args=() ;;
    address) args=(--unicast "$LAB_FAR_IP") ;;
    /24) args=(--unicast 198.18.9.0/24) ;;
    /22) args=(--unicast 198.18.8.0/22) ;;
  esac
  found=0 times=() sent=() peaks=() over=()
  for ((r = 0; r < runs; r++)); do
    before=$(counter ssdp_unicast) over_before=$(counter ssdp_over_rate)
    samples=$(mktemp)
    ( while :; do echo "$(date +%s.%N) $(counter ssdp_unicast)"; sleep 0.1; done ) >"$samples" 2>/dev/null &
    sampler=$!
    start=$(date +%s.%N)
    out=$("$cli" search --no-legacy "${args[@]}" 2>/dev/null)
    end=$(date +%s.%N)
    kill "$sampler"; wait "$sampler" 2>/dev/null || true
    grep -q "$LAB_FAR_IP" <<<"$out" && found=$((found + 1))
    times+=("$(echo "$end - $start" | bc)")
    sent+=($(( $(counter ssdp_unicast) - before )))
    over+=($(( $(counter ssdp_over_rate) - over_before )))
    # The most in any window of one second, from the samples.
    peaks+=("$(awk '{t[NR]=$1; c[NR]=$2} END {m=0; j=1; for (i=1;i<=NR;i++) {while (t[i]-t[j] > 1.0) j++; if (c[i]-c[j] > m) m=c[i]-c[j]} print m}' "$samples")")
    rm -f "$samples"
  done
  printf '%-8s found %d/%d  time median %.2f s (%s)  datagrams to the /22: %s  most in 1 s: %s  over 200/s: %s\n' \
    "$label" "$found" "$runs" "$(printf '%s\n' "${times[@]}" | median)" "$(printf '%.2f ' "${times[@]}" | sed 's/ $//')" \
    "${sent[*]}" "${peaks[*]}" "${over[*]}"
done
INNER
"$root/tests/lab/lab.sh" --routed -- bash "$inner" "$build/src/sondrik2-cli" "$build/tools/devsim/sondrik2-devsim" "$runs"
