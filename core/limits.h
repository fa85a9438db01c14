// The ranges the numbers a user gives must lie in: the dialogs refuse what lies outside, and
// the configuration file reads a value outside as the default named here, so that a
// hand-written file cannot make a mailbox be checked every second or never.
#pragma once

#include <cstdint>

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
