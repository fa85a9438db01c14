// tarnwell-check: checks the mailboxes of a program directory once, from the command line,
// through the program's own controller, mailbox records, sessions and sockets, and prints
// what each check found. Exit code 0 with new mail, 1 without, 2 when a check failed.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/boc.h"
#include "core/header_text.h"
#include "core/limits.h"
#include "core/mail_server.h"
#include "core/summary_lines.h"
#include "net/socket_startup.h"
#include "platform/globals.h"
#include "platform/winapi.h"
#include "ui/about_dialog.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

enum { EXIT_NEW_MAIL = 0, EXIT_NO_NEW_MAIL = 1, EXIT_FAILED = 2 };

const char kUsage[] =
    "usage: tarnwell-check [--dir DIRECTORY] [--mailbox USER@SERVER]... [--json] [--trace] [--no-update]\n"
    "       tarnwell-check --help | --version\n"
    "Checks the mailboxes of a Tarnwell program directory once.\n"
    "  --dir DIRECTORY        the directory holding Server.TW (default: the current one)\n"
    "  --mailbox USER@SERVER  check this mailbox only, even when suspended (may be repeated)\n"
    "  --json                 JSON Lines: one JSON object per line for each mailbox or error\n"
    "  --trace                append the exchange with the servers to twtrace.log\n"
    "  --no-update            leave the caches as they are\n"
    "  -h, --help             print this and exit\n"
    "  --version              print the version and exit\n"
    "Exit code: 0 new mail, 1 no new mail, 2 a check or the command failed (2 wins over 0).\n";

struct zCheckOptions {
  std::string directory = ".";  // in UTF-8
  std::vector<std::string> mailboxes;
  bool json = false;
  bool trace = false;
  bool noUpdate = false;
  bool help = false;
  bool version = false;
  // What was wrong with the arguments; empty when nothing was.
  std::string mistake;
};

// Text in UTF-8 as UTF-16; empty when it is not valid UTF-8.
std::basic_string<WCHAR> wideText(const std::string& text) {
  int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return std::basic_string<WCHAR>();
  std::basic_string<WCHAR> out(static_cast<size_t>(size), 0);
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), &out[0], size);
  return out;
}

// An argument in the settings' bytes (the ANSI code page), as a mailbox's names are held.
std::string settingsText(const std::string& argument) {
  std::basic_string<WCHAR> wide = wideText(argument);
  if (wide.empty()) return argument;
  const WCHAR* units = wide.c_str();
  int size = WideCharToMultiByte(CP_ACP, 0, units, static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return argument;
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, units, static_cast<int>(wide.size()), &out[0], size, nullptr, nullptr);
  return out;
}

// The arguments as typed, in UTF-8: from the command line in UTF-16, since the ANSI one
// spells a folder whose name the code page lacks with question marks.
std::vector<std::string> commandArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 0; i < count; ++i) {
    int units = 0;
    while (wide[i][units] != 0) ++units;
    int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], units, nullptr, 0, nullptr, nullptr);
    std::string argument(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], units, &argument[0], size, nullptr, nullptr);
    arguments.push_back(argument);
  }
  LocalFree(wide);
  return arguments;
}

// The mailboxes being checked, for the one-second timer.
std::vector<zMailServer*> gChecked;

// Every argument is read, so that --json and --help count wherever they stand; the first
// mistake is kept.
void parseArguments(const std::vector<std::string>& argv, zCheckOptions* options) {
  size_t argc = argv.size();
  for (size_t i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    bool hasValue = i + 1 < argc;
    std::string mistake;
    if (argument == "--dir" || argument == "--mailbox") {
      if (!hasValue)
        mistake = argument + (argument == "--dir" ? " needs a directory" : " needs USER@SERVER");
      else if (argument == "--dir")
        options->directory = argv[++i];
      else
        options->mailboxes.push_back(settingsText(argv[++i]));
    } else if (argument == "--json") {
      options->json = true;
    } else if (argument == "--trace") {
      options->trace = true;
    } else if (argument == "--no-update") {
      options->noUpdate = true;
    } else if (argument == "--help" || argument == "-h") {
      options->help = true;
    } else if (argument == "--version") {
      options->version = true;
    } else {
      mistake = "unknown option " + argument;
    }
    if (options->mistake.empty()) options->mistake = mistake;
  }
}

