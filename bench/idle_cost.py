#!/usr/bin/env python3
"""The cost of waiting for mail: the running program with 20 IMAP mailboxes on a Dovecot of its
own (20 users, empty folders, each mailbox checked every INTERVAL seconds), left alone for a
window of MINUTES after it settled. With `idle` Dovecot offers IDLE and every mailbox stays
connected; with `polled` Dovecot's capability list is the same without IDLE, so each mailbox
signs in, checks and logs out on its interval. Dovecot says "* OK Still here" to an IDLE every
2 minutes (its default imap_idle_notify_interval, which this run restores: the tests' harness
sets 10 seconds).
Measured over the window, in the processes watched (the program; under Wine, the program and
the prefix's wineserver): CPU seconds (user + system, /proc/PID/stat, exited threads included)
and wake-ups (voluntary + involuntary context switches of every thread, /proc/PID/task/*/status,
sampled every few seconds so that threads which end are counted up to their last sample); and
beside them Dovecot's CPU (every process of its session, those it reaped included) and its
logins.
  idle_cost.py measure native|wine idle|polled MINUTES INTERVAL PROGRAM RESULT.json
                                        one run (under Wine: WINEPREFIX and DISPLAY set)
  idle_cost.py table RESULT.json...     the table of runs"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from idle_cpu import cpu_seconds, pids_named

MAILBOXES = 20
SETTLE = 45      # seconds for the first checks and IDLEs to begin
SAMPLE = 5       # seconds between samples of the threads' context switches
NOTIFY = "imap_idle_notify_interval = 2 mins"
HERE = os.path.dirname(os.path.abspath(__file__))
DOVECOT = os.path.join(HERE, "..", "tests", "support", "dovecot.sh")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_file(path):
    with open(path) as f:
        return f.read()


class Dovecot:
    """The harness's Dovecot with IMAP, then restarted with this benchmark's settings: 20 users,
    Dovecot's own IDLE notification interval, and for `polled` no IDLE in its capabilities."""

    def __init__(self, kind):
        self.dir = tempfile.mkdtemp(prefix="tarnwell-idle-cost-")
        self.imap_port = free_port()
        env = dict(os.environ, IMAP_PORT=str(self.imap_port))
        subprocess.run(["bash", DOVECOT, "start", self.dir, str(free_port()), "user01", "secret", "0"],
                       env=env, check=True, stdout=subprocess.DEVNULL)
        if read_file(self.path("start.done")).strip() != "ok":
            raise SystemExit("Dovecot: " + read_file(self.path("start.done")))
        capability = self.capability()
        subprocess.run(["bash", DOVECOT, "stop", self.dir], check=True, stdout=subprocess.DEVNULL)
        config = read_file(self.path("dovecot.conf")).replace("imap_idle_notify_interval = 10 secs", NOTIFY)
        if kind == "polled":
            config += "imap_capability = %s\n" % " ".join(c for c in capability if c != "IDLE")
        with open(self.path("dovecot.conf"), "w") as f:
            f.write(config)
        with open(self.path("passwd"), "w") as f:
            f.writelines("user%02d:{PLAIN}secret\n" % n for n in range(1, MAILBOXES + 1))
        # The master of the first start may linger as a zombie, which Dovecot takes for a running one.
        os.remove(self.path("run/master.pid"))
        subprocess.run(["/usr/sbin/dovecot", "-c", self.path("dovecot.conf")], check=True)
        for _ in range(200):
            try:
                if self.capability():
                    break
            except OSError:
                time.sleep(0.05)
        self.master = int(read_file(self.path("run/master.pid")))

    def path(self, name):
        return os.path.join(self.dir, name)

    def capability(self):
        """The capabilities after login, as a client that signs in sees them."""
        with socket.create_connection(("127.0.0.1", self.imap_port), timeout=5) as s:
            peer = s.makefile("rwb")
            peer.readline()
            peer.write(b"a1 LOGIN user01 secret\r\na2 LOGOUT\r\n")
            peer.flush()
            words = peer.readline().decode().split("[CAPABILITY ", 1)[1].split("]", 1)[0].split()
            while peer.readline():
                pass
            return words

    def cpu_seconds(self):
        """The CPU of every process of Dovecot's session, those the master reaped included."""
        total = 0.0
        tick = os.sysconf("SC_CLK_TCK")
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                fields = read_file("/proc/%s/stat" % entry).rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[3]) != self.master:  # the session: the master leads its own
                continue
            total += (int(fields[11]) + int(fields[12])) / tick
            if int(entry) == self.master:
                total += (int(fields[13]) + int(fields[14])) / tick
        return total

    def logins(self):
        return read_file(self.path("dovecot.log")).count("imap-login: Info: Login: ")

    def connections(self):
        out = subprocess.run(["doveadm", "-c", self.path("dovecot.conf"), "who", "-1"],
                             capture_output=True, text=True).stdout
        return sum(1 for line in out.splitlines()[1:] if " imap " in " %s " % line)

    def stop(self):
        subprocess.run(["bash", DOVECOT, "stop", self.dir], stdout=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)


