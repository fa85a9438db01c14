// The connection's bounds on what a server (or the name service) can make it hold or spend
// at a time. The sessions' bounds are in core/limits.h; these are below the core, since the
// connection cannot see it.
#pragma once

enum {
  // The entry a name lookup writes its answer into.
  HOST_ENTRY_SIZE = 1024,
  // The block one recv reads.
  READ_BLOCK = 4096,
  // The most one network event reads before the message loop runs again. A stream that has
  // spent budgets for READ_STREAM_MS since its last pause pauses for READ_PAUSE_MS, so that
  // the loop's timer messages, which come after every posted FD_READ, wait for no stream.
  READ_BUDGET = 65536,
  READ_PAUSE_MS = 10,
  READ_STREAM_MS = 50
};

// TCP keep-alive on each connection: the first probe after KEEPALIVE_IDLE_MS without a byte
// either way, then one each KEEPALIVE_INTERVAL_MS (Windows gives up after 10 unanswered).
// The session's own time limits end a silent check sooner; the probes find a peer that is
// gone (a sleeping machine, a dropped router entry) where the limits would not yet.
enum { KEEPALIVE_IDLE_MS = 60000, KEEPALIVE_INTERVAL_MS = 10000 };
