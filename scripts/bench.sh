#!/usr/bin/env bash
# Builds and runs the benchmarks with optimisation (they print figures; nothing is asserted).
#   scripts/bench.sh [uidl_bench arguments]   telling new messages from seen ones and checking
#                                              against Dovecot (native), then the running
#                                              program's start-up, memory and idle CPU under
#                                              Wine and natively
#   scripts/bench.sh peers [RUNS [N...]]       tarnwell-check beside other POP3 clients
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "${1:-}" = peers ]; then
  shift
  # The peers are general mail clients from the distribution.
  if ! command -v mpop >/dev/null || ! command -v fetchmail >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends mpop fetchmail >/dev/null
  fi
  cmake --build build/bench --target tarnwell-check floor_client
  runs=${1:-7}
  shift || true
  exec python3 bench/peers.py build/bench "$runs" "${@:-1000 10000 50000 100000}"
fi
cmake --build build/bench --target uidl_bench tarnwell >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target tarnwell startup_bench >/dev/null
build/bench/bench/uidl_bench "$@"
echo
bench/program_bench.sh build/win32/app/tarnwell.exe build/win32/bench/startup_bench.exe build/bench/app/tarnwell
