#!/usr/bin/env bash
# Builds and runs the benchmarks with optimisation (they print figures; nothing is asserted).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench --target uidl_bench
build/bench/bench/uidl_bench "$@"
