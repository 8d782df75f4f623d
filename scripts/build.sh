#!/usr/bin/env bash
# build.sh FLAVOUR: release | asan | tsan | fuzz. Configures and builds into build/FLAVOUR.
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
jobs=$(nproc)
case "$flavour" in
  release) args=(-DCMAKE_BUILD_TYPE=Release -DTUL_BUILD_TESTS=OFF) ;;
  asan)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUL_SANITIZE=address,undefined) ;;
  tsan)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUL_SANITIZE=thread -DTUL_WITH_GUI=OFF) ;;
  fuzz)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                 -DTUL_SANITIZE=address,undefined -DTUL_FUZZ=ON -DTUL_WITH_GUI=ON) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
cmake -S . -B "build/$flavour" -G Ninja "${args[@]}" >/dev/null
cmake --build "build/$flavour" -j "$jobs"
