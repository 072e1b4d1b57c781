#!/usr/bin/env bash
# Renews the README's screenshots in docs/: the device list after a search of
# the demo lab, the information dialog, the settings dialog, the list with
# its optional columns and a row's menu open, and the list between searches
# with two units at one factory address and a device gone; then the list in
# German. The devices
# are emulated in network namespaces (root; nothing reaches a real network),
# the program runs on a virtual display (Xvfb) and is driven over the
# accessibility bus (scripts/screenshots.py).
#   screenshots.sh [BUILD_DIR]      (default: build, as scripts/build.sh makes it)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

# Outside the lab: build one and come back inside it.
if [[ -z "${LAB_HOST_NS:-}" ]]; then
  exec "$root/tests/lab/lab.sh" --dev1 8 --dev2 5 --twins 2 -- "$root/scripts/screenshots.sh" "$build"
fi

devsim="$build/tools/devsim/sondrik2-devsim"
conf="$root/tools/devsim/demo"
work=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

start_devices() { # NS CONFIG
  ip netns exec "$1" "$devsim" --config "$2" </dev/null >"$work/$(basename "$2").log" 2>&1 &
  pids+=($!)
}
# The first network's devices take commands (a byebye) from the screenshots.
mkfifo "$work/lan1.in"
ip netns exec "$LAB_DEV1_NS" "$devsim" --config "$conf/lan1.conf" <"$work/lan1.in" \
  >"$work/lan1.conf.log" 2>&1 &
pids+=($!)
exec 4>"$work/lan1.in"
export SONDRIK_SHOTS_LAN1_INPUT="$work/lan1.in"
start_devices "$LAB_DEV2_NS" "$conf/lan2.conf"
start_devices "$LAB_BOTH_NS" "$conf/both.conf"
# Two units of one model, both still at the factory address.
twin=0
for ns in $LAB_TWIN_NSES; do
  twin=$((twin + 1))
  ip netns exec "$ns" "$devsim" --device \
    "ip=$LAB_TWIN_IP,model=XQ7-AX,fw=4.7.9,friendly=Lobby Camera,uuid=5d3f0000-0000-4000-8000-00000000c0a$twin" \
    </dev/null >"$work/twin$twin.conf.log" 2>&1 &
  pids+=($!)
done
for f in lan1 lan2 both twin1 twin2; do
  for _ in $(seq 50); do grep -q '^ready' "$work/$f.conf.log" 2>/dev/null && break; sleep 0.1; done
  grep -q '^ready' "$work/$f.conf.log" ||
    { echo "screenshots: simulator did not start:"; cat "$work/$f.conf.log"; exit 1; }
done

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
export QT_QPA_PLATFORM=xcb
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Its own settings (the default window size) and its own one-window socket.
mkdir -m 700 "$work/config" "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"

mkdir -p "$root/docs"
dbus-run-session -- bash -c '
  "$1" >"$2/program.log" 2>&1 &
  app=$!
  /usr/bin/python3 "$3" "$(basename "$1")" "$4"
  status=$?
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  exit $status
' _ "$build/src/sondrik2" "$work" "$root/scripts/screenshots.py" "$root/docs"

# The list once more, in German, with settings of its own.
rm -rf "$work/config"
mkdir -m 700 "$work/config"
LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 dbus-run-session -- bash -c '
  "$1" >"$2/program-de.log" 2>&1 &
  app=$!
  /usr/bin/python3 "$3" "$(basename "$1")" "$4" --list-only Suchen device-list-de.png
  status=$?
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  exit $status
' _ "$build/src/sondrik2" "$work" "$root/scripts/screenshots.py" "$root/docs"
