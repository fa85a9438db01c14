// tarnwell-check: checks the mailboxes of a program directory once, from the command line,
// through the program's own controller, mailbox records, sessions and sockets, and prints
// what each check found. Exit code 0 with new mail, 1 without, 2 when a check failed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/boc.h"
#include "core/mail_server.h"
#include "net/socket_startup.h"
#include "platform/globals.h"
#include "platform/winapi.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

enum { EXIT_NEW_MAIL = 0, EXIT_NO_NEW_MAIL = 1, EXIT_FAILED = 2 };

const char kUsage[] =
    "usage: tarnwell-check [--dir DIRECTORY] [--mailbox USER@SERVER]... [--json] [--trace] [--no-update]\n";

struct zCheckOptions {
  const char* directory = ".";
  std::vector<std::string> mailboxes;
  bool json = false;
  bool trace = false;
  bool noUpdate = false;
};

// The mailboxes being checked, for the one-second timer.
std::vector<zMailServer*> gChecked;

bool parseArguments(int argc, char** argv, zCheckOptions* options) {
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    bool hasValue = i + 1 < argc;
    if (argument == "--dir" && hasValue) {
      options->directory = argv[++i];
    } else if (argument == "--mailbox" && hasValue) {
      options->mailboxes.push_back(argv[++i]);
    } else if (argument == "--json") {
      options->json = true;
    } else if (argument == "--trace") {
      options->trace = true;
    } else if (argument == "--no-update") {
      options->noUpdate = true;
    } else {
      return false;
    }
  }
  return true;
}

std::string mailboxName(const zMailServer* mailbox) {
  return std::string(mailbox->mpUserName != nullptr ? mailbox->mpUserName : "") + "@" +
         (mailbox->mpServerName != nullptr ? mailbox->mpServerName : "");
}

// A mailbox not yet begun: the program is checking it, and its check waits for its turn.
bool waiting(const zMailServer* mailbox) {
  return mailbox->mCheckState == CHECK_IDLE && mailbox->mNextCheckTime == 0;
}

// The session's time limits count ticks of this timer, as they count the main window's.
void CALLBACK tickChecks(HWND, UINT, UINT_PTR, DWORD) {
  for (zMailServer* mailbox : gChecked)
    if (mailbox->mCheckState == CHECK_RUNNING || waiting(mailbox)) mailbox->tick(1);
}

bool anyRunning() {
  for (zMailServer* mailbox : gChecked)
    if (mailbox->mCheckState == CHECK_RUNNING || waiting(mailbox)) return true;
  return false;
}

// A check that ended with one of the failure statuses.
bool failed(const zMailServer* mailbox) { return mailbox->mStatus >= STATUS_RESOLVE_FAILED; }

// The summary lines of the new mail, " From: ..." and " Subject: ...", as the window shows them.
std::vector<std::string> summaryLines(zMailServer* mailbox) {
  std::vector<std::string> lines;
  int32_t length = 0;
  for (int32_t i = 0;; ++i) {
    const char* line = mailbox->getSummaryLine(i, &length);
    if (line == nullptr || length <= 0) return lines;
    lines.emplace_back(line, static_cast<size_t>(length));
  }
}

// A JSON string of any bytes: those outside printable ASCII are written as \u00XX, so the
// output stays valid whatever a header holds.
std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The value of a summary line after its label, or the whole line when it has none.
std::string afterLabel(const std::string& line, const char* label) {
  size_t n = std::strlen(label);
  return line.compare(0, n, label) == 0 ? line.substr(n) : line;
}

void printText(zMailServer* mailbox) {
  std::printf("%s: %s\n", mailboxName(mailbox).c_str(), mailbox->getStatusText());
  if (failed(mailbox)) return;
  std::printf("  %ld message%s, %ld new\n", static_cast<long>(mailbox->mMessageCount),
              mailbox->mMessageCount == 1 ? "" : "s", static_cast<long>(mailbox->mNewCount));
  for (const std::string& line : summaryLines(mailbox)) std::printf("  %s\n", line.c_str());
}

