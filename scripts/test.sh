#!/usr/bin/env bash
# Sets up, builds the sanitizer flavours and runs every test label (as root: the end-to-end tests
# make network namespaces; a user with sudo is asked for it).
set -uo pipefail
if ((EUID != 0)); then
  command -v sudo >/dev/null || { echo "test.sh: run it as root" >&2; exit 1; }
  exec sudo bash "$0" "$@"
fi
cd "$(dirname "$0")/.." || exit 1
bash scripts/setup.sh || exit 1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$(pwd)/scripts/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
status=0
total_pass=0
total_fail=0

run_flavour() {
  local flavour=$1; shift
  echo "=== build $flavour"
  if ! bash scripts/build.sh "$flavour"; then
    echo "build $flavour failed"; status=1; total_fail=$((total_fail + 1)); return
  fi
  echo "=== test $flavour"
  local log="build/$flavour/ctest.log"
  # TSan needs a fixed address-space layout.
  (cd "build/$flavour" && setarch "$(uname -m)" -R ctest --output-on-failure -j "$jobs" "$@") 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line pass fail
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  if [[ -n "$line" ]]; then
    fail=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    pass=$(( $(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line") - fail ))
    total_pass=$((total_pass + pass)); total_fail=$((total_fail + fail))
  fi
  [[ $rc -eq 0 ]] || status=1
}

run_flavour asan
run_flavour tsan
if ls tests/fuzz/*/CMakeLists.txt >/dev/null 2>&1; then
  run_flavour fuzz
fi
echo "${total_pass} passed, ${total_fail} failed"
exit $status
