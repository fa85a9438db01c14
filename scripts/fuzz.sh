#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/ on their committed corpora, all targets at once.
#   scripts/fuzz.sh [seconds per target] [workers per target] [target...]
# Defaults: 600 seconds and 2 workers for every target, for a run before a release. The test
# command runs it with 30 seconds and 1 worker. New inputs go to build/fuzz/corpus/<target>
# (the committed corpus is only read); a failing input is kept as
# build/fuzz/findings/<target>-crash-*, and the run exits non-zero. Each target's last figures
# (executions, inputs per second, coverage, corpus) are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
workers=${2:-2}
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(pop3_check pop2_check seen_ids config text_buffer headers imap_reader imap_session)
[ "$#" -gt 0 ] || targets+=(mime_decoder)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j8

root="$PWD"
out="$root/build/fuzz"
mkdir -p "$out/findings"
# Each input runs in a temporary directory of its own and flushes what it writes: on a disk
# the flushes cost more than the input itself, so the directories go to memory where the
# machine has a file system there.
scratch_root=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_root=/dev/shm
scratch=$(mktemp -d "$scratch_root/tarnwell-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$out/corpus/$target"
  rm -rf "$out/logs/$target" "$out/findings/$target-"*
  mkdir -p "$out/logs/$target"
  # The first corpus directory takes what is new; the committed one after it is only read.
  # Each worker writes its log as fuzz-<n>.log in the target's log directory.
  (
    cd "$out/logs/$target"
    flags=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192
           -dict="$root/fuzz/dict/$target.dict" -artifact_prefix="$out/findings/$target-"
           -print_final_stats=1)
    if [ "$workers" -gt 1 ]; then
      exec "$out/fuzz/fuzz_$target" "${flags[@]}" -jobs="$workers" -workers="$workers" \
        "$out/corpus/$target" "$root/fuzz/corpus/$target" >main.log 2>&1
    else
      exec "$out/fuzz/fuzz_$target" "${flags[@]}" \
        "$out/corpus/$target" "$root/fuzz/corpus/$target" >fuzz-0.log 2>&1
    fi
  ) &
  pids+=($!)
done

failed=()
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  if [ "$status" -ne 0 ] || compgen -G "$out/findings/$target-*" >/dev/null; then failed+=("$target"); fi
done

for target in "${targets[@]}"; do
  executions=0
  best=""
  for log in "$out/logs/$target"/fuzz-*.log; do
    [ -f "$log" ] || continue
    n=$(grep -a -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}')
    executions=$((executions + ${n:-0}))
    line=$(grep -a -E '^#[0-9]+.*cov: ' "$log" | tail -1 | grep -o 'cov: [0-9]* ft: [0-9]*' || true)
    if [ -n "$line" ] && [ "$(echo "$line" | awk '{print $2}')" -gt "$(echo "${best:-cov: 0}" | awk '{print $2}')" ]; then
      best=$line
    fi
  done
  inputs=$(find "$out/corpus/$target" "$root/fuzz/corpus/$target" -type f | wc -l)
  echo "fuzz $target: $executions executions, ${seconds} s x $workers workers, $((executions / seconds)) inputs/s; ${best:-no figures}; corpus $inputs inputs"
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "Fuzz targets that failed: ${failed[*]} (inputs in $out/findings)"
  for target in "${failed[@]}"; do
    grep -a -h -E 'target:|ERROR|SUMMARY' "$out/logs/$target"/fuzz-*.log | head -5
  done
  exit 1
fi
