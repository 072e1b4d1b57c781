#!/usr/bin/env bash
# The real program under Xvfb, run inside the lab's host namespace:
#   program.sh SONDRIK2 X_CLOSE_WINDOW
# - the first line on standard output is the start-up line;
# - a second instance (port 1900 taken) shows why in a message box, says it on
#   standard error and ends with a failure status;
# - closing the window during a search ends the program promptly.
set -uo pipefail
program="$1"
x_close="$2"
source "$(dirname "$0")/common.sh"

start_xvfb

window_of() { xdotool search --sync --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n1; }

# The version as the program itself reports it, so that a release does not
# need a change here.
version=$("$program" --version | awk '{print $NF}')
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed '$version'"

# First instance.
"$program" >"$work/out1" 2>"$work/err1" &
first=$!
pids+=($first)
if wait_until 10 grep -q . "$work/out1"; then
  line=$(head -n1 "$work/out1")
  [[ "$line" == "Start Sondrik 2... Version $version." ]] && pass "start-up line" ||
    fail "start-up line was '$line'"
else
  fail "no start-up line"
fi
main_window=$(timeout 10 bash -c "$(declare -f window_of); window_of $first 'Sondrik $version'")
[[ -n "$main_window" ]] && pass "main window shown" || fail "main window not found"

# Second instance: port 1900 is taken by the first.
"$program" >"$work/out2" 2>"$work/err2" &
second=$!
pids+=($second)
box=$(timeout 10 bash -c "$(declare -f window_of); window_of $second 'Sondrik $version'")
if [[ -n "$box" ]]; then
  pass "second instance shows a message box"
  xdotool windowfocus --sync "$box" key Return
else
  fail "second instance showed no message box"
fi
if wait_until 10 bash -c "! kill -0 $second 2>/dev/null"; then
  wait "$second"; status=$?
  [[ $status -ne 0 ]] && pass "second instance exit status $status" ||
    fail "second instance exited with status 0"
  grep -q "Can't bind UDP port 1900: Address already in use" "$work/err2" &&
    pass "second instance names the reason on standard error" ||
    fail "standard error was: $(cat "$work/err2")"
  grep -q "; held by sondrik2 (pid $first)" "$work/err2" &&
    pass "second instance names the program that holds the port" ||
    fail "standard error was: $(cat "$work/err2")"
else
  fail "second instance still running after its box was closed"
fi

# Close the first instance's window in the middle of a search.
if [[ -n "$main_window" ]]; then
  eval "$(xdotool getwindowgeometry --shell "$main_window")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 20)) click 1
  sleep 0.3
  "$x_close" "$main_window"
  if wait_until 5 bash -c "! kill -0 $first 2>/dev/null"; then
    wait "$first"; status=$?
    [[ $status -eq 0 ]] && pass "closing during a search ends the program" ||
      fail "program ended with status $status after closing"
  else
    fail "program still running 5 s after its window was closed during a search"
  fi
fi

echo "$passed passed, $failures failed"
[[ $failures -eq 0 ]]
