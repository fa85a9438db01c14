#!/usr/bin/env bash
# The idle cost of 20 IMAP mailboxes (idle_cost.py): IDLEing, and polled on the same interval,
# natively (the program over the stand-in) and under Wine (tarnwell.exe, its wineserver counted
# too), every run at the same time, each with its own Dovecot and Wine prefix.
#   bench/idle_cost.sh [MINUTES [INTERVAL [POLLED_INTERVAL...]]]
# MINUTES (default 5) is each run's window, INTERVAL (default 900, the program's) the mailboxes'
# check interval, POLLED_INTERVAL more intervals to poll at beside it. With TARNWELL_BENCH_CORES
# (e.g. 13,14) the runs, Dovecot and Wine are held to those cores.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-5}
interval=${2:-900}
shift 2 || shift $#
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench --target tarnwell >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target tarnwell >/dev/null
pin=()
[ -n "${TARNWELL_BENCH_CORES:-}" ] && pin=(taskset -c "$TARNWELL_BENCH_CORES")
results=$(mktemp -d /tmp/tarnwell-idle-cost-results.XXXXXX)
runs=("idle $interval")
for polled in "$interval" "$@"; do runs+=("polled $polled"); done
for run in "${runs[@]}"; do
  set -- $run
  "${pin[@]}" python3 bench/idle_cost.py measure native "$1" "$minutes" "$2" build/bench/app/tarnwell \
    "$results/native-$1-$2.json" >"$results/native-$1-$2.log" 2>&1 &
  # A Wine prefix and display of the run's own; its wineserver started within the pinning.
  "${pin[@]}" bash -c 'source scripts/wine-env.sh && wine_env_start >/dev/null 2>&1
    python3 bench/idle_cost.py measure wine "$1" "$2" "$3" build/win32/app/tarnwell.exe "$4"
    wine_env_stop' _ "$1" "$minutes" "$2" "$results/wine-$1-$2.json" >"$results/wine-$1-$2.log" 2>&1 &
done
wait
python3 bench/idle_cost.py table "$results"/native-*.json "$results"/wine-*.json
echo "(results and logs in $results)"