std::string mailboxName(const zMailServer* mailbox) {
  char name[WORK_AREA_SIZE];
  accountName(mailbox, name, sizeof name);
  return name;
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

// A check that did not end well, whatever status it shows last: a server that closes after
// its greeting ends as "Connection Closed", one that never closes after QUIT as timed out.
bool failed(const zMailServer* mailbox) { return !mailbox->mLastCheckOk; }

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

// Decoded text in UTF-8, as the terminal and JSON take it, through the system's conversion (a
// lone surrogate becomes U+FFFD).
std::string utf8Text(const WCHAR* units, int32_t length) {
  if (length <= 0) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, units, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  int made = WideCharToMultiByte(CP_UTF8, 0, units, length, &out[0], size, nullptr, nullptr);
  out.resize(static_cast<size_t>(made > 0 ? made : 0));
  return out;
}

// A summary line as the window shows it: the label, the value decoded.
std::string shownLine(const std::string& line) {
  WCHAR shown[WORK_AREA_SIZE];
  return utf8Text(shown, summaryLineText(line.data(), static_cast<int32_t>(line.size()), shown, WORK_AREA_SIZE));
}

// A field's value as sent, decoded.
std::string decodedValue(const std::string& value) {
  WCHAR shown[WORK_AREA_SIZE];
  return utf8Text(shown, decodeHeaderText(value.data(), static_cast<int32_t>(value.size()), shown, WORK_AREA_SIZE));
}

// The length of the valid UTF-8 sequence at text[at] (no overlong form, no surrogate,
// nothing past U+10FFFF), with its code point; 0 when no valid sequence starts there.
size_t utf8Sequence(const std::string& text, size_t at, uint32_t* codePoint) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  }
  size_t length;
  uint32_t value, least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (length > text.size() - at) return 0;
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = value << 6 | (next & 0x3Fu);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

// C0 controls, DEL and C1 controls: what a terminal may take as a command.
bool isControl(uint32_t codePoint) { return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F); }

// Text for the terminal: valid UTF-8 as it is; each byte of a control character or of
// invalid UTF-8 shown as \xNN, so that nothing a server sends can steer the terminal.
std::string printable(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    uint32_t codePoint = 0;
    size_t length = utf8Sequence(text, at, &codePoint);
    if (length != 0 && !isControl(codePoint)) {
      out.append(text, at, length);
    } else {
      if (length == 0) length = 1;
      for (size_t i = 0; i < length; ++i) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[at + i]));
        out += escape;
      }
    }
    at += length;
  }
  return out;
}

// A JSON string that a reader decodes to the text's characters: valid UTF-8 as it is,
// control characters as \u escapes, and each byte that is not valid UTF-8 as U+FFFD.
std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    uint32_t codePoint = 0;
    size_t length = utf8Sequence(text, at, &codePoint);
    if (length == 0) {
      out += "\\ufffd";
      length = 1;
    } else if (codePoint == '"' || codePoint == '\\') {
      out += '\\';
      out += static_cast<char>(codePoint);
    } else if (isControl(codePoint)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(codePoint));
      out += escape;
    } else {
      out.append(text, at, length);
    }
    at += length;
  }
  return out + "\"";
}

// The value of a summary line after its label, or the whole line when it has none.
std::string afterLabel(const std::string& line, const char* label) {
  size_t n = std::strlen(label);
  return line.compare(0, n, label) == 0 ? line.substr(n) : line;
}

// Errors go out as the mailboxes do: a line of text on standard error, or with --json an
// object on standard output among the mailboxes' objects.
bool gJsonOutput = false;

void reportError(const std::string& message) {
  if (gJsonOutput)
    std::printf("{\"error\":%s,\"ok\":false}\n", jsonText(message).c_str());
  else
    std::fprintf(stderr, "tarnwell-check: %s\n", printable(message).c_str());
}

