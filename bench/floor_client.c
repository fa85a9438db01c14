/* The benchmark's floor: the least a POP3 check can do over a raw blocking socket. It logs
   in, asks STAT and UIDL, reads the listing to its end and quits; nothing is compared or
   stored. With NEW, the last NEW messages are fetched as a first check fetches them (TOP of
   100 lines), every TOP and the QUIT in one write.
   Usage: floor_client PORT USER PASSWORD [NEW] */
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

/* Reads until that many multi-line replies have ended. */
static int readReplies(int s, int replies) {
  const char end[] = "\r\n.\r\n";
  char tail[4] = {0, 0, 0, 0};
  int ended = 0;
  while (ended < replies) {
    ssize_t got = recv(s, buffer + 4, sizeof buffer - 4, 0);
    if (got <= 0) return 0;
    memcpy(buffer, tail, 4);
    for (ssize_t i = 0; i < got; ++i)
      if (memcmp(buffer + i, end, 5) == 0) ++ended;
    memcpy(tail, buffer + got, 4);
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  int fetched = argc == 5 ? atoi(argv[4]) : 0;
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
  if (fetched > count) fetched = count;
  if (fetched > 0) {
    size_t room = (size_t)fetched * 24 + 8, used = 0;
    char* commands = malloc(room);
    if (commands == NULL) return 2;
    for (int i = count - fetched + 1; i <= count; ++i)
      used += (size_t)snprintf(commands + used, room - used, "TOP %d 100\r\n", i);
    used += (size_t)snprintf(commands + used, room - used, "QUIT\r\n");
    send(s, commands, used, 0);
    free(commands);
    if (!readReplies(s, fetched)) return 2;
  } else {
    sendText(s, "QUIT\r\n");
  }
  readUntil(s, "\r\n");
  close(s);
  return count > 0 ? 0 : 1;
}
