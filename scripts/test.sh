#!/usr/bin/env bash
# The one test command: installs what it needs, configures and builds every preset, and runs
# every suite: native, native under AddressSanitizer and UndefinedBehaviorSanitizer, the
# Windows build under Wine, and each fuzz target for 30 seconds on its corpus. Exits non-zero
# if anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

presets=(native native-asan win32)
for preset in "${presets[@]}"; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

source scripts/wine-env.sh
wine_env_start
trap wine_env_stop EXIT

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
failed=()
screenshots="$PWD/build/win32/screenshots"
rm -rf "$screenshots"
# The Windows suites first, so that the picture they take of the program is named before the
# last suites' summary.
for preset in win32 native native-asan; do
  echo "== test $preset"
  parallel=$jobs
  [ "$preset" = win32 ] && parallel=4
  if ! ctest --preset "$preset" -j "$parallel" --timeout 600; then
    failed+=("$preset")
  fi
  if [ "$preset" = win32 ]; then
    for picture in "$screenshots"/*.png; do
      [ -f "$picture" ] && echo "Screenshot of tarnwell.exe under Wine: $picture"
    done
  fi
done

# The fuzz targets, all at once, each on its committed corpus and what it finds in the time.
echo "== fuzz"
if ! scripts/fuzz.sh 30 1; then
  failed+=(fuzz)
fi

if [ "${#failed[@]}" -gt 0 ]; then
  echo "Suites with failures: ${failed[*]}"
  exit 1
fi
