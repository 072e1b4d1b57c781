#!/usr/bin/env bash
# The real program under Xvfb, run inside the lab's host namespace:
#   program.sh SONDRIK2 X_CLOSE_WINDOW
# - the first line on standard output is the start-up line;
# - a second launch raises the running window above the others, opens no
#   window of its own and ends with status 0;
# - closing the window during a search ends the program promptly;
# - a socket file left by a killed run does not stop the next start.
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
watch_app "$first" sondrik2
if wait_until 10 grep -q . "$work/out1"; then
  line=$(head -n1 "$work/out1")
  [[ "$line" == "Start Sondrik 2... Version $version." ]] && pass "start-up line" ||
    fail "start-up line was '$line'"
else
  fail "no start-up line"
fi
main_window=$(timeout 10 bash -c "$(declare -f window_of); window_of $first 'Sondrik $version'")
[[ -n "$main_window" ]] && pass "main window shown" || fail "main window not found"

# Second launch, while another window covers the first. Without a window
# manager the X server ignores the focus request of a program that has not
# seen a user's event since the other window took the focus, so only the
# raise is seen here.
focused_is() { [[ "$(xdotool getwindowfocus -f 2>/dev/null)" == "$1" ]]; }
# above A B: window A is above window B (xwininfo lists the top one first).
above() {
  local order
  order=$(xwininfo -root -children | grep -oE '^ +0x[0-9a-f]+' | tr -d ' ')
  local a b
  a=$(grep -nx "$(printf '0x%x' "$1")" <<<"$order" | cut -d: -f1)
  b=$(grep -nx "$(printf '0x%x' "$2")" <<<"$order" | cut -d: -f1)
  [[ -n "$a" && -n "$b" && $a -lt $b ]]
}
if [[ -n "$main_window" ]]; then
  xmessage -geometry 300x200+0+0 "in front" 2>/dev/null &
  other=$!
  pids+=($other)
  other_window=$(timeout 10 xdotool search --sync --onlyvisible --classname xmessage | head -n1)
  xdotool windowfocus --sync "$other_window"
  focused_is "$other_window" || fail "the other window did not take the focus"
  above "$other_window" "$main_window" || fail "the other window is not above the first"
  "$program" >"$work/out2" 2>"$work/err2" &
  second=$!
  pids+=($second)
  watch_app "$second" "sondrik2 (second launch)"
  if wait_until 10 bash -c "! kill -0 $second 2>/dev/null"; then
    app_wait "$second"; status=$?
    [[ $status -eq 0 ]] && pass "a second launch ends with status 0" ||
      fail "a second launch ended with status $status: $(cat "$work/err2")"
  else
    fail "a second launch is still running"
  fi
  [[ -z "$(xdotool search --all --onlyvisible --pid "$second" 2>/dev/null)" ]] ||
    fail "the second launch showed a window"
  wait_until 5 above "$main_window" "$other_window" && pass "the running window is raised" ||
    fail "the running window was not raised"
  kill "$other" 2>/dev/null
fi

# Close the first instance's window in the middle of a search.
if [[ -n "$main_window" ]]; then
  eval "$(xdotool getwindowgeometry --shell "$main_window")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 20)) click 1
  sleep 0.3
  "$x_close" "$main_window"
  if wait_until 5 bash -c "! kill -0 $first 2>/dev/null"; then
    app_wait "$first"; status=$?
    [[ $status -eq 0 ]] && pass "closing during a search ends the program" ||
      fail "program ended with status $status after closing"
  else
    fail "program still running 5 s after its window was closed during a search"
  fi
fi

# A run killed outright leaves its socket file behind; the next start
# replaces it and opens its window.
"$program" >"$work/out3" 2>"$work/err3" &
killed=$!
pids+=($killed)
timeout 10 bash -c "$(declare -f window_of); window_of $killed 'Sondrik 2.0.5'" >/dev/null
kill -KILL "$killed"
wait "$killed" 2>/dev/null
[[ -S "$XDG_RUNTIME_DIR/org.example.sondrik2.socket" ]] ||
  fail "the killed run left no socket file (nothing tested)"
"$program" >"$work/out4" 2>"$work/err4" &
after=$!
pids+=($after)
watch_app "$after" sondrik2
after_window=$(timeout 10 bash -c "$(declare -f window_of); window_of $after 'Sondrik 2.0.5'")
[[ -n "$after_window" ]] && pass "a start after a killed run opens its window" ||
  fail "no window after a killed run: $(cat "$work/out4" "$work/err4")"

echo "$passed passed, $failures failed"
[[ $failures -eq 0 ]]
