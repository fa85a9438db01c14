#!/usr/bin/env bash
# Builds tarnwell.exe and runs it under Wine. On a desktop (DISPLAY set) it runs until you
# exit it from its Mail menu. Without one it runs on a private Xvfb, takes a screenshot after
# a few seconds, prints where it is and ends the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target tarnwell

# The program keeps its files (settings, caches, trace) in its own directory.
home="$PWD/build/run"
mkdir -p "$home"
cp build/win32/app/tarnwell.exe "$home/"

if [ -n "${DISPLAY:-}" ]; then
  export WINEDEBUG=-all
  cd "$home" && exec wine tarnwell.exe "$@"
fi

source scripts/wine-env.sh
wine_env_start
trap wine_env_stop EXIT
(cd "$home" && wine tarnwell.exe "$@") &
for _ in $(seq 1 100); do
  xdotool search --name '^Tarnwell$' >/dev/null 2>&1 && break
  sleep 0.1
done
sleep "${TARNWELL_RUN_SECONDS:-5}"
import -window root "$home/screenshot.png"
echo "Tarnwell ran under Wine on a private display; screenshot: $home/screenshot.png"
