#!/usr/bin/env python3
"""The speed goals' table: tarnwell-check beside the floor client and mpop -s on a Dovecot on
loopback, in rounds that take the clients in a new order each time. A steady check (every id
seen) of 1,000 to 100,000 messages, and a first check that finds 1,000 new of 10,000, against
the floor fetching the same TOPs in one write. Medians of the rounds, the ratio to the floor
as the median of each round's own ratio (paired), and the goal beside each figure.
Usage: speed_table.py BUILD_DIR ROUNDS [N...]"""
import os
import random
import shutil
import statistics
import sys

import peers

GOAL_STEADY_WALL = 1.02  # times the floor's wall time
GOAL_STEADY_CPU = 0.40   # times mpop -s's CPU time
GOAL_FIRST_WALL = 1.05
NEW = 1000


def paired(samples, client, reference, field):
    return statistics.median(a[field] / b[field] for a, b in zip(samples[client], samples[reference]))


def rounds(clients, count, prepare, shuffle):
    samples = {c.name: [] for c in clients}
    for _ in range(count):
        order = list(clients)
        shuffle.shuffle(order)
        for client in order:
            prepare(client)
            samples[client.name].append(client.run())
    return samples


def steady(build, count, runs):
    server = peers.Server(count)
    clients = [peers.Peer(name, build, server.port) for name in ("tarnwell-check", "floor", "mpop -s")]
    try:
        for client in clients * 2:  # the second run leaves each client's seen state full
            client.run()
        for client in clients:
            client.save()
        return rounds(clients, runs, lambda c: c.restore(), random.Random(count))
    finally:
        server.stop()
        for client in clients:
            shutil.rmtree(client.home, ignore_errors=True)


def first_check(build, count, runs):
    server = peers.Server(count - NEW)
    check = peers.Peer("tarnwell-check", build, server.port)
    floor = peers.Peer("floor", build, server.port)
    floor.argv.append(str(NEW))
    try:
        check.run()
        check.run()
        check.save()  # the cache of the messages before the new ones
        server.deliver(NEW)
        return rounds([check, floor], runs, lambda c: c.restore(), random.Random(-count))
    finally:
        server.stop()
        for client in (check, floor):
            shutil.rmtree(client.home, ignore_errors=True)


def verdict(value, goal):
    return "yes" if value <= goal else "no"


def main():
    build, runs = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    counts = [int(n) for n in sys.argv[3:]] or [1000, 10000, 50000, 100000]
    print("| case | Tarnwell ms | floor ms | mpop -s ms | figure | goal | met |")
    print("|---|---:|---:|---:|---|---|---|")
    for count in counts:
        s = steady(build, count, runs)
        wall = {name: statistics.median(r[0] for r in runs_) * 1000 for name, runs_ in s.items()}
        ratio = paired(s, "tarnwell-check", "floor", 0)
        cpu = statistics.median(r[1] for r in s["tarnwell-check"]) / max(
            statistics.median(r[1] for r in s["mpop -s"]), 1e-9)
        print("| steady %d, wall | %.1f | %.1f | %.1f | %.3fx floor | <= %.2fx | %s |" % (
            count, wall["tarnwell-check"], wall["floor"], wall["mpop -s"], ratio, GOAL_STEADY_WALL,
            verdict(ratio, GOAL_STEADY_WALL)))
        print("| steady %d, CPU | | | | %.2fx mpop -s | <= %.2fx | %s |" % (
            count, cpu, GOAL_STEADY_CPU, verdict(cpu, GOAL_STEADY_CPU)))
        sys.stdout.flush()
    f = first_check(build, 10000, runs)
    ratio = paired(f, "tarnwell-check", "floor", 0)
    print("| first check, %d new of 10000 | %.1f | %.1f | | %.3fx floor | <= %.2fx | %s |" % (
        NEW, statistics.median(r[0] for r in f["tarnwell-check"]) * 1000,
        statistics.median(r[0] for r in f["floor"]) * 1000, ratio, GOAL_FIRST_WALL,
        verdict(ratio, GOAL_FIRST_WALL)))


if __name__ == "__main__":
    main()
