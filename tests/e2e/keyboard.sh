#!/usr/bin/env bash
# The real program under Xvfb, used from the keyboard alone: after the start
# every step is a key press sent to the focused window (xdotool), and what
# has the focus and what appeared is read over AT-SPI
# (tests/e2e/keyboard_walk.py). Against the demo devices of the first
# network and one more maker's device that takes a password. Run inside the
# lab's host namespace (lab.sh --dev1 9):
#   keyboard.sh SONDRIK2 DEVSIM
set -uo pipefail
program="$1"
devsim="$2"
here=$(cd "$(dirname "$0")" && pwd)
conf="$here/../../tools/devsim/demo/lan1.conf"
source "$here/common.sh"

# The demo devices take 198.18.1.10 to .17; the camera the ninth address.
export KBD_CAMERA_IP=198.18.1.18
ip netns exec "$LAB_DEV1_NS" "$devsim" --config "$conf" --device \
  "ip=$KBD_CAMERA_IP,model=XQ7-AX,fw=4.7.9,friendly=Keyboard Camera,password=secret,uuid=5d3f0000-0000-4000-8000-0000000000b1" \
  </dev/null >"$work/devsim.log" 2>&1 &
pids+=($!)
wait_until 10 grep -q '^ready' "$work/devsim.log" ||
  { echo "FAIL: simulator did not start"; cat "$work/devsim.log"; exit 1; }
export KBD_DEVSIM_LOG="$work/devsim.log"

# The browser the program starts for a web page: a stand-in that notes the
# address it was given.
mkdir "$work/bin"
export KBD_OPENED="$work/opened"
cat >"$work/bin/xdg-open" <<'EOF'
#!/bin/sh
printf '%s\n' "$1" >>"$KBD_OPENED"
EOF
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
export KBD_WORK="$work"

start_xvfb
# The bridge is on whether or not a screen reader has asked for it; Qt's
# own file dialog, whatever desktop the environment names.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0 QT_QPA_PLATFORMTHEME=
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION

run_beside "$program" "$here/keyboard_walk.py"
status=$?
if [[ $status -ne 0 ]]; then
  echo "program output:"; cat "$work/program.log"
  echo "simulator output:"; grep -v '^search \|^answer \|^http ' "$work/devsim.log"
fi
exit $status
