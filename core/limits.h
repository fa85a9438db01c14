// The program's fixed sizes and ranges: the work area texts are formatted and copied in, and
// the ranges the numbers a user gives must lie in. The dialogs refuse a number outside its
// range, and the configuration file reads one as the default named here, so that a
// hand-written file cannot make a mailbox be checked every second or never.
#pragma once

#include <cstdint>

// The fixed work area a text is formatted or copied in, its terminating zero included: a
// line of a text buffer, a command to the server, a message summary, a field or line of the
// configuration file, a message to the user, a cell of a window. What does not fit is cut or
// refused, never written past the area.
const int32_t WORK_AREA_SIZE = 2048;

// A mailbox's port: a TCP port.
const int32_t PORT_MIN = 1;
const int32_t PORT_MAX = 65535;

// A mailbox's checking interval is held in 16-bit signed seconds: 0 to 546 whole minutes.
const int32_t CHECK_INTERVAL_MAX_MINUTES = 546;
const int32_t CHECK_INTERVAL_DEFAULT_SECONDS = 900;

// The retry period after a failed check, in seconds: 0 becomes the minimum, as the
// Preferences dialog makes it; a value that does not fit reads as the default.
const uint32_t RETRY_PERIOD_MIN = 10;
const uint32_t RETRY_PERIOD_MAX = 0x7FFFFFFF;
const uint32_t RETRY_PERIOD_DEFAULT = 60;

// Seconds from the end of a check whose mailbox was edited while it ran to the check of the
// new settings.
const uint32_t EDITED_RECHECK_SECONDS = 3;

// The reminder period in seconds; 0 is no reminder.
const int32_t REMINDER_PERIOD_MAX = 0x7FFFFFFF;

// The longest wave-file path a field holds, without its terminating zero.
const int32_t REMINDER_TUNE_MAX_LENGTH = 255;

// ---- What a server can make the program hold ----
// Each bound on what a server can make a check hold, keep or wait for. The connection's own
// bounds (the read loop and the lookup's entry) are below the core, in net/net_limits.h.

// Time limits in ticks of the one-second timer. A reply may take REPLY_TICKS of silence at
// a time, and REPLY_TOTAL_TICKS in all however steadily it arrives. After QUIT the session
// waits REPLY_TICKS for the close, whatever arrives meanwhile.
const int16_t CONNECT_TICKS = 30;
const int16_t REPLY_TICKS = 40;
const int32_t REPLY_TOTAL_TICKS = 600;

// The longest UIDL listing a session collects; past it the check fails like a refusal.
const uint32_t MAX_LISTING_BYTES = 8u * 1024u * 1024u;
// The part of a header text that is kept; the rest is read and dropped.
const uint32_t MAX_HEADER_BYTES = 64000;
// The part of a status line that is kept and judged; the rest is read to the line's end.
const uint32_t MAX_STATUS_LINE = 4096;
// A status line that has not ended within this many bytes ends the check as timed out.
const uint32_t MAX_STATUS_LINE_BYTES = 65536;

// The longest CAPA listing a session collects (RFC 2449 names a few dozen short lines);
// past it the check ends as one whose reply never came.
const uint32_t MAX_CAPA_BYTES = 16384;
// The longest AUTH command sent with its initial response (RFC 5034); a longer response
// goes on its own line after the server's empty challenge.
const uint32_t MAX_AUTH_COMMAND_BYTES = 255;

// What one IMAP response may make the reader hold (core/imap_reader.h). A line is one
// line of a response without its literals: a SEARCH answer of a large folder is one line,
// so it is given a listing's room. A literal keeps its first IMAP_MAX_LITERAL_BYTES (a
// header text's share) and the rest is read and dropped; a whole response keeps at most
// IMAP_MAX_RESPONSE_BYTES of lines and literals together.
const uint32_t IMAP_MAX_LINE_BYTES = MAX_LISTING_BYTES;
const uint32_t IMAP_MAX_LITERAL_BYTES = MAX_HEADER_BYTES;
const uint32_t IMAP_MAX_RESPONSE_BYTES = MAX_LISTING_BYTES;
// The most items (atoms, numbers, strings, lists) read from one response: a SEARCH answer of
// a million UIDs; past it the response is cut. An item takes 24 bytes, a byte of a hostile
// "(((" one item each.
const uint32_t IMAP_MAX_RESPONSE_ITEMS = 1u << 20;

// The most new messages one check fetches headers for; the rest are counted only.
const int32_t MAX_TOPS = 1000;

// The most header text a mailbox holds; past it the oldest texts are let go, their entries
// staying in place with an empty text.
const uint32_t MAILBOX_HEADER_BUDGET = 4u * 1024u * 1024u;
// The most summary text a mailbox holds until the user acknowledges; past it the oldest
// summaries go (the window shows only the first of them anyway).
const uint32_t MAILBOX_SUMMARY_BUDGET = 256u * 1024u;

// The trace log's size at which it is renamed to twtrace.old (replacing an older one) and
// begins again: a server that sends without end fills at most twice this on the disk.
const uint32_t TRACE_LOG_MAX_BYTES = 4u * 1024u * 1024u;
