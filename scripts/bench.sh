#!/usr/bin/env bash
# Builds the release flavour with the benchmarks and runs them all. Crypto runs anywhere; memory,
# discovery and fan-out need root (a network namespace and a veth pair of their own, removed when
# they end) and are skipped otherwise. They print their figures and ratios; no target is asserted.
set -uo pipefail
cd "$(dirname "$0")/.."
root=0
[[ $(id -u) -eq 0 ]] && root=1
if ((root)); then bash scripts/setup.sh || exit 1; fi
bash scripts/build.sh release || exit 1
bin=build/release/bench
echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
status=0
run() {
  echo
  echo "=== $1"
  "$bin/$1" "${@:2}" || { echo "$1 failed"; status=1; }
}
run bench_crypto --benchmark_color=false
if ((root)); then
  run bench_memory
  run bench_discovery
  run bench_fanout
else
  echo "bench_memory, bench_discovery, bench_fanout skipped: they need root"
fi
exit $status
