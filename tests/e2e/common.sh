# Shared by the end-to-end scripts (sourced, not run): a scratch folder and
# background processes that go when the script ends, pass/fail counting, a
# polling wait whose time stretches with SONDRIK_TEST_TIMEOUT_SCALE, a
# private X display, and private settings and runtime folders (the program
# keeps its window's geometry and its one-window socket there; the user's
# own, and other tests', stay apart).
work=$(mktemp -d)
mkdir -m 700 "$work/config" "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
pids=()
failures=0
passed=0
scale="${SONDRIK_TEST_TIMEOUT_SCALE:-1}"

cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; passed=$((passed + 1)); }

# wait_until SECONDS COMMAND...: polls the command until it succeeds.
wait_until() {
  local deadline=$(( SECONDS + $1 * scale )); shift
  until "$@"; do
    (( SECONDS < deadline )) || return 1
    sleep 0.1
  done
}

# Starts Xvfb on a free display and points DISPLAY (and Qt) at it.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  pids+=($!)
  wait_until 10 test -s "$work/display" || { echo "FAIL: Xvfb did not start"; exit 1; }
  export DISPLAY=":$(cat "$work/display")"
  export QT_QPA_PLATFORM=xcb
}
