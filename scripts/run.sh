#!/usr/bin/env bash
# Builds tarnwell.exe and runs it under Wine.
#   scripts/run.sh --help                         prints this and exits
#   scripts/run.sh [--reset] [program switches]   the demonstration: a POP3 mailbox on a local
#       Dovecot (127.0.0.1), checked every minute, into which a new message is delivered
#       every minute while the program runs; its program directory is build/run
#   scripts/run.sh --dir DIR [program switches]   the program on a directory of your own (your
#       own mailboxes; no demonstration server)
# --reset puts the demonstration mailbox back in place of whatever build/run holds; so does a
# build/run whose settings hold no mailbox. On a desktop (DISPLAY set) the program runs until
# you exit it; without one it runs on a private Xvfb for TARNWELL_RUN_SECONDS (default 10),
# a screenshot is taken and the program is closed. Interrupted, the command closes the
# program (which saves its settings); the demonstration server is stopped when the program
# ends, and the command exits with the program's exit code (130 or 143 when interrupted).
# TARNWELL_DEMO_PORT sets the demonstration server's port (default 21110), for when another
# program holds that one. For the demonstration's own test: TARNWELL_RUN_EXE (a built exe: no
# build), TARNWELL_RUN_HOME (instead of build/run), TARNWELL_DEMO_EVERY (seconds between
# deliveries, default 60).
set -euo pipefail

# The usage is the comment above, printed before anything is built or started.
for argument in "$@"; do
  case "$argument" in
    -h|--help) sed -n '2,/^set -euo pipefail$/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
  esac
done

cd "$(dirname "$0")/.."
source scripts/wine-env.sh

reset=""
own_dir=""
switches=()
while [ $# -gt 0 ]; do
  case "$1" in
    --reset) reset=1; shift ;;
    --dir)
      [ $# -ge 2 ] || { echo "--dir needs a directory" >&2; exit 2; }
      own_dir=$2; shift 2 ;;
    *) switches+=("$1"); shift ;;
  esac
done
if [ -n "$reset" ] && [ -n "$own_dir" ]; then
  echo "--reset sets up the demonstration in build/run; it does not touch a directory of yours" >&2
  exit 2
fi

exe=${TARNWELL_RUN_EXE:-}
if [ -z "$exe" ]; then
  scripts/install-deps.sh
  mkdir -p build
  echo "Building tarnwell.exe (log: build/run-build.log)"
  if ! { cmake --preset win32 && cmake --build --preset win32 --target tarnwell; } >build/run-build.log 2>&1; then
    tail -n 30 build/run-build.log >&2
    echo "The build failed; the whole log is build/run-build.log" >&2
    exit 1
  fi
  exe="$PWD/build/win32/app/tarnwell.exe"
fi

# The program keeps its files (settings, caches, trace) in its own directory, and finds
# chimes.wav there.
if [ -n "$own_dir" ]; then
  mkdir -p "$own_dir"
  home=$(cd "$own_dir" && pwd)
else
  home=${TARNWELL_RUN_HOME:-$PWD/build/run}
  mkdir -p "$home"
fi
cp "$exe" "$home/tarnwell.exe"
[ -f "$home/chimes.wav" ] || scripts/make_chimes.sh "$home/chimes.wav"

# Whether the settings hold a mailbox. A plain file is read as it is. An enciphered one is
# what the program saved, and the program keeps one cache file uidlNNNN.tw per mailbox in
# the settings, written with every save and removed with the mailbox.
holds_mailbox() {
  local settings="$home/Server.TW"
  [ -s "$settings" ] || return 1
  if [ "$(head -c 1 "$settings")" = "#" ]; then
    grep -q '^S' "$settings"
  else
    compgen -G "$home/uidl*.tw" >/dev/null
  fi
}

