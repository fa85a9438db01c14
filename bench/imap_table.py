#!/usr/bin/env python3
"""A steady IMAP check beside a steady POP3 one: one Dovecot with N messages serving both, and
in rounds that take the clients in a new order each time (speed_table's), tarnwell-check on
the mailbox by IMAP and by POP3, the IMAP floor (floor_imap.c: LOGIN, EXAMINE, UID SEARCH ALL,
LOGOUT in one write, the listing the program asks for) and the POP3 floor (floor_client.c).
Every client has seen the folder (nothing new). Medians of the rounds, wall and CPU; the ratios
are medians of each round's own ratio (paired).
Usage: imap_table.py BUILD_DIR ROUNDS [N...]   (N defaults to 50,000)"""
import os
import random
import shutil
import socket
import statistics
import sys

import peers
from speed_table import paired, rounds

IMAP_CHECK, IMAP_FLOOR, POP3_CHECK, POP3_FLOOR = "tarnwell-check IMAP", "floor IMAP", "tarnwell-check", "floor"


class ImapServer(peers.Server):
    """peers.Server with the harness's IMAP beside POP3 on a port of its own."""

    def __init__(self, count):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.imap_port = s.getsockname()[1]
        os.environ["IMAP_PORT"] = str(self.imap_port)
        try:
            super().__init__(count)
        finally:
            del os.environ["IMAP_PORT"]


def clients(build, server):
    imap_check = peers.Peer(POP3_CHECK, build, server.imap_port)
    imap_check.name = IMAP_CHECK
    with open(os.path.join(imap_check.home, "Server.TW"), "w") as f:
        f.write("# POP3 Servers V1.10\nB15360 0000000060\nI2\nS%s,127.0.0.1,%d,%s,0,00900,00000,00000,x,1,"
                "chimes.wav\nX1,protocol=IMAP\n" % (peers.USER, server.imap_port, peers.PASSWORD))
    imap_check.state = ["imap0001.tw"]
    imap_floor = peers.Peer(IMAP_FLOOR, build, server.imap_port)
    imap_floor.argv = [os.path.join(build, "bench", "floor_imap"), str(server.imap_port), peers.USER,
                       peers.PASSWORD, "INBOX", "search"]
    return [imap_check, imap_floor, peers.Peer(POP3_CHECK, build, server.port),
            peers.Peer(POP3_FLOOR, build, server.port)]


def steady(build, count, runs):
    server = ImapServer(count)
    everyone = clients(build, server)
    try:
        for client in everyone * 2:  # Dovecot's index built; the second run leaves each state full
            client.run()
        for client in everyone:
            client.save()
        return rounds(everyone, runs, lambda c: c.restore(), random.Random(count))
    finally:
        server.stop()
        for client in everyone:
            shutil.rmtree(client.home, ignore_errors=True)


def main():
    build, runs = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    counts = [int(n) for n in sys.argv[3:]] or [50000]
    print("| N | client | wall ms | CPU ms | exit | wall / IMAP floor | CPU / IMAP floor | wall / POP3 check "
          "| CPU / POP3 check | wall / POP3 floor |")
    print("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for count in counts:
        s = steady(build, count, runs)
        for name in (IMAP_CHECK, IMAP_FLOOR, POP3_CHECK, POP3_FLOOR):
            wall = statistics.median(r[0] for r in s[name]) * 1000
            cpu = statistics.median(r[1] for r in s[name]) * 1000
            print("| %d | %s | %.1f | %.1f | %d | %.2f | %.2f | %.2f | %.2f | %.2f |" % (
                count, name, wall, cpu, s[name][-1][3], paired(s, name, IMAP_FLOOR, 0),
                paired(s, name, IMAP_FLOOR, 1), paired(s, name, POP3_CHECK, 0), paired(s, name, POP3_CHECK, 1),
                paired(s, name, POP3_FLOOR, 0)))
        sys.stdout.flush()
    print("\n%d rounds; exit is the last round's (tarnwell-check: 1, nothing new; the floors: 0)." % runs)


if __name__ == "__main__":
    main()
