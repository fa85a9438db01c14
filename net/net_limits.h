// The connection's bounds on what a server (or the name service) can make it hold or spend
// at a time. The sessions' bounds are in core/limits.h; these are below the core, since the
// connection cannot see it.
#pragma once

enum {
  // The addresses of one name a connection tries, and the head start each attempt has
  // before the next begins beside it (RFC 8305's connection attempt delay).
  HOST_ADDRESSES_MAX = 8,
  // The longest name looked up (a DNS name has at most 253 characters).
  HOST_NAME_MAX_BYTES = 255,
  CONNECT_ATTEMPT_DELAY_MS = 250,
  // The block one recv reads: a listing of 10,000 ids (some 250 KB) in 16 reads.
  READ_BLOCK = 16384,
  // The most one network event reads before the message loop runs again. A stream that has
  // spent budgets for READ_STREAM_MS since its last pause pauses for READ_PAUSE_MS, so that
  // the loop's timer messages, which come after every posted FD_READ, wait for no stream.
  READ_BUDGET = 65536,
  READ_PAUSE_MS = 10,
  READ_STREAM_MS = 50,
  // An HTTPS request's bounds: the URL, the form it posts, the response it reads (a token
  // response is a few kilobytes, a Microsoft token up to about 6), and how many requests may
  // be under way at once (one per mailbox at most; more wait for their retry).
  HTTPS_URL_SIZE = 2048,
  HTTPS_FORM_SIZE = 16384,
  HTTPS_RESPONSE_MAX_BYTES = 65536,
  HTTPS_SLOTS = 16,
  // WinHTTP's time limits for a request, in milliseconds: the name lookup, the connection,
  // sending, and each wait for the answer.
  HTTPS_CONNECT_MS = 15000,
  HTTPS_RECEIVE_MS = 30000
};

// TCP keep-alive on each connection: the first probe after KEEPALIVE_IDLE_MS without a byte
// either way, then one each KEEPALIVE_INTERVAL_MS (Windows gives up after 10 unanswered).
// The session's own time limits end a silent check sooner; the probes find a peer that is
// gone (a sleeping machine, a dropped router entry) where the limits would not yet.
enum { KEEPALIVE_IDLE_MS = 60000, KEEPALIVE_INTERVAL_MS = 10000 };