class Switches:
    """The context switches of a process's threads, each counted up to its last sample."""

    def __init__(self, pid):
        self.pid = pid
        self.last = {}

    def sample(self):
        try:
            threads = os.listdir("/proc/%d/task" % self.pid)
        except OSError:
            return
        for tid in threads:
            try:
                status = read_file("/proc/%d/task/%s/status" % (self.pid, tid))
            except OSError:
                continue
            self.last[tid] = sum(int(line.split()[1]) for line in status.splitlines()
                                 if line.split(":")[0].endswith("ctxt_switches"))

    def total(self):
        return sum(self.last.values())


def settings(port, interval):
    lines = ["# POP3 Servers V1.10", "B15360 0000000060", "I2"]
    for n in range(1, MAILBOXES + 1):
        lines.append("Suser%02d,127.0.0.1,%d,secret,0,%05d,00000,00000,x,%d,chimes.wav"
                     % (n, port, interval, n))
        lines.append("X%d,protocol=IMAP" % n)
    return "\n".join(lines) + "\n"


def measure(mode, kind, minutes, interval, program, result):
    window = minutes * 60
    server = Dovecot(kind)
    home = tempfile.mkdtemp(prefix="tarnwell-idle-cost-home-")
    shutil.copy(program, home)
    with open(os.path.join(home, "Server.TW"), "w") as f:
        f.write(settings(server.imap_port, interval))
    name = os.path.basename(program)
    # The stand-in's single-instance mutex in a session of this run's own, so that runs side by side
    # (and other Tarnwells on the machine) do not end this one.
    env = dict(os.environ, TARNWELL_STANDIN_EXIT_MS=str(int((SETTLE + window + 60) * 1000)),
               TARNWELL_STANDIN_SESSION=home)
    argv = ["./" + name] if mode == "native" else ["wine", name]
    process = subprocess.Popen(argv, cwd=home, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(SETTLE)
        names = {"program": [name[:15]], "wineserver": ["wineserver", "wineserver32"]}
        if mode == "native":
            watched = {"program": [process.pid]}
        else:
            watched = {part: pids_named(names[part]) for part in names}
        switches = {part: [Switches(pid) for pid in pids] for part, pids in watched.items()}
        for each in switches.values():
            for s in each:
                s.sample()

        def snapshot():
            return {"cpu": {part: sum(cpu_seconds(p) for p in pids) for part, pids in watched.items()},
                    "switches": {part: sum(s.total() for s in each) for part, each in switches.items()},
                    "dovecot_cpu": server.cpu_seconds(), "logins": server.logins(),
                    "connections": server.connections()}

        before = snapshot()
        end = time.time() + window
        while time.time() < end:
            time.sleep(min(SAMPLE, max(0, end - time.time())))
            for each in switches.values():
                for s in each:
                    s.sample()
        after = snapshot()
        alive = all(os.path.exists("/proc/%d" % pid) for pid in watched["program"])
    finally:
        process.terminate()
        process.wait()
        server.stop()
        shutil.rmtree(home, ignore_errors=True)
    per_hour = 3600.0 / window
    figures = {"mode": mode, "kind": kind, "minutes": minutes, "interval": interval, "alive": alive,
               "processes": {part: pids for part, pids in watched.items()},
               "connections": [before["connections"], after["connections"]],
               "logins_per_hour": (after["logins"] - before["logins"]) * per_hour,
               "dovecot_cpu_per_hour": (after["dovecot_cpu"] - before["dovecot_cpu"]) * per_hour}
    for part in watched:
        figures[part + "_cpu_per_hour"] = (after["cpu"][part] - before["cpu"][part]) * per_hour
        figures[part + "_wakeups_per_hour"] = (after["switches"][part] - before["switches"][part]) * per_hour
    with open(result, "w") as f:
        json.dump(figures, f, indent=1)
    print(json.dumps(figures))


def table(results):
    runs = [json.loads(read_file(path)) for path in results]
    print("| build | mailboxes | CPU s / h: program | wake-ups / h: program | CPU s / h: wineserver "
          "| wake-ups / h: wineserver | CPU s / h: Dovecot | logins / h | connections at start, end |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---|")
    for r in runs:
        wine = r["mode"] == "wine"
        print("| %s | %d %s, every %d s | %.2f | %.0f | %s | %s | %.2f | %.0f | %d, %d |%s" % (
            r["mode"], MAILBOXES, "IDLEing" if r["kind"] == "idle" else "polled", r["interval"],
            r["program_cpu_per_hour"], r["program_wakeups_per_hour"],
            "%.2f" % r["wineserver_cpu_per_hour"] if wine else "—",
            "%.0f" % r["wineserver_wakeups_per_hour"] if wine else "—",
            r["dovecot_cpu_per_hour"], r["logins_per_hour"], r["connections"][0], r["connections"][1],
            "" if r["alive"] else " (the program had ended)"))
    if runs:
        print("\n%g minutes per run after %d s to settle." % (runs[0]["minutes"], SETTLE))


if __name__ == "__main__":
    if sys.argv[1] == "measure":
        measure(sys.argv[2], sys.argv[3], float(sys.argv[4]), int(sys.argv[5]), sys.argv[6], sys.argv[7])
    else:
        table(sys.argv[2:])
