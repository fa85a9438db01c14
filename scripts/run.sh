#!/usr/bin/env bash
# Builds tarnwell.exe and runs it under Wine with a working default: a demonstration POP3
# mailbox (Debian's Dovecot on 127.0.0.1, three messages) that the program checks at once.
# On a desktop (DISPLAY set) it runs until you exit it from its Mail menu. Without one it
# runs on a private Xvfb, takes a screenshot once the check is done, prints where it is and
# ends the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target tarnwell

# The program keeps its files (settings, caches, trace) in its own directory.
home="$PWD/build/run"
mkdir -p "$home"
cp build/win32/app/tarnwell.exe "$home/"

demo=$(mktemp -d /tmp/tarnwell-demo.XXXXXX)
port=21110
bash tests/support/dovecot.sh start "$demo" "$port" demo demo 3 >/dev/null
if ! grep -q ok "$demo/start.done"; then
  echo "The demonstration mailbox did not start: $(cat "$demo/start.done")" >&2
  exit 1
fi
stop_demo() { bash tests/support/dovecot.sh stop "$demo" >/dev/null; rm -rf "$demo"; }
if [ ! -f "$home/Server.TW" ]; then
  printf '# POP3 Servers V1.10\nSdemo,127.0.0.1,%s,demo,0,00900,00000,16384,x,1,chimes.wav\n' "$port" \
    >"$home/Server.TW"
  rm -f "$home"/uidl*.tw
fi

if [ -n "${DISPLAY:-}" ]; then
  trap stop_demo EXIT
  export WINEDEBUG=-all
  (cd "$home" && wine tarnwell.exe "$@")
  exit 0
fi

source scripts/wine-env.sh
wine_env_start
trap 'wine_env_stop; stop_demo' EXIT
(cd "$home" && wine tarnwell.exe "$@") &
for _ in $(seq 1 100); do
  xdotool search --name 'Tarnwell' >/dev/null 2>&1 && break
  sleep 0.1
done
sleep "${TARNWELL_RUN_SECONDS:-5}"
import -window root "$home/screenshot.png"
echo "Tarnwell ran under Wine on a private display and checked a demonstration mailbox;"
echo "screenshot: $home/screenshot.png"
