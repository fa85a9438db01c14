#!/usr/bin/env bash
# Builds and runs the benchmarks with optimisation (they print figures; nothing is asserted):
# telling new messages from seen ones and checking against Dovecot (native), then the running
# program's start-up, memory and idle CPU under Wine and natively. Arguments go to uidl_bench.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench --target uidl_bench tarnwell >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target tarnwell startup_bench >/dev/null
build/bench/bench/uidl_bench "$@"
echo
bench/program_bench.sh build/win32/app/tarnwell.exe build/win32/bench/startup_bench.exe build/bench/app/tarnwell
