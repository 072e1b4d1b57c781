#!/usr/bin/env bash
# How far the accessibility tree lags behind the screen at a thousand rows:
# the real window, under Xvfb with its accessibility bridge on, gets a
# thousand devices while a search runs (bench/atspi_lag.cpp), and a reader
# that listens as a screen reader does (bench/atspi_lag.py) times from the
# moment the screen shows the last row and the Search button back until it
# reads the same over AT-SPI. Prints each run and the median.
#   bench/atspi_lag.sh [BUILD_DIR] [RUNS] [DEVICES] [MODE]
# MODE held (the default): the reader holds on to the button and the table,
# as a screen reader does; walk: it finds both afresh on each look by walking
# the whole tree, as a tree dump does.
# Each run is in a namespace of its own with only lo up: no device is
# searched for real, and the neighbour table is not touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs="${2:-5}"
devices="${3:-1000}"
mode="${4:-held}"

one_run() {
  local ns="sondrik-lag-$$-$1" work
  work=$(mktemp -d)
  mkdir -m 700 "$work/config" "$work/runtime"
  ip netns add "$ns"
  ip netns exec "$ns" ip link set lo up
  ip netns exec "$ns" env XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
    bash -c '
    work="$0" build="$1" devices="$2" root="$3" mode="$4"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb=$!
    for (( i = 0; i < 100; i++ )); do [[ -s $work/display ]] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
    dbus-run-session -- bash -c "
      \"\$1/bench/atspi_lag_bench\" --devices \"\$3\" --out \"\$2/shown\" >\"\$2/program.log\" 2>&1 &
      app=\$!
      /usr/bin/python3 \"\$4/bench/atspi_lag.py\" atspi_lag_bench \"\$2/shown\" \$5
      kill \$app 2>/dev/null; wait \$app 2>/dev/null
      grep -c \"Cannot create accessible child\" \"\$2/program.log\" | sed \"s/^/warnings=/\"; true
    " _ "$build" "$work" "$devices" "$root" "$mode"
    kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; true
  ' "$work" "$build" "$devices" "$root" "$mode"
  ip netns del "$ns"
  rm -rf "$work"
}

lags=()
for (( r = 1; r <= runs; r++ )); do
  line=$(one_run "$r" | grep -E "^(lag|error|warnings)" | tr "\n" " ")
  echo "run $r: $line"
  lag=$(sed -n 's/^lag=\([0-9.]*\)s.*/\1/p' <<<"$line")
  [[ -n $lag ]] && lags+=("$lag")
done
if (( ${#lags[@]} > 0 )); then
  median=$(printf '%s\n' "${lags[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  echo "median of ${#lags[@]} runs ($mode): the accessibility tree shows $devices rows and Search back ${median}s after the screen"
fi
