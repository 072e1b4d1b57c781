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

# The programs under test, "PID NAME" each (watch_app), and the exit status
# of each one that has ended.
watched=()
declare -A app_status=()
crashes=0

# watch_app PID NAME: a program under test. Should it die of a signal other
# than the TERM or KILL that ends it, the script fails at once and says so.
watch_app() { watched+=("$1 $2"); }

# check_apps: collects the status of watched programs that have ended;
# fails (status 1) when one of them crashed.
check_apps() {
  local entry pid name status signal
  for entry in "${watched[@]}"; do
    pid=${entry%% *} name=${entry#* }
    [[ -n "${app_status[$pid]:-}" ]] && continue
    kill -0 "$pid" 2>/dev/null && continue
    wait "$pid" 2>/dev/null
    status=$?
    app_status[$pid]=$status
    signal=$(( status - 128 ))
    if (( status > 128 && signal != 9 && signal != 15 )); then
      echo "CRASH: $name (PID $pid) died of signal $signal ($(kill -l "$signal" 2>/dev/null))"
      crashes=$((crashes + 1))
    fi
  done
  (( crashes == 0 ))
}

# app_wait PID: the exit status of a watched program that has ended.
app_wait() {
  check_apps
  return "${app_status[$1]:-127}"
}

cleanup() {
  local status=$? p
  check_apps || status=1
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; passed=$((passed + 1)); }

# wait_until SECONDS COMMAND...: polls the command until it succeeds. A
# watched program that crashes meanwhile ends the script at once.
wait_until() {
  local deadline=$(( SECONDS + $1 * scale )); shift
  until "$@"; do
    check_apps || exit 1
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

# run_beside PROGRAM SCRIPT: the program on a private session bus (the
# accessibility bus is started on it on demand) and the Python script beside
# it, given the program's name and PID. The script's status, or 1 when the
# program died of a signal other than the TERM or KILL that ends it; the
# program's output goes to $work/program.log.
run_beside() {
  dbus-run-session -- bash -c '
    "$1" >"$2/program.log" 2>&1 &
    app=$!
    /usr/bin/python3 "$3" "$(basename "$1")" "$app"
    status=$?
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    app_status=$?
    if (( app_status > 128 && app_status != 137 && app_status != 143 )); then
      echo "CRASH: $(basename "$1") died of signal $((app_status - 128)) ($(kill -l $((app_status - 128))))"
      status=1
    fi
    exit $status
  ' _ "$1" "$work" "$2"
}
