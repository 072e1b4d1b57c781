#!/usr/bin/env bash
# The Debian package, run inside the lab's host namespace:
#   package.sh BUILD_DIR SONDRIK2_DEVSIM
# makes the package of BUILD_DIR with CPack, unpacks it into a scratch folder
# (dpkg-deb -x) and starts the unpacked program under Xvfb from another working
# directory, with nothing beside it:
# - --version names the package's version, --help answers, other arguments
#   are refused, all without a display;
# - after a search, the row of one of the maker's devices shows the images of
#   its information and settings buttons, not their fallback texts. The images
#   are seen on a screenshot: their opaque pixels keep their exact colours,
#   which neither the fallback texts nor anything else in the window uses.
set -uo pipefail
build="$1"
devsim="$2"
source "$(dirname "$0")/common.sh"

# The fill colours of properties.png and settings2.png.
INFORMATION_BLUE="#1F6FB2"
SETTINGS_GREY="#4A5560"

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
deb=$(ls "$work"/cpack/*.deb)
mkdir "$work/root" "$work/elsewhere"
dpkg-deb -x "$deb" "$work/root"
program="$work/root/usr/bin/sondrik2"
[[ -x "$program" ]] && pass "the package holds usr/bin/sondrik2" || { echo "FAIL: no usr/bin/sondrik2 in $deb"; exit 1; }
cd "$work/elsewhere"

# The command line is answered without a display.
version=$(dpkg-deb -f "$deb" Version)
line=$(env -u DISPLAY "$program" --version)
[[ "$line" == "sondrik2 $version" ]] && pass "--version says '$line'" ||
  fail "--version said '$line', the package is $version"
env -u DISPLAY "$program" --help >"$work/help" 2>&1 && grep -q -- "--version" "$work/help" &&
  pass "--help" || fail "--help: $(cat "$work/help")"
for wrong in --search extra; do
  if env -u DISPLAY "$program" "$wrong" >"$work/wrong" 2>&1; then
    fail "'$wrong' was accepted"
  else
    pass "'$wrong' is refused"
  fi
done

ip netns exec "$LAB_DEV1_NS" "$devsim" \
  --device "ip=${LAB_DEV1_IPS%% *},model=XQ7-AX,fw=4.7.9,friendly=Packaged Test Device" \
  </dev/null >"$work/devsim.log" 2>&1 &
pids+=($!)
wait_until 10 grep -q '^ready' "$work/devsim.log" || { cat "$work/devsim.log"; echo "FAIL: simulator"; exit 1; }

start_xvfb

"$program" >"$work/out" 2>"$work/err" &
app=$!
pids+=($app)
watch_app "$app" sondrik2
window=$(timeout $(( 10 * scale )) xdotool search --sync --all --onlyvisible --pid "$app" --name 'Sondrik 2.0.5' 2>/dev/null | head -n1)
[[ -n "$window" ]] || { cat "$work/err"; echo "FAIL: the unpacked program showed no window"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"

# screenshot: the window's pixels, one per line, as text; count COLOUR: how
# many of them have exactly that colour.
screenshot() {
  xwd -root -silent | convert xwd:- -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage txt:- >"$work/shot.txt"
}
count() { grep -ci " $1" "$work/shot.txt"; }
both_images_shown() {
  screenshot
  (( $(count "$INFORMATION_BLUE") >= 20 && $(count "$SETTINGS_GREY") >= 20 ))
}

screenshot
before_blue=$(count "$INFORMATION_BLUE")
before_grey=$(count "$SETTINGS_GREY")
(( before_blue == 0 && before_grey == 0 )) && pass "no image colours before the search" ||
  fail "image colours before the search: $before_blue, $before_grey pixels"

xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 20)) click 1
if wait_until 20 both_images_shown; then
  pass "the device's row shows its button images"
else
  xwd -root -silent | convert xwd:- -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$build/package_e2e.png"
  fail "no button images in the window after the search ($(count "$INFORMATION_BLUE") and" \
       "$(count "$SETTINGS_GREY") pixels of their colours); screenshot: $build/package_e2e.png"
fi

echo "$passed passed, $failures failed"
[[ $failures -eq 0 ]]
