// Calendar time in whole seconds as the check cycle reads it. Everything that asks for the
// current time goes through currentTime(), so tests can set the clock.
#pragma once

#include <cstdint>

// The time source: seconds since 1970, as a 32-bit count.
// - Called on the program's one thread from the once-a-second timer (each mailbox's tick and
//   the controller's reminder), when a check is scheduled, when the main window paints each
//   mailbox's next check, and when the user asks for a check now: many times a second, so
//   it must be cheap and must not block.
// - It must not re-enter the program: no message loop, no window or dialog, no call back into
//   a mailbox or the controller. It may return the same value many times and need not
//   advance; it should not go backward within a check.
typedef uint32_t (*zTimeSource)();

// The time source's value, or the system clock's when none is set.
uint32_t currentTime();
// Replaces the system clock from now on; null restores it. Set before the first record ticks
// (a test's fixture sets it in its set-up and restores it in its tear-down).
void setTimeSource(zTimeSource source);
