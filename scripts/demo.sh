#!/usr/bin/env bash
# The demo, run by run.sh --demo inside the lab's host namespace: emulated
# devices in the lab's device namespaces, then the program.
#   demo.sh BUILD_DIR
set -euo pipefail
build="$1"
root=$(cd "$(dirname "$0")/.." && pwd)
devsim="$build/tools/devsim/sondrik2-devsim"
conf="$root/tools/devsim/demo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

start_devices() { # NS CONFIG
  ip netns exec "$1" "$devsim" --config "$2" </dev/null >"$work/$(basename "$2").log" 2>&1 &
}
start_devices "$LAB_DEV1_NS" "$conf/lan1.conf"
start_devices "$LAB_DEV2_NS" "$conf/lan2.conf"
start_devices "$LAB_BOTH_NS" "$conf/both.conf"
for f in lan1 lan2 both; do
  for _ in $(seq 50); do grep -q '^ready' "$work/$f.conf.log" 2>/dev/null && break; sleep 0.1; done
  grep -q '^ready' "$work/$f.conf.log" || { echo "demo: simulator did not start:"; cat "$work/$f.conf.log"; exit 1; }
done
# A box of units still at their factory address, which take new settings as
# real ones do (no password): select them and press Ctrl+Shift+E.
n=0
for ns in ${LAB_TWIN_NSES:-}; do
  n=$((n + 1))
  ip netns exec "$ns" "$devsim" --device \
    "ip=$LAB_TWIN_IP,model=XQ7-AX,fw=4.7.9,friendly=Box camera,uuid=5d3f0000-0000-4000-8000-00000000d0$(printf %02d $n),confirm=answer,apply=1" \
    </dev/null >"$work/twin$n.log" 2>&1 &
done
echo "Demo lab: 14 emulated devices on 198.18.1.0/24 and 198.18.2.0/24, and a box of $n"
echo "units at $LAB_TWIN_IP (no password) to give addresses of their own in one batch."

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
  echo "Click Search to find them; close the window to end the demo."
  "$build/src/sondrik2"
  exit 0
fi

# No display: show it on a virtual one, click Search, and save a screenshot.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
"$build/src/sondrik2" &
app=$!
window=$(xdotool search --sync --all --onlyvisible --pid "$app" --name 'Sondrik' | head -n1)
# Tall enough to show both sections.
xdotool windowsize --sync "$window" 600 560
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 20)) click 1
sleep 4
xwd -root -silent | convert xwd:- -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$build/demo.png"
kill "$app" "$xvfb" 2>/dev/null || true
echo "No display here: the demo ran on a virtual one. Screenshot: $build/demo.png"
