#!/usr/bin/env python3
# The idle CPU of the running program: the program is started on a directory of its own with
# one mailbox on Dovecot (3 messages, checked every 15 minutes), left to settle, and the CPU
# time (user + system, from /proc) it and, under Wine, the wineserver use over a window of
# idle time is scaled to an hour.
#   idle_cpu.py native PROGRAM PORT       the native program
#   idle_cpu.py wine PROGRAM.exe PORT     the Windows program under Wine (WINEPREFIX, DISPLAY set)
import os
import shutil
import subprocess
import sys
import tempfile
import time

SETTLE, WINDOW = 15, 120


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def pids_named(names):
    """The processes of these names in this run's Wine prefix (other runs may have their own)."""
    prefix = ("WINEPREFIX=" + os.environ.get("WINEPREFIX", "")).encode()
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/comm" % entry) as f:
                    if f.read().strip() not in names:
                        continue
                with open("/proc/%s/environ" % entry, "rb") as f:
                    if prefix in f.read().split(b"\0"):
                        found.append(int(entry))
            except OSError:
                pass
    return found


def main():
    mode, program, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    home = tempfile.mkdtemp(prefix="tarnwell-idle-")
    shutil.copy(program, home)
    with open(os.path.join(home, "Server.TW"), "w") as f:
        f.write("# POP3 Servers V1.10\nB15360 0000000060\nI2\nStester,127.0.0.1,%d,secret,0,00900,00000,16384,x,1,"
                "chimes.wav\n" % port)
    name = os.path.basename(program)
    env = dict(os.environ, TARNWELL_STANDIN_EXIT_MS=str((SETTLE + WINDOW + 10) * 1000))
    argv = ["./" + name] if mode == "native" else ["wine", name]
    process = subprocess.Popen(argv, cwd=home, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(SETTLE)
    watched = [process.pid] if mode == "native" else pids_named([name[:15], "wineserver", "wineserver32"])
    before = {pid: cpu_seconds(pid) for pid in watched}
    time.sleep(WINDOW)
    after = {pid: cpu_seconds(pid) for pid in watched}
    used = sum(after[pid] - before[pid] for pid in watched)
    print("%s: %.3f s of CPU in %d s idle (processes %s), %.1f s per hour"
          % (mode, used, WINDOW, ", ".join(str(p) for p in watched), used * 3600 / WINDOW))
    process.terminate()
    process.wait()
    shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
