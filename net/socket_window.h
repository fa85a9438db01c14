// The hidden socket window and the table that maps its messages to sockets: message
// SOCK_MSG_RESOLVED + slot for a lookup, SOCK_MSG_SELECT + slot for a network event.
#pragma once

#include "net/socket.h"

extern zSocket* GLBSocketTable[SOCKET_SLOTS];
extern HWND GLBSocketWindow;
extern int GLBSocketClassRegistered;

// Registers the window class and makes the window, each once.
void registerSocketClass(HINSTANCE instance);
void createSocketWindow(HINSTANCE instance, HWND parent);

// The first free entry after storing socket there, or -1 when all are taken.
int32_t registerSocketSlot(zSocket* socket);
void releaseSocketSlot(int32_t index);

// A lookup whose socket was destroyed before it reported: its block stays allocated until
// the lookup's report for the task arrives in its slot, since the lookup's thread still
// writes into it, and the slot is given to no new socket meanwhile, so that the old report
// can never pass for a new socket's.
void adoptOrphanLookup(int32_t slot, HANDLE task, zHostAddresses* result);

LRESULT CALLBACK SocketWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
