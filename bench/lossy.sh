#!/usr/bin/env bash
# 100 emulated devices behind a lossy link: random loss of 0, 5, 10 and 20 %
# on the devices' bridge port, in each direction (nftables numgen random; the
# neighbour entries are pinned so that ARP is not what fails). For each loss
# level, RUNS (10 unless told) searches by sondrik2-cli: devices listed,
# devices listed with their real name and link (min / median, and each
# search's figure in order) and the time the command took (median). Then 20
# settings changes at 10 % loss: how many ended in the truth ("Success."
# exactly when the device took the settings).
# gssdp-discover -n 3, when installed, searches the same farm in the same
# rounds (one after each search by sondrik2-cli, under the same loss):
# devices listed min / median and the time it took (median); upnpc, when
# installed, after the rounds of each level.
#   bench/lossy.sh [BUILD_DIR] [RUNS] [LOSSES]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
runs="${2:-10}"
losses="${3:-0 5 10 20}"
[[ $EUID -eq 0 ]] || { echo "lossy.sh: run as root (network namespaces)" >&2; exit 2; }

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat > "$inner" <<'INNER'
set -euo pipefail
cli="$1" devsim="$2" runs="$3" losses="$4"
n=100
conf=$(mktemp); log=$(mktemp)
i=0
for ip in $LAB_DEV1_IPS; do
  # Every fifth device is one of the maker's, with a password and a UUID.
  if (( i % 5 == 0 )); then
    printf 'ip=%s,model=XQ7-AX,fw=4.7.9,password=pw,uuid=0a1b2c3d-0000-4000-8000-%012d\n' "$ip" "$i" >> "$conf"
  else
    echo "ip=$ip" >> "$conf"
  fi
  i=$((i + 1))
done
ip netns exec "$LAB_DEV1_NS" "$devsim" --config "$conf" </dev/null >"$log" 2>/dev/null &
sim=$!
for _ in $(seq 100); do grep -q '^ready' "$log" && break; sleep 0.1; done

# Pin the neighbours both ways: loss, not ARP, is what is measured.
host_mac=$(cat /sys/class/net/eth0/address)
dev_mac=$(ip netns exec "$LAB_DEV1_NS" cat /sys/class/net/eth0/address)
for ip in $LAB_DEV1_IPS; do ip neigh replace "$ip" lladdr "$dev_mac" dev eth0 nud permanent; done
ip netns exec "$LAB_DEV1_NS" ip neigh replace 198.18.1.1 lladdr "$host_mac" dev eth0 nud permanent

set_loss() {
  ip netns exec "$LAB_LAN_NS" nft delete table bridge loss 2>/dev/null || true
  (( $1 == 0 )) && return 0
  ip netns exec "$LAB_LAN_NS" nft "add table bridge loss; add chain bridge loss f { type filter hook forward priority 0; policy accept; }; add rule bridge loss f iifname d1 numgen random mod 100 < $1 drop; add rule bridge loss f oifname d1 numgen random mod 100 < $1 drop"
}

median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "-"; else if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
minimum() { sort -n | head -n1; }

count_json() { # devices listed, and listed with the real name and link
  python3 -c '
import json, sys
devices = [d for d in json.load(sys.stdin)["devices"] if d["section"] == "ssdp"]
real = 0
for d in devices:
    last = d["address"].rsplit(".", 1)[-1]
    model = d.get("model") or ""
    if d["tag"] == "local" and d["name"] == f"{model} {last}" and d["link"] == "http://" + d["address"] + "/index.html":
        real += 1
print(len(devices), real)'
}

for loss in $losses; do
  set_loss "$loss"
  listed=() real=() secs=() found=() gsecs=()
  for (( r = 1; r <= runs; r++ )); do
    start=$(date +%s.%N)
    out=$("$cli" search --json --no-legacy 2>/dev/null || true)
    end=$(date +%s.%N)
    read -r l rl < <(count_json <<<"$out")
    listed+=("$l"); real+=("$rl"); secs+=("$(echo "$end - $start" | bc)")
    if command -v gssdp-discover >/dev/null; then
      start=$(date +%s.%N)
      # (A gssdp-discover cut short by the time-out still counts what it printed.)
      found+=("$( (timeout 6 gssdp-discover -i eth0 -t upnp:rootdevice -n 3 2>/dev/null || true) |
        grep -o 'Location: http://[0-9.]*' | sort -u | wc -l)")
      end=$(date +%s.%N)
      gsecs+=("$(echo "$end - $start" | bc)")
    fi
  done
  printf 'loss=%s%% runs=%s listed min=%s median=%s | real name+link min=%s median=%s | time median=%ss\n' \
    "$loss" "$runs" \
    "$(printf '%s\n' "${listed[@]}" | minimum)" "$(printf '%s\n' "${listed[@]}" | median)" \
    "$(printf '%s\n' "${real[@]}" | minimum)" "$(printf '%s\n' "${real[@]}" | median)" \
    "$(printf '%s\n' "${secs[@]}" | median)"
  printf '  listed per search: %s | real name+link per search: %s\n' "${listed[*]}" "${real[*]}"
  if (( ${#found[@]} > 0 )); then
    printf '  gssdp-discover -n 3 (same rounds) listed min=%s median=%s | time median=%ss | per search: %s\n' \
      "$(printf '%s\n' "${found[@]}" | minimum)" "$(printf '%s\n' "${found[@]}" | median)" \
      "$(printf '%s\n' "${gsecs[@]}" | median)" "${found[*]}"
  fi
  if command -v upnpc >/dev/null; then
    found=()
    for (( r = 1; r <= runs; r++ )); do
      found+=("$(timeout 20 upnpc -m eth0 -L 2>/dev/null | grep -c 'desc:' || true)")
    done
    printf '  upnpc descriptions median=%s\n' "$(printf '%s\n' "${found[@]}" | median)"
  fi
done

# Settings under 10 % loss: one change for each of 20 maker devices.
set_loss 10
truth=0 wrong_failure=0 wrong_success=0 i=0
for ip in $LAB_DEV1_IPS; do
  (( i % 5 == 0 )) || { i=$((i + 1)); continue; }
  i=$((i + 1))
  uuid=$(printf '0a1b2c3d-0000-4000-8000-%012d' "$((i - 1))")
  before=$(grep -c "^mipas $ip accepted" "$log" || true)
  status=0
  echo pw | "$cli" set "$uuid" --password-stdin --ip 198.18.1.200 --mask 255.255.255.0 >/dev/null 2>&1 || status=$?
  sleep 0.3
  after=$(grep -c "^mipas $ip accepted" "$log" || true)
  applied=0; (( after > before )) && applied=1
  if (( (status == 0) == (applied == 1) )); then truth=$((truth + 1));
  elif (( applied == 1 )); then wrong_failure=$((wrong_failure + 1));
  else wrong_success=$((wrong_success + 1)); fi
done
printf 'settings at 10%% loss: %s/20 ended in the truth; applied but reported failed: %s; reported success but not applied: %s\n' \
  "$truth" "$wrong_failure" "$wrong_success"
set_loss 0
kill "$sim" 2>/dev/null || true
wait "$sim" 2>/dev/null || true
INNER

"$root/tests/lab/lab.sh" --adapters 1 --dev1 100 --dev2 0 -- \
  bash "$inner" "$build/src/sondrik2-cli" "$build/tools/devsim/sondrik2-devsim" "$runs" "$losses"
