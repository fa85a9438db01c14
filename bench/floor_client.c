/* The benchmark's floor: the least a POP3 check can do over a raw blocking socket. It logs
   in, asks STAT and UIDL, reads the listing to its end and quits; nothing is compared,
   stored or fetched. Usage: floor_client PORT USER PASSWORD */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static char buffer[1 << 20];
static size_t held;

/* Reads until the text ends with end; the buffer then starts afresh. */
static int readUntil(int s, const char* end) {
  size_t n = strlen(end);
  held = 0;
  for (;;) {
    if (held >= n && memcmp(buffer + held - n, end, n) == 0) return 1;
    if (held == sizeof buffer) { /* keep the tail only: a long listing */
      memmove(buffer, buffer + held - n, n);
      held = n;
    }
    ssize_t got = recv(s, buffer + held, sizeof buffer - held, 0);
    if (got <= 0) return 0;
    held += (size_t)got;
  }
}

static void sendText(int s, const char* text) { send(s, text, strlen(text), 0); }

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  int s = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons((unsigned short)atoi(argv[1]));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, (struct sockaddr*)&address, sizeof address) != 0) return 2;
  char line[512];
  if (!readUntil(s, "\r\n")) return 2;
  snprintf(line, sizeof line, "USER %s\r\n", argv[2]);
  sendText(s, line);
  if (!readUntil(s, "\r\n")) return 2;
  snprintf(line, sizeof line, "PASS %s\r\n", argv[3]);
  sendText(s, line);
  if (!readUntil(s, "\r\n") || buffer[0] != '+') return 2;
  sendText(s, "STAT\r\n");
  if (!readUntil(s, "\r\n")) return 2;
  int count = atoi(buffer + 4);
  if (count > 0) {
    sendText(s, "UIDL\r\n");
    if (!readUntil(s, "\r\n.\r\n")) return 2;
  }
  sendText(s, "QUIT\r\n");
  readUntil(s, "\r\n");
  close(s);
  return count > 0 ? 0 : 1;
}
