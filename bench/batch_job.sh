#!/usr/bin/env bash
# The six-unit job as a user does it in the window, at machine speed: six of
# the maker's units at their factory address (devsim apply=1, so each moves
# to the settings it takes), given addresses counted up from 198.18.1.101,
# timed from Search to six rows at their new addresses, and the inputs that
# took (a typed text one, and each other key press).
#   bench/batch_job.sh [BUILD_DIR] [RUNS]
# in one batch: the English keyboard walk of tests/e2e/batch.sh alone
# (tests/e2e/batch_walk.py; its inputs take in the 5 after the rows have
# moved that save the report and close the dialog);
#   bench/batch_job.sh --one-by-one BUILD_DIR [RUNS] [DEVSIM_BUILD_DIR]
# one unit after another through its settings dialog
# (bench/batch_job_one_by_one.py), for a build from before the batch
# existed: its simulator may be too old to move a unit, so DEVSIM_BUILD_DIR
# (this tree's build unless told) gives the simulator.
# RUNS (3 unless told) runs, each in a fresh lab and a fresh start of the
# program; prints each run's figures and the medians.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
walk=""
if [[ ${1:-} == --one-by-one ]]; then
  walk="$root/bench/batch_job_one_by_one.py"
  shift
fi
build=$(cd "${1:-$root/build}" && pwd)
runs="${2:-3}"
devsim_build=$(cd "${3:-$( [[ -n $walk ]] && echo "$root/build" || echo "$build")}" && pwd)
[[ $EUID -eq 0 ]] || { echo "batch_job.sh: run as root (network namespaces)" >&2; exit 2; }

median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2];
                   else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

times=() presses=() inputs=()
for (( r = 1; r <= runs; r++ )); do
  out=$(BATCH_LANGUAGES=en BATCH_WALK="$walk" \
    "$root/tests/lab/lab.sh" --twins 6 --dev1 2 -- "$root/tests/e2e/batch.sh" \
    "$build/src/sondrik2" "$devsim_build/tools/devsim/sondrik2-devsim" 2>&1) || {
    echo "run $r: the walk failed"
    grep -E '^(FAIL|CRASH)' <<<"$out" | head -n 10
    continue
  }
  figures=$(grep '^figure (en):' <<<"$out" || true)
  echo "run $r:"
  sed 's/^/  /' <<<"$figures"
  t=$(sed -n 's/^figure (en): \([0-9.]*\) s from Search.*/\1/p' <<<"$figures")
  p=$(sed -n 's/^figure (en): \([0-9]*\) key presses, \([0-9]*\) inputs.*/\1/p' <<<"$figures")
  i=$(sed -n 's/^figure (en): \([0-9]*\) key presses, \([0-9]*\) inputs.*/\2/p' <<<"$figures")
  [[ -n $t ]] && times+=("$t")
  [[ -n $p ]] && presses+=("$p")
  [[ -n $i ]] && inputs+=("$i")
done
(( ${#times[@]} > 0 )) || { echo "no run gave a figure"; exit 1; }
how="in one batch"
[[ -n $walk ]] && how="one unit after another"
printf 'median of %s runs (%s): %s s from Search to six rows at their new addresses (each: %s), %s key presses, %s inputs\n' \
  "${#times[@]}" "$how" "$(printf '%s\n' "${times[@]}" | median)" "${times[*]}" \
  "$(printf '%s\n' "${presses[@]}" | median)" "$(printf '%s\n' "${inputs[@]}" | median)"
