/* The floor of an IMAP check: the least one can do over a raw blocking socket. After the
   greeting it sends LOGIN, EXAMINE, the UID listing and LOGOUT at once, then reads lines
   to LOGOUT's answer; nothing is compared, stored or fetched.
   Usage: floor_imap PORT USER PASSWORD [FOLDER [search|fetch]]
   search (the default) lists by "UID SEARCH ALL", fetch by "UID FETCH 1:* (UID)". The user
   name and password are sent as quoted strings, so they must be 7-bit text. Exits 0 when
   every command succeeded and the folder holds messages, 1 when it is empty, 2 on failure. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static char buffer[1 << 20];
static size_t held;

/* Appends text to out as a quoted string, " and \ escaped. */
static size_t quote(char* out, size_t room, const char* text) {
  size_t at = 0;
  if (room < 3) return 0;
  out[at++] = '"';
  for (; *text != '\0' && at + 3 < room; ++text) {
    if (*text == '"' || *text == '\\') out[at++] = '\\';
    out[at++] = *text;
  }
  out[at++] = '"';
  return at;
}

static int sendAll(int s, const char* data, size_t length) {
  while (length > 0) {
    ssize_t sent = send(s, data, length, 0);
    if (sent <= 0) return 0;
    data += sent;
    length -= (size_t)sent;
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) return 2;
  const char* folder = argc > 4 ? argv[4] : "INBOX";
  int fetch = argc > 5 && strcmp(argv[5], "fetch") == 0;
  int s = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons((unsigned short)atoi(argv[1]));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, (struct sockaddr*)&address, sizeof address) != 0) return 2;

  char commands[2048];
  size_t at = (size_t)snprintf(commands, sizeof commands, "a1 LOGIN ");
  at += quote(commands + at, sizeof commands - at, argv[2]);
  commands[at++] = ' ';
  at += quote(commands + at, sizeof commands - at - 200, argv[3]);
  at += (size_t)snprintf(commands + at, sizeof commands - at, "\r\na2 EXAMINE ");
  at += quote(commands + at, sizeof commands - at - 100, folder);
  at += (size_t)snprintf(commands + at, sizeof commands - at, "\r\na3 %s\r\na4 LOGOUT\r\n",
                         fetch ? "UID FETCH 1:* (UID)" : "UID SEARCH ALL");

  /* Lines are judged as they end; what is left of a block moves to the buffer's start once
     per receive. A line longer than the buffer (a huge SEARCH answer) is dropped but for its
     end. */
  int greeted = 0, ok = 0, exists = 0, longLine = 0;
  for (;;) {
    size_t start = 0;
    char* lf;
    while ((lf = memchr(buffer + start, '\n', held - start)) != NULL) {
      const char* line = buffer + start;
      size_t length = (size_t)(lf - line) + 1;
      if (!longLine) {
        if (!greeted) {
          greeted = 1;
          if (!sendAll(s, commands, at)) return 2;
        } else if (line[0] == 'a' && length > 5 && line[1] >= '1' && line[1] <= '4' &&
                   line[2] == ' ') {
          if (memcmp(line + 3, "OK", 2) == 0 && line[1] != '4') ++ok;
          if (line[1] == '4') {
            close(s);
            return ok == 3 ? (exists > 0 ? 0 : 1) : 2;
          }
        } else if (line[0] == '*' && length > 9 && memcmp(lf - 8, " EXISTS\r", 8) == 0) {
          exists = atoi(line + 2);
        }
      }
      longLine = 0;
      start += length;
    }
    memmove(buffer, buffer + start, held - start);
    held -= start;
    if (held == sizeof buffer) {
      held = 0;
      longLine = 1;
    }
    ssize_t got = recv(s, buffer + held, sizeof buffer - held, 0);
    if (got <= 0) return 2;
    held += (size_t)got;
  }
}
