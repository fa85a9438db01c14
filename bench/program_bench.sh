#!/usr/bin/env bash
# Figures of the running program, on this machine: start-up to the first paint of the main
# window under Wine, the resident memory of the running program under Wine and natively, and
# the CPU it uses while idle, scaled to an hour. The program watches one mailbox on a local
# Dovecot, checked every 15 minutes: the idle span follows its first check, so what it costs
# is the one-second tick and the countdown's repaint. Nothing is asserted.
#   bench/program_bench.sh WIN32_EXE STARTUP_BENCH_EXE NATIVE_EXE
# TARNWELL_BENCH_IDLE_SECONDS sets the idle span (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
win_exe=$1 startup_bench=$2 native_exe=$3
idle=${TARNWELL_BENCH_IDLE_SECONDS:-60}

echo "Machine: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(nproc) CPUs," \
  "$(awk '/^MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo);" \
  "Debian $(cat /etc/debian_version), $(wine --version), kernel $(uname -r)"

work=$(mktemp -d /tmp/tarnwell-bench.XXXXXX)
server="$work/dovecot"
mkdir -p "$server"
port=21190
bash tests/support/dovecot.sh start "$server" "$port" bench bench 3 >/dev/null
grep -q ok "$server/start.done" || { echo "Dovecot did not start: $(cat "$server/start.done")"; exit 1; }
source scripts/wine-env.sh
cleanup() {
  bash tests/support/dovecot.sh stop "$server" >/dev/null
  wine_env_stop
  rm -rf "$work"
}
trap cleanup EXIT
wine_env_start

settings() {  # DIR: a program directory with the one mailbox
  mkdir -p "$1"
  printf '# POP3 Servers V1.10\nSbench,127.0.0.1,%s,bench,0,00900,00000,16384,x,1,chimes.wav\n' "$port" >"$1/Server.TW"
  rm -f "$1"/uidl*.tw
}
# CPU seconds used so far by all threads of a process, to the nanosecond (the scheduler's
# account; /proc/PID/stat counts in ticks of 10 ms).
cpu_of() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ total += $1 } END { printf "%.6f\n", total / 1e9 }'; }
rss_of() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }  # kB
# The wineserver of this prefix: every message and timer of a Wine program passes through it.
wineserver_pid() {
  local pid
  for pid in $(pgrep wineserver); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
      echo "$pid"
      return
    fi
  done
}

echo
echo "Start-up under Wine (a warm prefix; from CreateProcess):"
settings "$work/startup"
cp "$win_exe" "$work/startup/tarnwell.exe"
wine "$startup_bench" "Z:$work/startup/tarnwell.exe" 5 | tr -d '\r'

# RSS after the first check, CPU over the idle span: PID of a running program, then a label.
measure() {
  local pid=$1 label=$2 extra_pid=${3:-}
  sleep 5
  local rss cpu0 cpu1 extra0=0 extra1=0
  rss=$(rss_of "$pid")
  cpu0=$(cpu_of "$pid")
  [ -n "$extra_pid" ] && extra0=$(cpu_of "$extra_pid")
  sleep "$idle"
  cpu1=$(cpu_of "$pid")
  [ -n "$extra_pid" ] && extra1=$(cpu_of "$extra_pid")
  awk -v label="$label" -v rss="$rss" -v c0="$cpu0" -v c1="$cpu1" -v e0="$extra0" -v e1="$extra1" \
    -v span="$idle" -v extra="$extra_pid" 'BEGIN {
      printf "%-8s resident %6.1f MB   idle CPU %6.1f s per hour", label, rss / 1024, (c1 - c0) * 3600 / span
      if (extra != "") printf " (+ %.1f s in wineserver)", (e1 - e0) * 3600 / span
      printf "\n"
    }'
}

echo
echo "The running program, one mailbox, idle CPU measured over ${idle} s:"
settings "$work/wine"
cp "$win_exe" "$work/wine/tarnwell.exe"
(cd "$work/wine" && exec wine tarnwell.exe) &
program=$!
measure "$program" "Wine" "$(wineserver_pid)"
wine taskkill /im tarnwell.exe >/dev/null 2>&1 || true
wait "$program" || true

settings "$work/native"
cp "$native_exe" "$work/native/tarnwell"
exit_ms=$(( (idle + 10) * 1000 ))
# The stand-in's single-instance mutex is a lock file of the user's: while another native
# Tarnwell runs on this machine (a test, say), this one ends at once. It is started again
# until it stays.
for _ in $(seq 1 120); do
  (cd "$work/native" && TARNWELL_STANDIN_EXIT_MS=$exit_ms exec ./tarnwell) &
  program=$!
  sleep 1
  kill -0 "$program" 2>/dev/null && break
  wait "$program" || true
  program=""
done
if [ -n "$program" ]; then
  measure "$program" "native"
  wait "$program" || true
else
  echo "native   another native Tarnwell held the single-instance lock for two minutes"
fi
