// Process-wide start-up of Windows Sockets and the local-address lookup.
#pragma once

#include <cstdint>

// 1 when WinSock is running (started now or earlier), 0 when it failed to start.
int startupSockets();
// Destroys the socket window and stops WinSock; once, at program end, after every socket.
void cleanupSockets();

extern int GLBSocketsStarted;
extern int GLBSocketsStarting;

// The first IPv4 address of the local host name in network byte order as it lies in memory,
// with its dotted form in buffer; 0 with the host name in buffer when the lookup fails.
uint32_t getLocalAddress(char* buffer, int size);

// How the mailbox check asks for the local address; tests replace it.
// - Called on the program's one thread by a mailbox's tick when its check is due: once per
//   mailbox before each check starts or is put off. It may block (getLocalAddress asks the
//   resolver for the host's own name), which holds the message loop for that time; it must
//   not re-enter the program (no message loop, no window).
// - The result is what getLocalAddress returns: an IPv4 address in network byte order, 0
//   when there is none. An address outside 127.0.0.0/8 means the machine is connected; with
//   BOC_ONLY_IF_CONNECTED set, any other result puts the check off for a minute.
// - buffer (size bytes, size > 0) receives a NUL-terminated text; the check does not read it.
typedef uint32_t (*zLocalAddressLookup)(char* buffer, int size);
extern zLocalAddressLookup GLBLocalAddressLookup;
