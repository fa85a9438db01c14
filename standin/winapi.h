// The stand-in for the subset of the Windows API that the program calls, for builds
// without Windows. Each declaration keeps the Windows name and the meaning the program
// relies on; the implementation sits on POSIX.
#pragma once

#include <cstdint>
#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef void* HANDLE;
typedef struct zStandinInstance* HINSTANCE;
typedef struct zStandinWindow* HWND;

#define TRUE 1
#define FALSE 0
#define MAKEWORD(low, high) ((WORD)(((BYTE)(low)) | ((WORD)((BYTE)(high))) << 8))

// Windows Sockets 1.1 start-up and the blocking host-name services. POSIX sockets need no
// start-up, so WSAStartup reports version 1.1 running and WSACleanup has nothing to undo.
#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
};

int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup(void);

// Kernel services.
void Sleep(DWORD milliseconds);

// File services.
#define MOVEFILE_REPLACE_EXISTING 0x00000001
BOOL MoveFileExA(const char* existing, const char* replacement, DWORD flags);
