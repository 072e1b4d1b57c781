#!/usr/bin/env bash
# How soon a listed foreign device that restarts is shown anew: an emulated
# device restarts RUNS times (10 unless told), each time on another port
# under another name, a second and a half apart; sondrik2-cli watch --json
# follows it. For each restart: the time from the simulator's "restarted"
# line to watch's `changed` line with the new name (median, max, each), and
# how many restarts were told. ADAPTERS (2 unless told): the host's
# adapters in the lab, the device on the last one's network. DEVSIM, when
# set, is the simulator to use (one that knows `restart`), so that an older
# build's command line can be measured too.
#   bench/restart_follow.sh [BUILD_DIR] [RUNS] [ADAPTERS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
runs="${2:-10}"
adapters="${3:-2}"
devsim="${DEVSIM:-$build/tools/devsim/sondrik2-devsim}"
[[ $EUID -eq 0 ]] || { echo "restart_follow.sh: run as root (network namespaces)" >&2; exit 2; }

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat > "$inner" <<'INNER'
set -euo pipefail
cli="$1" devsim="$2" runs="$3" adapters="$4"
if (( adapters == 2 )); then ns=$LAB_DEV2_NS ip=198.18.2.10; else ns=$LAB_DEV1_NS ip=198.18.1.10; fi
stamp() { while IFS= read -r line; do echo "$(date +%s.%N) $line"; done; }
mkfifo "$LAB_TMP/ctl"
ip netns exec "$ns" "$devsim" --device "ip=$ip,friendly=R0,bootid=1,http_port=8200" \
  <"$LAB_TMP/ctl" 2>&1 | stamp >"$LAB_TMP/sim" &
exec 7>"$LAB_TMP/ctl"
sleep 1
"$cli" watch --json --no-legacy --duration $((runs * 2 + 6)) 2>/dev/null | stamp >"$LAB_TMP/watch" &
watch=$!
sleep 4
for ((r = 1; r <= runs; r++)); do
  echo "restart $ip $((8200 + r)) R$r" >&7
  sleep 1.5
done
wait "$watch" || true
/usr/bin/python3 - "$LAB_TMP/sim" "$LAB_TMP/watch" "$runs" <<'PY'
import json, statistics, sys
sim, watch, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
restarted = [float(l.split()[0]) for l in open(sim) if l.split()[1:2] == ["restarted"]]
changed = {}
events = {}
for l in open(watch):
    at, _, text = l.partition(" ")
    event = json.loads(text)
    events[event["event"]] = events.get(event["event"], 0) + 1
    if event["event"] == "changed":
        changed.setdefault(event["device"]["name"], float(at))
lags = [changed[f"R{r}"] - restarted[r - 1] for r in range(1, runs + 1) if f"R{r}" in changed]
print("watch's events: " + ", ".join(f"{k} {v}" for k, v in sorted(events.items())))
print(f"restarts told as changed with the new name: {len(lags)}/{runs}")
if lags:
    print(f"restart to changed: median {statistics.median(lags) * 1000:.0f} ms, max {max(lags) * 1000:.0f} ms"
          f" ({' '.join(f'{x * 1000:.0f}' for x in lags)})")
PY
INNER
"$root/tests/lab/lab.sh" --adapters "$adapters" -- bash "$inner" "$build/src/sondrik2-cli" "$devsim" "$runs" "$adapters"
