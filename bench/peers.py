#!/usr/bin/env python3
"""The side-by-side benchmark: Dovecot on loopback with N messages, and in one interleaved
run tarnwell-check, the floor client, mpop -s (pipelined and not), fetchmail -c and the
poplib peer, in three scenarios: first check (all new), steady (nothing new) and steady
plus 3 new. Whole-process wall time, CPU time and peak RSS, medians of RUNS runs, and the
ratios to the floor and to mpop. Each round takes the clients in another order (a fixed
seed per N). Prints a Markdown table.
Usage: peers.py BUILD_DIR RUNS N..."""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOVECOT = os.path.join(ROOT, "tests", "support", "dovecot.sh")
USER, PASSWORD = "tester", "secret"


def run_timed(argv, cwd, env=None):
    # GNU time stands between: a child forked from this Python process would report the
    # parent's size as its peak. The CPU time is wait4's, which counts the program too.
    rss_file = os.path.join(cwd, ".rss")
    start = time.perf_counter()
    child = subprocess.Popen(["/usr/bin/time", "-f", "%M %x", "-o", rss_file] + argv, cwd=cwd, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    with open(rss_file) as f:
        fields = f.read().split()
    return wall, usage.ru_utime + usage.ru_stime, int(fields[-2]) / 1024.0, int(fields[-1])


def plain_message(i):
    return ("From: Sender %d <sender%d@example.org>\nTo: tester@example.org\nSubject: Message %d\n"
            "Date: Mon, 21 Dec 2026 10:00:00 +0000\n\nBody of message %d.\n" % (i, i, i, i))


class Server:
    """Dovecot with count messages; message(i) is the text of message i."""

    def __init__(self, count, port=None, message=plain_message):
        self.dir = tempfile.mkdtemp(prefix="tarnwell-bench-")
        os.chmod(self.dir, 0o755)
        self.port = port or 20000 + os.getpid() % 20000
        self.message = message
        self.delivered = 0
        self.command("start", str(self.port), USER, PASSWORD, "0")
        self.deliver(count)

    def command(self, *args):
        subprocess.run(["/bin/bash", DOVECOT, args[0], self.dir] + list(args[1:]), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(self.dir, args[0] + ".done")) as f:
            if not f.read().startswith("ok"):
                raise SystemExit("dovecot " + args[0] + " failed")

    def deliver(self, count):
        # Written here rather than by the helper's shell loop: 100,000 files in seconds.
        with open(os.path.join(self.dir, "maildir")) as f:
            maildir = f.read().strip()
        stamp = int(time.time())
        for i in range(self.delivered + 1, self.delivered + count + 1):
            name = os.path.join(maildir, "new", "%d.M%07d.bench" % (stamp, i))
            with open(name, "wb") as f:
                f.write(self.message(i).encode("latin-1"))
            shutil.chown(name, "dovecot", "dovecot")
        self.delivered += count

    def remove_last(self, count):
        with open(os.path.join(self.dir, "maildir")) as f:
            maildir = f.read().strip()
        for sub in ("new", "cur"):
            for name in os.listdir(os.path.join(maildir, sub)):
                number = int(name.split(".M")[1][:7])
                if number > self.delivered - count:
                    os.remove(os.path.join(maildir, sub, name))
        self.delivered -= count

    def stop(self):
        self.command("stop")
        shutil.rmtree(self.dir, ignore_errors=True)


class Peer:
    """One client with a home of its own; prime() makes its state that of a steady check."""

    def __init__(self, name, build, port):
        self.name = name
        self.home = tempfile.mkdtemp(prefix="tarnwell-peer-")
        self.env = dict(os.environ, HOME=self.home)
        self.state = []  # the files that hold what the client has seen
        if name == "tarnwell-check":
            with open(os.path.join(self.home, "Server.TW"), "w") as f:
                f.write("# POP3 Servers V1.10\nB15360 0000000060\nI2\nS%s,127.0.0.1,%d,%s,0,00900,00000,16384,x,1,"
                        "chimes.wav\n" % (USER, port, PASSWORD))
            self.argv = [os.path.join(build, "check", "tarnwell-check"), "--dir", self.home]
            self.state = ["uidl0001.tw"]
        elif name == "floor":
            self.argv = [os.path.join(build, "bench", "floor_client"), str(port), USER, PASSWORD]
        elif name.startswith("mpop"):
            with open(os.path.join(self.home, ".mpoprc"), "w") as f:
                f.write("account default\nhost 127.0.0.1\nport %d\nuser %s\npassword %s\ntls off\nauth user\n"
                        "uidls_file %s/uidls\ndelivery mbox %s/mbox\nkeep on\nonly_new on\n"
                        % (port, USER, PASSWORD, self.home, self.home))
            os.chmod(os.path.join(self.home, ".mpoprc"), 0o600)
            self.argv = ["mpop", "-s", "-q"] + (["--pipelining=off"] if name.endswith("off") else [])
            self.state = ["uidls"]
        elif name == "fetchmail -c":
            with open(os.path.join(self.home, ".fetchmailrc"), "w") as f:
                f.write("set no syslog\npoll 127.0.0.1 service %d protocol pop3 uidl user %s password %s\n"
                        % (port, USER, PASSWORD))
            os.chmod(os.path.join(self.home, ".fetchmailrc"), 0o600)
            self.argv = ["fetchmail", "-c", "-s", "--nosslcertck"]
            self.state = [".fetchids"]
        elif name == "poplib":
            self.argv = [sys.executable, os.path.join(ROOT, "bench", "poplib_check.py"), str(port), USER, PASSWORD,
                         os.path.join(self.home, "cache")]
            self.state = ["cache"]
        self.saved = {}

    def forget(self):
        for name in self.state:
            path = os.path.join(self.home, name)
            if os.path.exists(path):
                os.remove(path)

    def save(self):
        self.saved = {}
        for name in self.state:
            path = os.path.join(self.home, name)
            if os.path.exists(path):
                with open(path, "rb") as f:
                    self.saved[name] = f.read()

    def restore(self):
        self.forget()
        for name, data in self.saved.items():
            with open(os.path.join(self.home, name), "wb") as f:
                f.write(data)

    def run(self):
        return run_timed(self.argv, self.home, self.env)


PEERS = ["tarnwell-check", "floor", "mpop -s", "mpop -s pipelining off", "fetchmail -c", "poplib"]


def measure(build, runs, count):
    server = Server(count)
    peers = [Peer(name, build, server.port) for name in PEERS]
    results = {}
    shuffle = random.Random(count)
    try:
        for peer in peers:  # warm Dovecot's index and every client's cache
            peer.run()
        # Steady state: every client has seen the listing.
        for peer in peers:
            peer.run()
            peer.save()
        scenarios = [("first check", lambda p: p.forget()), ("steady", lambda p: p.restore())]
        scenarios.append(("steady + 3 new", lambda p: p.restore()))
        for scenario, prepare in scenarios:
            if scenario == "steady + 3 new":
                server.deliver(3)
            samples = {p.name: [] for p in peers}
            for _ in range(runs):
                # Each round in another order: a session after one that fetched headers
                # waits for Dovecot's index work, and no client should always be that one.
                order = list(peers)
                shuffle.shuffle(order)
                for peer in order:
                    prepare(peer)
                    samples[peer.name].append(peer.run())
            results[scenario] = samples
    finally:
        server.stop()
        for peer in peers:
            shutil.rmtree(peer.home, ignore_errors=True)
    return results


def main():
    build, runs, counts = os.path.abspath(sys.argv[1]), int(sys.argv[2]), [int(n) for n in sys.argv[3:]]
    print("| N | scenario | client | wall ms | CPU ms | peak RSS MB | wall / floor | CPU / mpop -s | exit |")
    print("|---|---|---|---|---|---|---|---|---|")
    for count in counts:
        for scenario, samples in measure(build, runs, count).items():
            median = {name: [statistics.median(s[i] for s in runs_) for i in range(3)] + [runs_[-1][3]]
                      for name, runs_ in samples.items()}
            floor_wall = median["floor"][0]
            mpop_cpu = median["mpop -s"][1]
            for name in PEERS:
                wall, cpu, rss, code = median[name]
                print("| %d | %s | %s | %.1f | %.1f | %.1f | %.2f | %s | %d |" % (
                    count, scenario, name, wall * 1000, cpu * 1000, rss, wall / floor_wall,
                    "%.2f" % (cpu / mpop_cpu) if mpop_cpu > 0 else "-", code))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
