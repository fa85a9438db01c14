#!/usr/bin/env bash
# Builds and runs the benchmarks with optimisation (they print figures; nothing is asserted).
#   scripts/bench.sh [uidl_bench arguments]   the listing benchmark
#   scripts/bench.sh peers [RUNS [N...]]       tarnwell-check beside other POP3 clients
#   scripts/bench.sh tls [ROUNDS]              a check over TLS and STLS beside a plain one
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
if [ "${1:-}" = tls ]; then
  shift
  cmake --build build/bench --target tls_bench
  exec build/bench/bench/tls_bench "$@"
fi
cmake --build build/bench --target uidl_bench
build/bench/bench/uidl_bench "$@"
