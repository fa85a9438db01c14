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

// The reminder period in seconds; 0 is no reminder.
const int32_t REMINDER_PERIOD_MAX = 0x7FFFFFFF;

// The longest wave-file path a field holds, without its terminating zero.
const int32_t REMINDER_TUNE_MAX_LENGTH = 255;

// The trace log's size at which it is renamed to twtrace.old (replacing an older one) and
// begins again: a server that sends without end fills at most twice this on the disk.
const uint32_t TRACE_LOG_MAX_BYTES = 4u * 1024u * 1024u;
