// The check targets' common driver: one mailbox record checked over the scripted connection,
// fed a server byte stream with ticks, closes and clock jumps taken from the same input, and
// judged by what must hold whatever the server sends.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: one byte of settings, then the server's bytes. The settings are the byte's low four
// bits: 1 puts a CR LF in the user name, 2 an LF in the password, 4 fails the lookup, 8
// refuses the connection. In the stream "~" starts an event: "~t" one tick, "~T" ten ticks,
// "~c" the server closes, "~j" the clock jumps 1000 s ahead, "~b" 1000 s back, "~s" the next
// check starts, "~~" a "~" sent by the server; other bytes go to the session as one block
// per run between events.
void runCheckInput(const uint8_t* data, size_t size, int16_t port);
