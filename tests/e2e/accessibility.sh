#!/usr/bin/env bash
# The real program under Xvfb with its accessibility bridge on, read and
# driven over AT-SPI as a screen reader would (tests/e2e/atspi_table.py),
# with no complaint from Qt about the accessible tree on its output,
# against the demo devices of the first network. Run inside the lab's host
# namespace (lab.sh --dev1 8):
#   accessibility.sh SONDRIK2 DEVSIM
set -uo pipefail
program="$1"
devsim="$2"
here=$(cd "$(dirname "$0")" && pwd)
conf="$here/../../tools/devsim/demo/lan1.conf"
source "$here/common.sh"

# The devices take commands (a byebye, an alive) from the test script.
mkfifo "$work/devsim.in"
ip netns exec "$LAB_DEV1_NS" "$devsim" --config "$conf" <"$work/devsim.in" >"$work/devsim.log" 2>&1 &
pids+=($!)
exec 4>"$work/devsim.in"
export SONDRIK_A11Y_DEVICES_INPUT="$work/devsim.in"
wait_until 10 grep -q '^ready' "$work/devsim.log" ||
  { echo "FAIL: simulator did not start"; cat "$work/devsim.log"; exit 1; }
# Two units of one model still at their factory address (lab.sh --twins 2).
twin=0
for ns in ${LAB_TWIN_NSES:-}; do
  twin=$((twin + 1))
  ip netns exec "$ns" "$devsim" --device \
    "ip=$LAB_TWIN_IP,model=XQ7-AX,fw=4.7.9,friendly=Lobby Camera,uuid=5d3f0000-0000-4000-8000-00000000c0a$twin" \
    </dev/null >"$work/twin$twin.log" 2>&1 &
  pids+=($!)
  wait_until 10 grep -q '^ready' "$work/twin$twin.log" ||
    { echo "FAIL: twin simulator did not start"; cat "$work/twin$twin.log"; exit 1; }
done

start_xvfb
# The bridge is on whether or not a screen reader has asked for it.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export NO_AT_BRIDGE=0

run_beside "$program" "$here/atspi_table.py"
status=$?
# Qt's complaint about an event for a child the table does not have.
if grep -q "Cannot create accessible child interface" "$work/program.log"; then
  echo "FAIL: Qt could not find an accessible child:"
  grep -c "Cannot create accessible child interface" "$work/program.log"
  status=$((status + 1))
else
  echo "ok: no warnings about accessible children"
fi
[[ $status -eq 0 ]] || { echo "program output:"; cat "$work/program.log"; }
exit $status
