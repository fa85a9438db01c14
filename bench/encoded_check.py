#!/usr/bin/env python3
"""The cost of decoding in a first check: tarnwell-check's first check (no cache: every
message new, the first 1,000 fetched with TOP, their summaries decoded and printed) of a
Dovecot mailbox of N messages whose first 1,000 have encoded From and Subject fields (RFC
2047, B and Q, in ten charsets, some folded over two lines), beside the same check of a
mailbox whose fields are plain ASCII of the same lengths. Rounds alternate between the two
in an order shuffled with a fixed seed; medians of wall and CPU time of each program given
(a build of tarnwell-check, or a tarnwell-check.exe, run under Wine in the prefix that
scripts/wine-env.sh started). Prints a Markdown table.
Usage: encoded_check.py RUNS N LABEL PROGRAM [LABEL PROGRAM]..."""
import base64
import os
import random
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peers import PASSWORD, USER, Server, run_timed  # noqa: E402

ENCODED = 1000
# (charset, encoding, name, subject): each text in its charset, B or Q.
SHAPES = [
    ("UTF-8", "B", "Jürgen Müller", "Äpfel und Birnen 🍎"),
    ("ISO-8859-1", "Q", "René Lefèvre", "Café crème à la carte"),
    ("ISO-2022-JP", "B", "山田太郎", "会議の議事録について"),
    ("GB18030", "B", "王小明", "关于明天会议的通知"),
    ("KOI8-R", "B", "Иван Петров", "Привет из Москвы"),
    ("Shift_JIS", "B", "佐藤花子", "お見積もりのご依頼"),
    ("EUC-KR", "B", "김민수", "회의 일정 안내"),
    ("windows-1256", "Q", "محمد علي", "مرحبا بكم في الاجتماع"),
    ("ISO-8859-7", "Q", "Γιώργος Παπαδόπουλος", "Καλημέρα από την Αθήνα"),
    ("Big5", "B", "陳大文", "繁體中文郵件測試"),
]


def encoded_word(charset, encoding, text):
    data = text.encode(charset)
    if encoding == "B":
        return "=?%s?B?%s?=" % (charset, base64.b64encode(data).decode("ascii"))
    q = "".join(chr(b) if (chr(b).isalnum() and b < 0x80) else "_" if b == 0x20 else "=%02X" % b for b in data)
    return "=?%s?Q?%s?=" % (charset, q)


def encoded_fields(i):
    charset, encoding, name, subject = SHAPES[i % len(SHAPES)]
    sender = '%s <sender%d@example.org>' % (encoded_word(charset, encoding, name), i)
    if i % 2 == 0:
        # The subject in two encoded words on two lines, split between its characters.
        half = len(subject) // 2
        subject = encoded_word(charset, encoding, subject[:half]) + "\n " + encoded_word(
            charset, encoding, subject[half:] + " %d" % i)
    else:
        subject = encoded_word(charset, encoding, subject + " %d" % i)
    return sender, subject


def message(sender, subject, i):
    return ("From: %s\nTo: tester@example.org\nSubject: %s\nDate: Mon, 21 Dec 2026 10:00:00 +0000\n"
            "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n\nBody of message %d.\n"
            % (sender, subject, i))


def encoded_message(i):
    if i > ENCODED:
        return plain_fields_message(i)
    sender, subject = encoded_fields(i)
    return message(sender, subject, i)


def plain_fields_message(i):
    # ASCII fields of the same lengths as the encoded message's, folded alike.
    sender, subject = encoded_fields(i)
    if i > ENCODED:
        sender, subject = "Sender %d <sender%d@example.org>" % (i, i), "Message %d" % i
    plain_sender = ("Sender %d " % i).ljust(len(sender) - len("<sender%d@example.org>" % i), "s")
    lines = subject.split("\n ")
    plain_subject = "\n ".join(("Message %d " % i).ljust(len(line), "m") for line in lines)
    return message(plain_sender + "<sender%d@example.org>" % i, plain_subject, i)


class Check:
    """A tarnwell-check in a home of its own against one server; each run without a cache."""

    def __init__(self, program, port):
        self.home = tempfile.mkdtemp(prefix="tarnwell-encoded-")
        with open(os.path.join(self.home, "Server.TW"), "w") as f:
            f.write("# POP3 Servers V1.10\nB15360 0000000060\nI2\nS%s,127.0.0.1,%d,%s,0,00900,00000,16384,x,1,"
                    "chimes.wav\n" % (USER, port, PASSWORD))
        if program.endswith(".exe"):
            self.argv = ["wine", program, "--dir", "Z:" + self.home]
        else:
            self.argv = [program, "--dir", self.home]

    def run(self):
        cache = os.path.join(self.home, "uidl0001.tw")
        if os.path.exists(cache):
            os.remove(cache)
        wall, cpu, _, code = run_timed(self.argv, self.home)
        if code != 0:
            raise SystemExit("%s ended with %d" % (" ".join(self.argv), code))
        return wall, cpu


def main():
    runs, count = int(sys.argv[1]), int(sys.argv[2])
    programs = [(sys.argv[i], os.path.abspath(sys.argv[i + 1])) for i in range(3, len(sys.argv) - 1, 2)]
    base = 20000 + os.getpid() % 20000
    servers = {"plain": Server(count, base, plain_fields_message), "encoded": Server(count, base + 1, encoded_message)}
    checks = {}
    try:
        for label, program in programs:
            for kind, server in servers.items():
                checks[(label, kind)] = Check(program, server.port)
                checks[(label, kind)].run()  # Dovecot builds its index at the first session
        samples = {key: [] for key in checks}
        order = list(checks)
        shuffle = random.Random(count)
        for _ in range(runs):
            shuffle.shuffle(order)
            for key in order:
                samples[key].append(checks[key].run())
    finally:
        for server in servers.values():
            server.stop()
        for check in checks.values():
            shutil.rmtree(check.home, ignore_errors=True)
    print("| program | N | headers | wall ms, median | wall ms, range | CPU ms, median | wall / plain |")
    print("|---|---:|---|---:|---:|---:|---:|")
    for label, _ in programs:
        plain_wall = statistics.median(s[0] for s in samples[(label, "plain")])
        for kind in ("plain", "encoded"):
            walls = sorted(s[0] * 1000 for s in samples[(label, kind)])
            cpus = [s[1] * 1000 for s in samples[(label, kind)]]
            print("| %s | %d | %s | %.1f | %.1f to %.1f | %.1f | %.2f |" % (
                label, count, kind, statistics.median(walls), walls[0], walls[-1], statistics.median(cpus),
                statistics.median(walls) / (plain_wall * 1000)))


if __name__ == "__main__":
    main()