void printText(zMailServer* mailbox) {
  std::printf("%s: %s\n", printable(mailboxName(mailbox)).c_str(), mailbox->getStatusText());
  if (failed(mailbox)) return;
  std::printf("  %ld message%s, %ld new\n", static_cast<long>(mailbox->mMessageCount),
              mailbox->mMessageCount == 1 ? "" : "s", static_cast<long>(mailbox->mNewCount));
  for (const std::string& line : summaryLines(mailbox)) std::printf("  %s\n", printable(shownLine(line)).c_str());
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
      // The text the user reads, and the field's bytes as the server sent them.
      std::string from = afterLabel(lines[i], " From: ");
      std::string subject = afterLabel(lines[i + 1], " Subject: ");
      out += "{\"from\":" + jsonText(decodedValue(from)) + ",\"subject\":" + jsonText(decodedValue(subject)) +
             ",\"fromRaw\":" + jsonText(from) + ",\"subjectRaw\":" + jsonText(subject) + "}";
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

int main() {
#ifndef _WIN32
  // The caches hold what the program's files hold: they are their user's alone.
  umask(077);
#endif
  // The report goes out in blocks: the C runtime of the Windows build writes a stdout that is
  // not a console line by line, each line a system call (under Wine a round trip to its
  // server), and a report of 2,000 lines took seconds.
  static char outputBuffer[64 * 1024];
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  zCheckOptions options;
  parseArguments(commandArguments(), &options);
  gJsonOutput = options.json;
  if (options.help) {
    std::fputs(kUsage, stdout);
    return EXIT_NEW_MAIL;
  }
  if (!options.mistake.empty()) {
    reportError(options.mistake);
    if (!options.json) std::fputs(kUsage, stderr);
    return EXIT_FAILED;
  }
  if (options.version) {
    // The version as the About box shows it.
    char version[32];
    formatVersion(GLBVersion, version, sizeof version);
    size_t end = std::strlen(version);
    while (end > 0 && version[end - 1] == ' ') version[--end] = '\0';
    if (options.json)
      std::printf("{\"version\":%s}\n", jsonText(version).c_str());
    else
      std::printf("tarnwell-check %s\n", version);
    return EXIT_NEW_MAIL;
  }
  // The controller reads the settings in the program directory, as the program does.
  // Found through the W call, since the controller takes its directory in UTF-8.
  WCHAR wide[MAX_PATH] = {};
  DWORD length = 0;
  std::basic_string<WCHAR> named = wideText(options.directory);
  if (!named.empty() && SetCurrentDirectoryW(named.c_str()))
    length = GetCurrentDirectoryW(MAX_PATH - 1, wide);
  char directory[sizeof GLBProgramDir] = "";
  int bytes = length > 0 && length < MAX_PATH - 1
                  ? WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), directory,
                                        sizeof directory - 2, nullptr, nullptr)
                  : 0;
  if (bytes <= 0) {
    reportError(options.directory + " is not a directory");
    return EXIT_FAILED;
  }
  directory[bytes] = '\0';
  if (directory[bytes - 1] != '\\') std::strcat(directory, "\\");

  GLBInstance = GetModuleHandleA(nullptr);
  zBOC* controller = new zBOC(nullptr, directory);
  // Settings that could not be read whole are no answer about the mail: say why.
  if (controller->mConfigReading != CONFIG_READ) {
    if (controller->mConfigReading == CONFIG_MISSING)
      reportError("no Server.TW in " + options.directory);
    else
      reportError(configReadingText(controller->mConfigReading));
    controller->mSavesOnExit = false;
    delete controller;
    return EXIT_FAILED;
  }
  // The settings are the program's: the check reads them and never saves them.
  controller->mSavesOnExit = false;
  if (options.trace) controller->parseCommandLine("-dGfCpL");
  // A check asked for on the command line is a check now, as "Check all now" is.
  controller->mFlags &= static_cast<uint16_t>(~(BOC_SUSPEND_ALL | BOC_ONLY_IF_CONNECTED));

  int result = EXIT_NO_NEW_MAIL;
  for (const std::string& wanted : options.mailboxes) {
    bool found = false;
    for (int i = 0; i < controller->mNumServers; ++i) found = found || namesAccount(controller->mpServers[i], wanted.c_str());
    if (!found) {
      reportError("no mailbox " + wanted + " in Server.TW");
      result = EXIT_FAILED;
    }
  }
  for (int i = 0; i < controller->mNumServers; ++i) {
    zMailServer* mailbox = controller->mpServers[i];
    bool named = false;
    for (const std::string& wanted : options.mailboxes) named = named || namesAccount(mailbox, wanted.c_str());
    // Without names every mailbox the program would check is checked; a suspended one is
    // checked only when named.
    if (options.mailboxes.empty() ? (mailbox->mFlags & MAILBOX_SUSPENDED) != 0 : !named) continue;
    mailbox->mFlags &= static_cast<uint16_t>(~MAILBOX_SUSPENDED);
    mailbox->mCacheReadOnly = options.noUpdate;
    mailbox->mMayIdle = false;
    mailbox->mNextCheckTime = 0;
    gChecked.push_back(mailbox);
  }
  // What was reported so far is out before the checks' wait.
  std::fflush(stdout);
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
