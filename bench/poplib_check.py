#!/usr/bin/env python3
"""The benchmark's Python peer: what a Tarnwell check does, with poplib. It logs in, lists
the ids, fetches the header (TOP n 100) of up to 1,000 ids not in its cache file, stores the
listing as its cache and quits. Usage: poplib_check.py PORT USER PASSWORD CACHEFILE"""
import os
import poplib
import sys

port, user, password, cache_file = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
seen = set()
if os.path.exists(cache_file):
    with open(cache_file, "rb") as f:
        seen = {line.split(b" ", 1)[1] for line in f.read().split(b"\n") if b" " in line}
box = poplib.POP3("127.0.0.1", port)
box.user(user)
box.pass_(password)
count, _ = box.stat()
new = []
listing = []
if count > 0:
    _, listing, _ = box.uidl()
    new = [line.split(b" ", 1) for line in listing if line.split(b" ", 1)[1] not in seen]
    for number, _ in new[:1000]:
        box.top(int(number), 100)
box.quit()
with open(cache_file, "wb") as f:
    f.write(b"\n".join(listing))
sys.exit(0 if new else 1)
