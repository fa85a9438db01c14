#!/usr/bin/env bash
# Builds and runs the benchmarks with optimisation (they print figures; nothing is asserted).
#   scripts/bench.sh [uidl_bench arguments]   telling new messages from seen ones and checking
#                                              against Dovecot (native), then the running
#                                              program's start-up, memory and idle CPU under
#                                              Wine and natively
#   scripts/bench.sh peers [RUNS [N...]]       tarnwell-check beside other POP3 clients
#   scripts/bench.sh speed [ROUNDS [N...]]     the speed goals' table: steady checks and a
#                                              first check of 1,000 new beside the floor and
#                                              mpop -s, paired ratios with the goals beside
#   scripts/bench.sh window [N]                the window thread: adding headers, a message
#                                              row's repaint (natively and under Wine), the
#                                              longest dispatch of a check of N (natively and
#                                              under Wine, trace off and on), the idle CPU
#   scripts/bench.sh tls [ROUNDS]              a check over TLS and STLS beside a plain one,
#                                              natively and under Wine
#   scripts/bench.sh decoder                   decoding 10,000 header values and previews,
#                                              natively and under Wine
#   scripts/bench.sh imap [ROUNDS [N...]]      a steady IMAP check of N (50,000) beside the POP3
#                                              one and the IMAP floor (TARNWELL_BENCH_CORES pins)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "${1:-}" = imap ]; then cmake --build build/bench --target tarnwell-check floor_client floor_imap >/dev/null; exec ${TARNWELL_BENCH_CORES:+taskset -c "$TARNWELL_BENCH_CORES"} python3 bench/imap_table.py build/bench "${2:-11}" "${@:3}"; fi
if [ "${1:-}" = peers ] || [ "${1:-}" = speed ]; then
  mode=$1
  shift
  # The peers are general mail clients from the distribution.
  if ! command -v mpop >/dev/null || ! command -v fetchmail >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends mpop fetchmail >/dev/null
  fi
  cmake --build build/bench --target tarnwell-check floor_client
  if [ "$mode" = speed ]; then runs=${1:-21}; else runs=${1:-7}; fi
  shift || true
  if [ "$mode" = speed ]; then exec python3 bench/speed_table.py build/bench "$runs" "$@"; fi
  exec python3 bench/peers.py build/bench "$runs" "${@:-1000 10000 50000 100000}"
fi
if [ "${1:-}" = window ]; then
  count=${2:-100000}
  cmake --build build/bench --target headers_bench viewer_bench dispatch_bench repaint_bench tarnwell
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target viewer_bench dispatch_bench repaint_bench tarnwell
  build/bench/bench/headers_bench
  build/bench/bench/viewer_bench
  build/bench/bench/repaint_bench
  for trace in off trace; do build/bench/bench/dispatch_bench "$count" "$trace"; done
  source scripts/wine-env.sh
  idle=$(mktemp -d /tmp/tarnwell-idle.XXXXXX)
  wine_env_start
  trap 'wine_env_stop; bash tests/support/dovecot.sh stop "$idle" >/dev/null; rm -rf "$idle"' EXIT
  wine build/win32/bench/viewer_bench.exe
  wine build/win32/bench/repaint_bench.exe
  for trace in off trace; do wine build/win32/bench/dispatch_bench.exe "$count" "$trace"; done
  port=21733
  bash tests/support/dovecot.sh start "$idle" "$port" tester secret 3 >/dev/null
  python3 bench/idle_cpu.py native build/bench/app/tarnwell "$port"
  python3 bench/idle_cpu.py wine build/win32/app/tarnwell.exe "$port"
  exit 0
fi
if [ "${1:-}" = tls ]; then
  shift
  cmake --build build/bench --target tls_bench
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target tls_bench tarnwell_trust_root
  echo "native (OpenSSL):"
  build/bench/bench/tls_bench "$@"
  echo
  echo "win32 under Wine (Schannel):"
  source scripts/wine-env.sh
  wine_env_start
  trap wine_env_stop EXIT
  wine build/win32/bench/tls_bench.exe "$@" 2> >(grep -v fixme >&2)
  exit 0
fi
if [ "${1:-}" = decoder ]; then
  cmake --build build/bench --target decoder_bench
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target decoder_bench
  echo "native (iconv):"
  build/bench/bench/decoder_bench
  echo
  echo "win32 under Wine (MultiByteToWideChar):"
  source scripts/wine-env.sh
  wine_env_start
  trap wine_env_stop EXIT
  wine build/win32/bench/decoder_bench.exe 2> >(grep -v fixme >&2)
  exit 0
fi
cmake --build build/bench --target uidl_bench tarnwell >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target tarnwell startup_bench >/dev/null
build/bench/bench/uidl_bench "$@"
echo
bench/program_bench.sh build/win32/app/tarnwell.exe build/win32/bench/startup_bench.exe build/bench/app/tarnwell
