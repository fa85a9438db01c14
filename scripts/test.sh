#!/usr/bin/env bash
# The one test command: installs what it needs, configures and builds every preset, and runs
# every suite: native, native under AddressSanitizer and UndefinedBehaviorSanitizer, the
# Windows build under Wine, and each fuzz target for 30 seconds on its corpus, with the inputs
# it ran per second. The chatter of each step goes to a log under build/logs (the tail
# is shown when a step fails); each suite's summary is shown, with the reason of every skipped
# test; the last line is the verdict. Exits non-zero if anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."

logs="$PWD/build/logs"
mkdir -p "$logs"
echo "Logs of every step: $logs"

# Runs a step with its output in build/logs/NAME.log; on failure shows the log's end.
step() {
  local name=$1
  shift
  local log="$logs/$name.log"
  if "$@" >"$log" 2>&1; then
    echo "  $name: done"
  else
    echo "  $name: FAILED; the end of $log:"
    tail -n 40 "$log" | sed 's/^/    /'
    return 1
  fi
}

# The reason gtest gives for each skipped test of a suite's last run: the line after
# "Skipped" in the test's output.
skip_reasons() {
  [ -f "$1/Testing/Temporary/LastTest.log" ] || return 0
  awk '
    / Testing: / { name = $3 }
    /: Skipped$/ { getline reason; print name " was skipped: " reason }
  ' "$1/Testing/Temporary/LastTest.log"
}

step install-deps scripts/install-deps.sh || { echo "not run: the tools could not be installed"; exit 1; }

presets=(native native-asan win32)
broken=()
for preset in "${presets[@]}"; do
  echo "== build $preset (log: $logs/build-$preset.log)"
  if ! step "build-$preset" sh -c "cmake --preset '$preset' && cmake --build --preset '$preset'"; then
    broken+=("$preset")
  fi
done

source scripts/wine-env.sh
trap wine_env_stop EXIT
echo "== Wine prefix and display for the win32 suite (log: $logs/wine-prefix.log)"
step wine-prefix wine_env_start || echo "  (the win32 suite fails without it)"

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
passed=()
failed=()
screenshots="$PWD/build/win32/screenshots"
rm -rf "$screenshots"
# The Windows suites first: the slowest, and the one whose pictures are named on the way.
for preset in win32 native native-asan; do
  if [[ " ${broken[*]} " == *" $preset "* ]]; then
    failed+=("$preset (not built)")
    continue
  fi
  log="$logs/test-$preset.log"
  echo "== test $preset (log: $log)"
  parallel=$jobs
  [ "$preset" = win32 ] && parallel=4
  status=0
  ctest --preset "$preset" -j "$parallel" --timeout 600 >"$log" 2>&1 || status=$?
  # What failed, with its output as CTest printed it under the test's result line.
  awk '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .*\*\*\*(Failed|Timeout|Exception)/ { show = 1; print "  " $0; next }
    /^ *[0-9]+\/[0-9]+ Test +#|^ *Start +[0-9]+:|^[0-9]+% tests passed/ { show = 0 }
    show { print "    " $0 }
  ' "$log"
  # CTest's own summary, from the percentage line to the end, then why each skipped test was.
  sed -n '/^[0-9]*% tests passed/,$p' "$log"
  skip_reasons "build/$preset"
  if [ "$status" -ne 0 ]; then
    names=$(sed -n '/^The following tests FAILED:/,$s/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/p' "$log" | paste -sd, - | sed 's/,/, /g')
    failed+=("$preset (${names:-see $log})")
  else
    passed+=("$preset")
  fi
  if [ "$preset" = win32 ] && compgen -G "$screenshots/*.png" >/dev/null; then
    echo "Screenshots of tarnwell.exe and its dialogs under Wine (scripts/copy-images.sh puts" \
      "them into docs/images):"
    for picture in "$screenshots"/*.png; do echo "  $picture"; done
  fi
done

# The fuzz targets, all at once, each on its committed corpus and what it finds in the time.
log="$logs/fuzz.log"
echo "== fuzz, 30 s per target (log: $log)"
if scripts/fuzz.sh 30 1 >"$log" 2>&1; then
  grep '^fuzz ' "$log" | sed 's/^/  /'
  passed+=(fuzz)
else
  tail -n 40 "$log" | sed 's/^/    /'
  failed+=("fuzz (see $log)")
fi

join() {  # SEPARATOR ITEMS...
  local separator=$1 text=$2
  shift 2
  for item in "$@"; do text+="$separator$item"; done
  echo "$text"
}
if [ "${#failed[@]}" -gt 0 ]; then
  echo "suites failed: $(join "; " "${failed[@]}")${passed[*]:+; passed: $(join ", " "${passed[@]}")}"
  exit 1
fi
echo "all suites passed: $(join ", " "${passed[@]}")"