demo=""
deliverer=""
cleanup() {
  if [ -n "$deliverer" ]; then kill "$deliverer" 2>/dev/null || true; wait "$deliverer" 2>/dev/null || true; fi
  if [ -n "$demo" ]; then
    bash tests/support/dovecot.sh stop "$demo" >/dev/null
    rm -rf "$demo"
    echo "Stopped the demonstration server."
  fi
  if [ -n "${TARNWELL_WINE_ROOT:-}" ]; then wine_env_stop; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ -n "$own_dir" ]; then
  if holds_mailbox; then
    echo "Running Tarnwell on $home with the mailboxes of its settings."
  else
    echo "Running Tarnwell on $home; its settings hold no mailbox yet (add one: Mail > New Mailbox...)."
  fi
else
  port=${TARNWELL_DEMO_PORT:-21110}
  every=${TARNWELL_DEMO_EVERY:-60}
  if [ -n "$reset" ] || ! holds_mailbox; then
    # The demonstration mailbox, plain so that it can be read here: user demo, password demo,
    # checked every 60 seconds. The program saves it enciphered on exit.
    printf '# POP3 Servers V1.10\nSdemo,127.0.0.1,%s,demo,0,00060,00000,16384,x,1,chimes.wav\n' "$port" \
      >"$home/Server.TW"
    rm -f "$home"/uidl*.tw "$home"/Server.TW.bad*
    echo "Set up the demonstration mailbox in $home/Server.TW: user demo on 127.0.0.1 port $port, checked every minute."
  else
    echo "Left the settings in $home/Server.TW alone: they hold mailboxes (scripts/run.sh --reset brings back the demonstration mailbox)."
  fi
  demo=$(mktemp -d /tmp/tarnwell-demo.XXXXXX)
  bash tests/support/dovecot.sh start "$demo" "$port" demo demo 3 >/dev/null
  if ! grep -q ok "$demo/start.done"; then
    echo "The demonstration server did not start: $(cat "$demo/start.done")" >&2
    exit 1
  fi
  echo "Started the demonstration server: Dovecot on 127.0.0.1 port $port, 3 messages for demo;"
  echo "a new message arrives every $every seconds while the program runs."
  # As a mail server receives mail: one message at a time, numbered on from the first three.
  # Ended, it ends its pause too, so that no sleep outlives the command.
  (
    trap - EXIT INT
    trap 'kill "$pause" 2>/dev/null; exit 0' TERM
    number=4
    while :; do
      sleep "$every" &
      pause=$!
      wait "$pause"
      bash tests/support/dovecot.sh deliver "$demo" 1 "$number" >/dev/null
      echo "Delivered message $number to the demonstration mailbox."
      number=$((number + 1))
    done
  ) &
  deliverer=$!
fi

# The program runs in the background, so that an interrupt reaches this command while it
# waits: the program is then closed as Windows closes a program's windows (it saves its
# settings and ends), and the server stopped.
program=""
close_program() {
  [ -n "$program" ] || return 0
  wine taskkill /im tarnwell.exe >/dev/null 2>&1 || true
  wait "$program" 2>/dev/null || true
}
interrupted() {  # EXIT_CODE
  echo "Interrupted: closing Tarnwell."
  close_program
  exit "$1"
}
trap 'interrupted 130' INT
trap 'interrupted 143' TERM

code=0
if [ -n "${DISPLAY:-}" ]; then
  export WINEPREFIX=${WINEPREFIX:-$HOME/.wine}
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
  echo "Wine prefix: $WINEPREFIX (display $DISPLAY). Exit the program from its Mail menu."
  (cd "$home" && exec wine tarnwell.exe "${switches[@]}") &
  program=$!
  wait "$program" || code=$?
else
  echo "No DISPLAY: preparing a private Wine prefix and Xvfb (about 15 seconds)."
  wine_env_start
  echo "Wine prefix: $WINEPREFIX (private, removed at the end)."
  (cd "$home" && exec wine tarnwell.exe "${switches[@]}") &
  program=$!
  sleep "${TARNWELL_RUN_SECONDS:-10}" &
  wait $!
  import -window root "$home/screenshot.png"
  echo "Screenshot: $home/screenshot.png"
  wine taskkill /im tarnwell.exe >/dev/null 2>&1 || true
  wait "$program" || code=$?
fi
program=""
echo "Tarnwell ended with exit code $code."
exit "$code"
