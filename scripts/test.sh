#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the suite as built for
# use, the Release package's checks (lintian, desktop-file-validate,
# appstreamcli), the suite again under AddressSanitizer + UndefinedBehaviorSanitizer,
# the Qt-free core's suite under ThreadSanitizer, and each fuzzer for a bounded time.
# Every test runs inside a network namespace of its own, so nothing a test
# sends can reach a real network; tests that need devices build their own lab
# inside it.
#   test.sh           everything
#   test.sh --quick   the suite as built for use only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[[ $EUID -eq 0 ]] || { echo "test.sh: run as root (network namespaces)" >&2; exit 2; }
quick=0
[[ "${1:-}" == "--quick" ]] && quick=1
fuzz_seconds="${SONDRIK_FUZZ_SECONDS:-60}"

"$root/scripts/install-deps.sh"

ns="sdk-ci-$$-$(head -c3 /dev/urandom | od -An -tx1 | tr -d ' \n')"
ip netns add "$ns"
trap 'ip netns del "$ns" 2>/dev/null; rm -rf "/etc/netns/$ns"' EXIT
mkdir -p "/etc/netns/$ns"
echo "nameserver 127.0.0.1" > "/etc/netns/$ns/resolv.conf"
ip netns exec "$ns" ip link set lo up

status=0
echo "=== format"
"$root/scripts/format.sh" --check || status=1
echo "=== layers"
# net < discovery < legacy, mipas < run < ui, cli < table, dialogs < main
"$root/scripts/layers.sh" || status=1
echo "=== translations"
# Every catalogue has every text of the window, each one finished.
"$root/scripts/translations.sh" --check || status=1

suite() { # NAME BUILD_DIR CMAKE_ARGS...
  local name="$1" dir="$root/$2"; shift 2
  echo "=== $name: build"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONDRIK_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
  echo "=== $name: tests"
  ip netns exec "$ns" ctest --test-dir "$dir" --output-on-failure -j 2 || status=1
}

suite "program" build
if (( quick == 0 )); then
  # The Release package, checked as a distribution would check it.
  echo "=== package"
  # (Its output goes through a file: a tee to /dev/stderr would reopen, and
  # so empty, a log file that this script's output is written to.)
  package_log=$(mktemp)
  if "$root/scripts/package.sh" >"$package_log" 2>&1; then
    cat "$package_log"
    deb=$(tail -n1 "$package_log")
    unpacked=$(mktemp -d)
    dpkg-deb -x "$deb" "$unpacked"
    echo "=== lintian (errors fail)"
    lintian_status=0
    report=$(lintian --fail-on error "$deb" 2>&1) || lintian_status=1
    grep -v "running with root privileges" <<<"$report" || true
    (( lintian_status == 0 )) || status=1
    for entry in "$unpacked"/usr/share/applications/*.desktop; do
      desktop-file-validate "$entry" || status=1
    done
    appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml || status=1
    rm -rf "$unpacked"
  else
    cat "$package_log"
    status=1
  fi
  rm -f "$package_log"

  # Sanitized code runs several times slower: time bounds in the tests stretch.
  export SONDRIK_TEST_TIMEOUT_SCALE="${SONDRIK_TEST_TIMEOUT_SCALE:-3}"
  suite "AddressSanitizer + UBSan" build-asan -DSONDRIK_ASAN=ON
  suite "ThreadSanitizer (core)" build-tsan -DSONDRIK_TSAN=ON

  echo "=== fuzzers: build"
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONDRIK_WERROR=ON -DSONDRIK_FUZZ=ON >/dev/null
  cmake --build "$root/build-fuzz" -j "$(nproc)"
  fuzz_passed=0 fuzz_failed=0
  for target in ssdp description formats; do
    corpus=$(mktemp -d)
    cp "$root/tests/fuzz/corpus/$target/"* "$corpus/"
    echo "=== fuzzer $target: ${fuzz_seconds} s"
    if ip netns exec "$ns" "$root/build-fuzz/tests/fuzz/fuzz_$target" -max_total_time="$fuzz_seconds" \
         -max_len=16384 -artifact_prefix="$root/build-fuzz/crash-$target-" "$corpus" 2>"$corpus.log"; then
      grep -E "^Done" "$corpus.log" || true
      fuzz_passed=$((fuzz_passed + 1))
    else
      tail -n 40 "$corpus.log"
      fuzz_failed=$((fuzz_failed + 1))
      status=1
    fi
    rm -rf "$corpus" "$corpus.log"
  done
  echo "fuzzers: $fuzz_passed passed, $fuzz_failed failed"
fi
exit "$status"