void printJson(zMailServer* mailbox) {
  bool ok = !failed(mailbox);
  std::string out = "{\"mailbox\":" + jsonText(mailboxName(mailbox)) +
                    ",\"status\":" + jsonText(mailbox->getStatusText()) +
                    ",\"statusCode\":" + std::to_string(mailbox->mStatus) +
                    ",\"ok\":" + (ok ? "true" : "false");
  if (ok) {
    out += ",\"messages\":" + std::to_string(mailbox->mMessageCount) +
           ",\"new\":" + std::to_string(mailbox->mNewCount) + ",\"newMail\":[";
    std::vector<std::string> lines = summaryLines(mailbox);
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
      if (i > 0) out += ",";
      out += "{\"from\":" + jsonText(afterLabel(lines[i], " From: ")) +
             ",\"subject\":" + jsonText(afterLabel(lines[i + 1], " Subject: ")) + "}";
    }
    out += "]";
  }
  std::printf("%s}\n", out.c_str());
}

// Runs the message loop, where the socket window hands the sessions their events, until
// every check has ended.
void runChecks() {
  UINT_PTR timer = SetTimer(nullptr, 0, 1000, tickChecks);
  while (anyRunning()) {
    MSG msg;
    if (GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  KillTimer(nullptr, timer);
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  // The caches hold what the program's files hold: they are their user's alone.
  umask(077);
#endif
  zCheckOptions options;
  if (!parseArguments(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return EXIT_FAILED;
  }
  // The controller reads the settings in the program directory, as the program does.
  char directory[260] = "";
  DWORD length = 0;
  if (SetCurrentDirectoryA(options.directory))
    length = GetCurrentDirectoryA(sizeof directory - 1, directory);
  if (length == 0 || length >= sizeof directory - 1) {
    std::fprintf(stderr, "tarnwell-check: %s is not a directory\n", options.directory);
    return EXIT_FAILED;
  }
  if (directory[length - 1] != '\\') std::strcat(directory, "\\");
  std::FILE* settings = std::fopen("Server.TW", "rb");
  if (settings == nullptr) {
    std::fprintf(stderr, "tarnwell-check: no Server.TW in %s\n", options.directory);
    return EXIT_FAILED;
  }
  std::fclose(settings);

  GLBInstance = GetModuleHandleA(nullptr);
  zBOC* controller = new zBOC(nullptr, directory);
  // The settings are the program's: the check reads them and never saves them.
  controller->mSavesOnExit = false;
  if (options.trace) controller->parseCommandLine("-dGfCpL");
  // A check asked for on the command line is a check now, as "Check all now" is.
  controller->mFlags &= static_cast<uint16_t>(~(BOC_SUSPEND_ALL | BOC_ONLY_IF_CONNECTED));

  int result = EXIT_NO_NEW_MAIL;
  for (const std::string& wanted : options.mailboxes) {
    bool found = false;
    for (int i = 0; i < controller->mNumServers; ++i) found = found || mailboxName(controller->mpServers[i]) == wanted;
    if (!found) {
      std::fprintf(stderr, "tarnwell-check: no mailbox %s in Server.TW\n", wanted.c_str());
      result = EXIT_FAILED;
    }
  }
  for (int i = 0; i < controller->mNumServers; ++i) {
    zMailServer* mailbox = controller->mpServers[i];
    bool named = false;
    for (const std::string& wanted : options.mailboxes) named = named || mailboxName(mailbox) == wanted;
    // Without names every mailbox the program would check is checked; a suspended one is
    // checked only when named.
    if (options.mailboxes.empty() ? (mailbox->mFlags & MAILBOX_SUSPENDED) != 0 : !named) continue;
    mailbox->mFlags &= static_cast<uint16_t>(~MAILBOX_SUSPENDED);
    mailbox->mCacheReadOnly = options.noUpdate;
    mailbox->mNextCheckTime = 0;
    gChecked.push_back(mailbox);
  }
  for (zMailServer* mailbox : gChecked) mailbox->tick(1);
  runChecks();

  for (zMailServer* mailbox : gChecked) {
    if (options.json)
      printJson(mailbox);
    else
      printText(mailbox);
    if (failed(mailbox))
      result = EXIT_FAILED;
    else if (mailbox->mNewCount > 0 && result == EXIT_NO_NEW_MAIL)
      result = EXIT_NEW_MAIL;
  }
  std::fflush(stdout);
  gChecked.clear();
  delete controller;
  cleanupSockets();
  return result;
}
