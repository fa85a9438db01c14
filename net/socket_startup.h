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
typedef uint32_t (*zLocalAddressLookup)(char* buffer, int size);
extern zLocalAddressLookup GLBLocalAddressLookup;
