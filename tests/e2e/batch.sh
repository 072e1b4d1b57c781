#!/usr/bin/env bash
# The real program under Xvfb, a box of the maker's units at their factory
# address given new addresses in one batch from the keyboard alone
# (tests/e2e/batch_walk.py): once in English and once in German, each in a
# fresh start of the program, the units back at the factory address in
# between. The units take the settings as real ones do (devsim apply=1).
# Beside them another unit of their model and a foreign device. Run inside
# the lab's host namespace (lab.sh --twins 6 --dev1 2, or fewer twins):
#   batch.sh SONDRIK2 DEVSIM
# BATCH_LANGUAGES (space-separated, "en de" unless set) picks the walks and
# BATCH_WALK the script that walks (batch_walk.py unless set): bench/batch_job.sh
# times the English one alone, and the same job done unit by unit.
set -uo pipefail
program="$1"
devsim="$2"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

read -ra twin_nses <<<"${LAB_TWIN_NSES:-}"
(( ${#twin_nses[@]} >= 2 )) || { echo "FAIL: needs lab.sh --twins 2 or more"; exit 1; }
read -ra dev1_ips <<<"$LAB_DEV1_IPS"
export BATCH_FACTORY_IP="$LAB_TWIN_IP" BATCH_PASSWORD=secret BATCH_OTHER="Door Camera"
uuids=()
for (( n = 1; n <= ${#twin_nses[@]}; n++ )); do
  uuids+=("$(printf '5d3f0000-0000-4000-8000-0000000034%02x' "$n")")
done
export BATCH_UUIDS="${uuids[*]}"

ip netns exec "$LAB_DEV1_NS" "$devsim" \
  --device "ip=${dev1_ips[0]},model=XQ7-AX,fw=4.7.9,friendly=$BATCH_OTHER,uuid=5d3f0000-0000-4000-8000-0000000034d1" \
  --device "ip=${dev1_ips[1]},server=Linux/6.1 UPnP/1.0 PrintStation/3.4,friendly=Print Station" \
  </dev/null >"$work/devsim.log" 2>&1 &
pids+=($!)
wait_until 10 grep -q '^ready' "$work/devsim.log" ||
  { echo "FAIL: simulator did not start"; cat "$work/devsim.log"; exit 1; }

# start_units: each unit in its namespace at the factory address; a unit
# moved by the walk before is put back there first.
unit_pids=()
start_units() {
  local n ns
  for p in "${unit_pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  unit_pids=()
  for (( n = 0; n < ${#twin_nses[@]}; n++ )); do
    ns="${twin_nses[n]}"
    ip -n "$ns" addr flush dev eth0
    ip -n "$ns" addr add "$LAB_TWIN_IP/24" dev eth0
    ip -n "$ns" route replace default via 198.18.1.254 dev eth0
    ip netns exec "$ns" "$devsim" --device \
      "ip=$LAB_TWIN_IP,model=XQ7-AX,fw=4.7.9,uuid=${uuids[n]},password=$BATCH_PASSWORD,friendly=IP Camera,confirm=answer,apply=1" \
      </dev/null >"$work/unit$n.log" 2>&1 &
    unit_pids+=($!)
    pids+=($!)
  done
  for (( n = 0; n < ${#twin_nses[@]}; n++ )); do
    wait_until 10 grep -q '^ready' "$work/unit$n.log" ||
      { echo "FAIL: unit $n did not start"; cat "$work/unit$n.log"; return 1; }
  done
}

start_xvfb
# The bridge is on whether or not a screen reader has asked for it; Qt's
# own file dialog, whatever desktop the environment names.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0 QT_QPA_PLATFORMTHEME=
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION LANGUAGE

status=0
first=101
for language in ${BATCH_LANGUAGES:-en de}; do
  echo "--- the walk in $language"
  start_units || exit 1
  # A fresh program: its own settings and runtime folders.
  mkdir -m 700 "$work/$language" "$work/$language/config" "$work/$language/runtime"
  export XDG_CONFIG_HOME="$work/$language/config" XDG_RUNTIME_DIR="$work/$language/runtime"
  locale="${language}_$(tr '[:lower:]' '[:upper:]' <<<"$language").UTF-8"
  [[ $language == en ]] && locale=en_US.UTF-8
  export LANG="$locale" LC_ALL="$locale" BATCH_LANGUAGE="$language"
  # Other addresses each time: a row at the first walk's is no proof.
  export BATCH_FIRST="198.18.1.$first" BATCH_REPORT="$work/$language/report.csv"
  first=$((first + 10))
  run_beside "$program" "${BATCH_WALK:-$here/batch_walk.py}"
  walk=$?
  if [[ $walk -ne 0 ]]; then
    echo "program output:"; cat "$work/program.log"
    for (( n = 0; n < ${#twin_nses[@]}; n++ )); do
      echo "unit $n:"; grep -v '^search \|^answer \|^http ' "$work/unit$n.log"
    done
    status=1
  fi
done
exit $status
