// tarnwell-check as a process against Dovecot: its exit codes, its text and JSON output,
// the caches it leaves (the same the program's mailbox record writes), and no password in
// anything it prints or traces.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/protected_secret.h"
#include "tests/support/check_fixture.h"
#include "tests/support/dovecot.h"
#include "tests/support/script_messages.h"
#include "tests/support/json_reader.h"
#include "tests/support/message_pump.h"
#include "tests/support/scripted_server.h"

#ifdef _WIN32
#include <windows.h>

#include "resources/resource_ids.h"
#include "tests/support/windows_program.h"
#else
#include <sys/stat.h>
#include <sys/wait.h>
#endif

namespace {

struct zCheckRun {
  int exitCode = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// A POP3 server holding one message per header text, each new to the check. After "+OK bye"
// it closes, or, when it keeps the line open, waits until the client closes it.
void serveHeaders(zServerSide& side, const std::vector<std::string>& headers, bool closesAfterQuit) {
  side.send("+OK ready\r\n");
  for (;;) {
    std::string line = side.readLine();
    if (line.empty()) return;
    std::string command = line.substr(0, 4);
    if (command == "STAT") {
      side.send("+OK " + std::to_string(headers.size()) + " 1000\r\n");
    } else if (command == "UIDL") {
      std::string listing = "+OK\r\n";
      for (size_t i = 1; i <= headers.size(); ++i)
        listing += std::to_string(i) + " uid-" + std::to_string(i) + "\r\n";
      side.send(listing + ".\r\n");
    } else if (command == "TOP ") {
      size_t number = std::strtoul(line.c_str() + 4, nullptr, 10);
      side.send(number >= 1 && number <= headers.size() ? "+OK\r\n" + headers[number - 1] + "\r\n.\r\n"
                                                        : "-ERR no such message\r\n");
    } else if (command == "QUIT") {
      side.send("+OK bye\r\n");
      if (!closesAfterQuit) side.drain();
      return;
    } else {
      side.send(command == "CAPA" ? "-ERR\r\n" : "+OK\r\n");
    }
  }
}

// The lines of an output, each without its line end.
std::vector<std::string> linesOf(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class CheckProgram : public zCheckFixture {
 protected:
  void SetUp() override {
    zCheckFixture::SetUp();
    mServer.reset(new zDovecot(3));
    ASSERT_TRUE(mServer->mRunning) << mServer->mFailure;
    mHome = (std::filesystem::path(mDirectory.mPath) / "checker").string();
    std::filesystem::create_directory(mHome);
    writeSettings(mServer->mPassword);
  }

  void TearDown() override {
    zCheckFixture::TearDown();
    mServer.reset();
  }

  std::string inHome(const char* name) { return (std::filesystem::path(mHome) / name).string(); }

  void writeSettings(const std::string& password) { writeMailbox(mServer->mUser, mServer->mPort, password); }

  void writeMailbox(const std::string& user, uint16_t port, const std::string& password) {
    mSettings = std::string("# POP3 Servers V1.10\nB15360 0000000060\nI2\nS") + user + ",127.0.0.1," +
                std::to_string(port) + "," + password + ",0,00900,00000,16384,x,1,chimes.wav\n";
    writeFile(inHome("Server.TW"), mSettings);
  }

  // Runs the checker on its directory; its output comes back with line ends as "\n". The
  // settings file is never rewritten and no password is ever printed.
  zCheckRun check(const std::string& arguments, const std::string& password) {
    zCheckRun run;
    std::string outputFile = (std::filesystem::path(mDirectory.mPath) / "output.txt").string();
    std::string errorFile = (std::filesystem::path(mDirectory.mPath) / "errors.txt").string();
    std::string line = std::string("\"") + TARNWELL_CHECK_PROGRAM + "\" --dir \"" + mHome + "\" " + arguments;
#ifdef _WIN32
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileA(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(out, INVALID_HANDLE_VALUE);
    EXPECT_NE(err, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    // The line in UTF-16, as a user's shell passes a folder's name the code page lacks.
    std::wstring wideLine = std::filesystem::u8path(line).wstring();
    if (CreateProcessW(nullptr, &wideLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
      CloseHandle(process.hThread);
      EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
      DWORD code = 99;
      GetExitCodeProcess(process.hProcess, &code);
      CloseHandle(process.hProcess);
      run.exitCode = static_cast<int>(code);
    }
    CloseHandle(out);
    CloseHandle(err);
#else
    int status = std::system((line + " >\"" + outputFile + "\" 2>\"" + errorFile + "\"").c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    for (char c : readFile(outputFile))
      if (c != '\r') run.output += c;
    for (char c : readFile(errorFile))
      if (c != '\r') run.errors += c;
    EXPECT_EQ(run.output.find(password), std::string::npos) << "no password printed";
    EXPECT_EQ(run.errors.find(password), std::string::npos) << "no password printed";
    if (mSettingsAreAFile) EXPECT_EQ(readFile(inHome("Server.TW")), mSettings) << "the settings are never rewritten";
    return run;
  }

  zCheckRun check(const std::string& arguments) { return check(arguments, mServer->mPassword); }

  static zJsonValue json(const std::string& line) {
    zJsonValue value;
    EXPECT_TRUE(parseJson(line, &value)) << line;
    return value;
  }

  std::unique_ptr<zDovecot> mServer;
  std::string mHome;
  std::string mSettings;
  bool mSettingsAreAFile = true;
};

}  // namespace

TEST_F(CheckProgram, NewMailThenNoneThenTwoNew) {
  zCheckRun first = check("");
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_EQ(first.output,
            "tester@127.0.0.1: Connection Closed\n"
            "  3 messages, 3 new\n"
            "   From: Sender 3 <sender3@example.org>\n"
            "   Subject: Message 3\n"
            "   From: Sender 2 <sender2@example.org>\n"
            "   Subject: Message 2\n"
            "   From: Sender 1 <sender1@example.org>\n"
            "   Subject: Message 1\n");

  zCheckRun second = check("");
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_EQ(second.output, "tester@127.0.0.1: Connection Closed\n  3 messages, 0 new\n");

  ASSERT_TRUE(mServer->deliver(2)) << mServer->mFailure;
  zCheckRun third = check("--mailbox tester@127.0.0.1");
  EXPECT_EQ(third.exitCode, 0);
  EXPECT_EQ(third.output,
            "tester@127.0.0.1: Connection Closed\n"
            "  5 messages, 2 new\n"
            "   From: Sender 5 <sender5@example.org>\n"
            "   Subject: Message 5\n"
            "   From: Sender 4 <sender4@example.org>\n"
            "   Subject: Message 4\n");
}

// A mailbox the settings name IMAP is checked over IMAP, its state kept in its own file.
TEST_F(CheckProgram, AnImapMailboxIsCheckedAsItsSettingsSay) {
  zDovecotSetup setup;
  setup.messages = 2;
  setup.imap = true;
  mServer.reset(new zDovecot(setup));
  ASSERT_TRUE(mServer->mRunning) << mServer->mFailure;
  mSettings = std::string("# POP3 Servers V1.10\nB15360 0000000060\nI2\nS") + mServer->mUser + ",127.0.0.1," +
              std::to_string(mServer->mImapPort) + "," + mServer->mPassword +
              ",0,00900,00000,00000,x,1,chimes.wav\nX1,protocol=IMAP\n";
  writeFile(inHome("Server.TW"), mSettings);
  zCheckRun first = check("");
  EXPECT_EQ(first.exitCode, 0) << first.errors;
  EXPECT_EQ(first.output,
            "tester@127.0.0.1: Connection Closed\n"
            "  2 messages, 2 new\n"
            "   From: Sender 2 <sender2@example.org>\n"
            "   Subject: Message 2\n"
            "   From: Sender 1 <sender1@example.org>\n"
            "   Subject: Message 1\n");
  EXPECT_TRUE(std::filesystem::exists(inHome("imap0001.tw")));
  EXPECT_FALSE(std::filesystem::exists(inHome("uidl0001.tw")));

  zCheckRun second = check("");
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_EQ(second.output, "tester@127.0.0.1: Connection Closed\n  2 messages, 0 new\n");
}

TEST_F(CheckProgram, WrongPasswordFailsWithItsStatus) {
  writeSettings("wrong-password");
  zCheckRun text = check("", "wrong-password");
  EXPECT_EQ(text.exitCode, 2);
  EXPECT_EQ(text.output, "tester@127.0.0.1: Password or User incorrect\n");
  EXPECT_FALSE(fileExists(inHome("uidl0001.tw")));

  zJsonValue failed = json(check("--json", "wrong-password").output);
  EXPECT_EQ(failed["status"].text, "Password or User incorrect");
  EXPECT_EQ(failed["statusCode"].number, 303);
  EXPECT_EQ(failed["ok"].kind, zJsonValue::BOOLEAN);
  EXPECT_FALSE(failed["ok"].flag);

  zCheckRun unknown = check("--mailbox nobody@127.0.0.1", "wrong-password");
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_EQ(unknown.errors, "tarnwell-check: no mailbox nobody@127.0.0.1 in Server.TW\n");
}

// A password kept protected signs in, and is in the clear nowhere: not in the settings, the
// trace, the cache or the output. One that cannot be unprotected is never sent: the check
// fails with the status the program shows and the server is never asked.
TEST_F(CheckProgram, ProtectedPasswordSignsInAndIsNeverInTheClear) {
  std::string stored;
  ASSERT_TRUE(protectSecret(mServer->mPassword, &stored));
  writeMailbox(mServer->mUser, mServer->mPort, "");
  mSettings += "X1,password=" + stored + "\n";
  writeFile(inHome("Server.TW"), mSettings);
  zCheckRun run = check("--trace");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("tester@127.0.0.1: Connection Closed\n  3 messages, 3 new\n"), 0u) << run.output;
  for (const char* name : {"Server.TW", "twtrace.log", "uidl0001.tw"}) {
    std::string bytes = readFile(inHome(name));
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(bytes.find(mServer->mPassword), std::string::npos) << name;
  }

  std::remove(inHome("twtrace.log").c_str());
  std::string damaged = stored;
  // In the blob's last bytes, which Wine's DPAPI checks as Windows does (not every byte
  // before them).
  damaged[damaged.size() - 8] = damaged[damaged.size() - 8] == 'A' ? 'B' : 'A';
  writeMailbox(mServer->mUser, mServer->mPort, "");
  mSettings += "X1,password=" + damaged + "\n";
  writeFile(inHome("Server.TW"), mSettings);
  // Suspended for it, it is checked when named.
  zCheckRun refused = check("--trace --json --mailbox tester@127.0.0.1");
  EXPECT_EQ(refused.exitCode, 2);
  zJsonValue box = json(refused.output);
  EXPECT_EQ(box["status"].text, "Password must be entered again");
  EXPECT_EQ(box["statusCode"].number, 316);
  EXPECT_FALSE(box["ok"].flag);
  EXPECT_EQ(readFile(inHome("twtrace.log")).find("USER"), std::string::npos) << "the server is never asked";
}

// A user name may be a whole address, so one mailbox's name can begin with another's: a
// name given is divided at its last "@" and picks exactly its own mailbox.
TEST_F(CheckProgram, NamedMailboxDividedAtTheLastAt) {
  mSettings += std::string("Stester@127.0.0.1,localhost,") + std::to_string(mServer->mPort) + "," +
               mServer->mPassword + ",0,00900,00000,16384,x,2,chimes.wav\n";
  writeFile(inHome("Server.TW"), mSettings);
  struct Case {
    const char* name;
    int exitCode;  // the second is no user of the server's
  };
  const Case cases[] = {{"tester@127.0.0.1", 0}, {"tester@127.0.0.1@localhost", 2}};
  for (const Case& c : cases) {
    zCheckRun run = check(std::string("--json --no-update --mailbox ") + c.name);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
    ASSERT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_EQ(json(run.output)["mailbox"].text, c.name);
  }
}

// A directory whose name the ANSI code page cannot spell (Cyrillic, under a Western code
// page) is found, read and written: its caches are the check's.
TEST_F(CheckProgram, DirectoryNamedOutsideTheCodePageIsChecked) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::u8path(mDirectory.mPath) / fs::u8path("\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0");  // Почта
  ASSERT_TRUE(fs::create_directory(folder));
  fs::copy_file(fs::u8path(inHome("Server.TW")), folder / "Server.TW");
  // The later --dir is the one taken.
  zCheckRun run = check("--dir \"" + folder.u8string() + "\"");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.output.substr(0, run.output.find("   From:")), "tester@127.0.0.1: Connection Closed\n  3 messages, 3 new\n");
  EXPECT_TRUE(fs::exists(folder / "uidl0001.tw")) << "the cache is written in that folder";
  EXPECT_FALSE(fs::exists(fs::u8path(inHome("uidl0001.tw"))));

  zCheckRun missing = check("--dir \"" + (folder / "Tarnwell").u8string() + "\"");
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.errors.find((folder / "Tarnwell").u8string() + " is not a directory"), std::string::npos)
      << missing.errors;
}

// Mail in every script comes out as the user reads it, in UTF-8, both as text and in JSON,
// where the fields' bytes as sent stand beside it.
TEST_F(CheckProgram, EveryScriptPrintedDecodedBesideTheBytesAsSent) {
  for (const zScriptMessage& m : kScriptMessages)
    ASSERT_TRUE(mServer->deliverMessage(scriptMessageText(m))) << mServer->mFailure;
  const int total = 3 + SCRIPT_MESSAGE_COUNT;

  zCheckRun text = check("--no-update");
  EXPECT_EQ(text.exitCode, 0);
  for (const zScriptMessage& m : kScriptMessages) {
    EXPECT_NE(text.output.find(std::string("   From: ") + m.from + "\n   Subject: " + m.subject + "\n"),
              std::string::npos)
        << m.from << "\n" << text.output;
  }

  zCheckRun json = check("--json --no-update");
  EXPECT_EQ(json.exitCode, 0);
  zJsonValue box = CheckProgram::json(json.output);
  ASSERT_EQ(box["newMail"].items.size(), static_cast<size_t>(total)) << json.output;
  for (int i = 0; i < SCRIPT_MESSAGE_COUNT; ++i) {
    const zScriptMessage& m = kScriptMessages[SCRIPT_MESSAGE_COUNT - 1 - i];
    const zJsonValue& mail = box["newMail"].items[static_cast<size_t>(i)];
    EXPECT_EQ(mail["from"].text, m.from) << i;
    EXPECT_EQ(mail["subject"].text, m.subject) << i;
    EXPECT_EQ(mail["fromRaw"].text, m.fromField) << i;
    EXPECT_EQ(mail["subjectRaw"].text, m.subjectField) << i;
  }
}

// One object a line; --no-update reports the same new mail each time and leaves the cache
// as it was.
TEST_F(CheckProgram, JsonDescribesTheCheckAndNoUpdateLeavesTheCache) {
  zCheckRun first = check("--json");
  EXPECT_EQ(first.exitCode, 0);
  zJsonValue box = json(first.output);
  EXPECT_EQ(box["mailbox"].text, "tester@127.0.0.1");
  EXPECT_EQ(box["status"].text, "Connection Closed");
  EXPECT_EQ(box["statusCode"].number, 208);
  EXPECT_TRUE(box["ok"].flag);
  EXPECT_EQ(box["messages"].number, 3);
  EXPECT_EQ(box["new"].number, 3);
  ASSERT_EQ(box["newMail"].items.size(), 3u);
  EXPECT_EQ(box["newMail"].items[0]["from"].text, "Sender 3 <sender3@example.org>");
  EXPECT_EQ(box["newMail"].items[2]["subject"].text, "Message 1");

  std::string cache = readFile(inHome("uidl0001.tw"));
  ASSERT_FALSE(cache.empty());
  ASSERT_TRUE(mServer->deliver(1)) << mServer->mFailure;
  for (int run = 0; run < 2; ++run) {
    zCheckRun untouched = check("--json --no-update");
    EXPECT_EQ(untouched.exitCode, 0);
    zJsonValue again = json(untouched.output);
    EXPECT_EQ(again["messages"].number, 4);
    EXPECT_EQ(again["new"].number, 1);
    ASSERT_EQ(again["newMail"].items.size(), 1u);
    EXPECT_EQ(again["newMail"].items[0]["subject"].text, "Message 4");
    EXPECT_EQ(readFile(inHome("uidl0001.tw")), cache);
  }
}

// The program's mailbox record checks the same server in this process; the checker's cache
// is byte for byte the one the record wrote, and its trace masks the password as the
// program's does.
TEST_F(CheckProgram, CacheIsTheOneTheProgramWrites) {
  GLBSocketFactory = createExecSocket;
  zMailServer::replaceText(&mMailbox->mpServerName, "127.0.0.1");
  zMailServer::replaceText(&mMailbox->mpUserName, mServer->mUser);
  zMailServer::replaceText(&mMailbox->mpPassword, mServer->mPassword);
  mMailbox->mPort = static_cast<int16_t>(mServer->mPort);
  ASSERT_TRUE(mServer->deliver(2)) << mServer->mFailure;
  startCheck();
  ASSERT_TRUE(pumpUntil([&] { return mMailbox->mCheckState == CHECK_ENDED; }, 20000));
  EXPECT_EQ(mMailbox->mNewCount, 5);
  std::string programCache = readFile("uidl0001.tw");
  ASSERT_FALSE(programCache.empty());

  EXPECT_EQ(check("--trace").exitCode, 0);
  EXPECT_EQ(readFile(inHome("uidl0001.tw")), programCache);
  std::string trace = readFile(inHome("twtrace.log"));
  EXPECT_NE(trace.find(">>AUTH PLAIN ****\r\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find(mServer->mPassword), std::string::npos);
}

// The outcome is the check's, not the status it shows last: a server that greets and closes
// has failed though the status reads "Connection Closed", and a server that answers QUIT but
// never closes has been checked though the session ends on its time limit.
TEST_F(CheckProgram, OutcomeIsTheChecksNotItsLastStatus) {
  zScriptedServer closing([](zServerSide& side) {
    side.send("+OK hi\r\n");
    side.close();
  });
  writeMailbox("bob", closing.mPort, "s3cret");
  zCheckRun closed = check("", "s3cret");
  EXPECT_EQ(closed.exitCode, 2);
  EXPECT_EQ(closed.output, "bob@127.0.0.1: Connection Closed\n");
  zCheckRun closedJson = check("--json", "s3cret");
  EXPECT_EQ(closedJson.exitCode, 2);
  zJsonValue failed = json(closedJson.output);
  EXPECT_EQ(failed["statusCode"].number, 208);
  EXPECT_EQ(failed["ok"].kind, zJsonValue::BOOLEAN);
  EXPECT_FALSE(failed["ok"].flag);
  EXPECT_EQ(failed["new"].kind, zJsonValue::NUL) << closedJson.output;

  zScriptedServer lingering([](zServerSide& side) {
    serveHeaders(side, {"From: Ann <ann@example.org>\r\nSubject: Hello"}, false);
  });
  writeMailbox("bob", lingering.mPort, "s3cret");
  zCheckRun timedOut = check("", "s3cret");
  EXPECT_EQ(timedOut.exitCode, 0);
  EXPECT_EQ(timedOut.output,
            "bob@127.0.0.1: Request timed out.\n"
            "  1 message, 1 new\n"
            "   From: Ann <ann@example.org>\n"
            "   Subject: Hello\n");
  EXPECT_EQ(lingering.received(), "CAPA\r\nUSER bob\r\nPASS s3cret\r\nSTAT\r\nUIDL\r\nTOP 1 100\r\nQUIT\r\n");
}

// What a sender writes in a header reaches the terminal only as visible text: the decoded
// text has its control characters as U+FFFD and reads bytes that are not UTF-8 as
// Windows-1252, as the window shows them; JSON holds the decoded text and, as "fromRaw" and
// "subjectRaw", the bytes as sent, each invalid byte as U+FFFD.
TEST_F(CheckProgram, HeaderBytesNeverSteerTheTerminal) {
  struct zCase {
    const char* subject;
    const char* shown;  // decoded, in the text output and as "subject"
    const char* raw;    // as a JSON reader decodes "subjectRaw"
  };
  const zCase cases[] = {
      {"\x1b[31mred\x1b[0m", "\xef\xbf\xbd[31mred\xef\xbf\xbd[0m", "\x1b[31mred\x1b[0m"},
      {"\x1b]0;owned\x07 title", "\xef\xbf\xbd]0;owned\xef\xbf\xbd title", "\x1b]0;owned\x07 title"},
      {"tab\there\x7f", "tab here\xef\xbf\xbd", "tab\there\x7f"},
      {"Ren\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xa7", "Ren\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xa7",
       "Ren\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xa7"},
      {"Ren\xe9 Latin-1", "Ren\xc3\xa9 Latin-1", "Ren\xef\xbf\xbd Latin-1"},
      {"C1 \xc2\x9b" "2J csi", "C1 \xef\xbf\xbd" "2J csi", "C1 \xc2\x9b" "2J csi"},
      {"cut \xe2\x82", "cut \xc3\xa2\xe2\x80\x9a", "cut \xef\xbf\xbd\xef\xbf\xbd"},
      {"overlong \xc0\xaf surrogate \xed\xa0\x80", "overlong \xc3\x80\xc2\xaf surrogate \xc3\xad\xc2\xa0\xe2\x82\xac",
       "overlong \xef\xbf\xbd\xef\xbf\xbd surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"quote \" and \\ backslash", "quote \" and \\ backslash", "quote \" and \\ backslash"},
  };
  std::vector<std::string> headers;
  for (const zCase& c : cases) headers.push_back(std::string("From: \x1b[2JEve <eve@example.org>\r\nSubject: ") + c.subject);
  zScriptedServer server([&](zServerSide& side) { serveHeaders(side, headers, true); });
  writeMailbox("bob", server.mPort, "s3cret");

  zCheckRun text = check("--no-update", "s3cret");
  EXPECT_EQ(text.exitCode, 0);
  std::string expected = "bob@127.0.0.1: Connection Closed\n  " + std::to_string(headers.size()) + " messages, " +
                         std::to_string(headers.size()) + " new\n";
  for (size_t i = headers.size(); i-- > 0;)
    expected += std::string("   From: \xef\xbf\xbd[2JEve <eve@example.org>\n   Subject: ") + cases[i].shown + "\n";
  EXPECT_EQ(text.output, expected);

  zCheckRun json = check("--json --no-update", "s3cret");
  EXPECT_EQ(json.exitCode, 0);
  for (unsigned char c : json.output) EXPECT_TRUE(c >= 0x20 || c == '\n') << "raw control " << int(c);
  zJsonValue box = CheckProgram::json(json.output);
  ASSERT_EQ(box["newMail"].items.size(), headers.size()) << json.output;
  for (size_t i = 0; i < headers.size(); ++i) {
    const zJsonValue& mail = box["newMail"].items[headers.size() - 1 - i];
    SCOPED_TRACE(cases[i].shown);
    EXPECT_EQ(mail["subject"].text, cases[i].shown);
    EXPECT_EQ(mail["subjectRaw"].text, cases[i].raw);
    EXPECT_EQ(mail["from"].text, "\xef\xbf\xbd[2JEve <eve@example.org>");
    EXPECT_EQ(mail["fromRaw"].text, "\x1b[2JEve <eve@example.org>");
  }
}

// Asking for help or the version is no check; with --json every error is an object of its own
// line, as the mailboxes are.
TEST_F(CheckProgram, HelpVersionAndErrors) {
  for (const char* help : {"--help", "-h", "--json --help", "--bogus -h"}) {
    SCOPED_TRACE(help);
    zCheckRun run = check(help);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind("usage: tarnwell-check [--dir DIRECTORY]", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("--version"), std::string::npos);
    EXPECT_EQ(run.errors, "");
  }
  zCheckRun version = check("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, "tarnwell-check V" TARNWELL_VERSION "\n") << "the version the About box shows";
  EXPECT_EQ(json(check("--version --json").output)["version"].text, "V" TARNWELL_VERSION);

  zCheckRun bad = check("--bogus");
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.output, "");
  EXPECT_EQ(bad.errors.rfind("tarnwell-check: unknown option --bogus\nusage: tarnwell-check", 0), 0u) << bad.errors;

  std::string noSettings = mDirectory.mPath;
  std::string notADirectory = inHome("Server.TW");
  struct zError {
    std::string arguments;
    std::string message;
  };
  const zError errors[] = {
      {"--json --bogus", "unknown option --bogus"},
      {"--json --mailbox", "--mailbox needs USER@SERVER"},
      {"--json --dir \"" + noSettings + "\"", "no Server.TW in " + noSettings},
      {"--json --dir \"" + notADirectory + "\"", notADirectory + " is not a directory"},
      {"--json --mailbox nobody@127.0.0.1", "no mailbox nobody@127.0.0.1 in Server.TW"},
  };
  for (const zError& e : errors) {
    SCOPED_TRACE(e.arguments);
    zCheckRun run = check(e.arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errors, "");
    std::vector<std::string> lines = linesOf(run.output);
    ASSERT_EQ(lines.size(), 1u) << run.output;
    zJsonValue error = json(lines[0]);
    EXPECT_EQ(error["error"].text, e.message);
    EXPECT_EQ(error["ok"].kind, zJsonValue::BOOLEAN);
    EXPECT_FALSE(error["ok"].flag);
  }
}

// Settings that cannot be read are no "no new mail": the check says what is wrong with the
// file and fails.
TEST_F(CheckProgram, UnreadableSettingsAreNamedAndFail) {
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* message;
  };
  const std::string settings = inHome("Server.TW");
  auto write = [&](const std::string& bytes) {
    return [this, settings, bytes] {
      writeFile(settings, bytes);
      mSettings = bytes;
    };
  };
  std::string binary;
  for (int i = 0; i < 4001; ++i) binary += static_cast<char>((i * 7919) % 251);
  const Case cases[] = {
      {"empty", write(""), "Server.TW holds no settings: it is empty."},
      {"a lone #", write("#"), "Server.TW holds no settings: it is empty."},
      {"over 1 MiB", write("#" + std::string(1024 * 1024 + 1, 'x')), "Server.TW is too large to be the settings (over 1 MiB)."},
      {"binary", write(binary), "Server.TW is damaged: it holds no settings that could be read whole."},
      {"a directory",
       [&] {
         std::filesystem::create_directory(settings);
         mSettingsAreAFile = false;
       },
       "Server.TW is not a regular file."},
#ifndef _WIN32
      {"a FIFO",
       [&] {
         ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
         mSettingsAreAFile = false;
       },
       "Server.TW is not a regular file."},
      {"a link to /dev/zero",
       [&] {
         std::filesystem::create_symlink("/dev/zero", settings);
         mSettingsAreAFile = false;
       },
       "Server.TW is not a regular file."},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    std::filesystem::remove_all(settings, ignored);
    mSettingsAreAFile = true;
    c.plant();
    zCheckRun run = check("");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errors, std::string("tarnwell-check: ") + c.message + "\n");
    EXPECT_EQ(run.output, "");
    zCheckRun inJson = check("--json");
    EXPECT_EQ(inJson.exitCode, 2);
    zJsonValue error = json(inJson.output);
    EXPECT_EQ(error["error"].text, c.message);
  }
}

namespace {

// The program's trace log as the bytes it received, the records' counts and directions
// taken off: a line the server sent in two blocks reads whole.
std::string receivedBytes(const std::string& trace) {
  std::string received;
  size_t at = 0;
  while (at < trace.size()) {
    size_t mark = trace.find_first_of("<>-", at);
    if (mark == std::string::npos || mark + 2 > trace.size()) break;
    size_t length = std::stoul(trace.substr(at, mark - at));
    size_t data = mark + 2;
    if (trace[mark] == '<') received += trace.substr(data, length);
    // A mark line ends with CR LF after its text.
    at = data + length + (trace[mark] == '-' ? 2 : 0);
  }
  return received;
}

// How often each message's subject ("Message N") appears in a text.
void countSubjects(const std::string& text, std::map<int, int>* counts) {
  static const std::regex subject("Subject: Message ([0-9]+)");
  for (std::sregex_iterator it(text.begin(), text.end(), subject), end; it != end; ++it)
    ++(*counts)[std::stoi((*it)[1])];
}

}  // namespace

// The program and the command-line check on one folder for half a minute, while messages
// arrive: every message is announced once, by one or the other, never by both or twice.
// The program checks every second and exits through its Exit command at the end; a last
// check afterwards finds only what the program did not.
TEST_F(CheckProgram, WithTheProgramOnOneFolderEveryMessageIsAnnouncedOnce) {
  const int kSeconds = 30;
  mSettings = std::string("# POP3 Servers V1.10\nB15360 0000000060\nI2\nS") + mServer->mUser + ",127.0.0.1," +
              std::to_string(mServer->mPort) + "," + mServer->mPassword + ",0,00001,00000,16384,x,1,chimes.wav\n";
  writeFile(inHome("Server.TW"), mSettings);
#ifdef _WIN32
  std::string program = inHome("tarnwell.exe");
  std::filesystem::copy_file(std::string(TARNWELL_PROGRAM), program);
  HANDLE process = startWindowsProgram(program, "-dGfCpL", mHome);
  ASSERT_NE(process, nullptr);
#else
  std::filesystem::copy_file(TARNWELL_PROGRAM, inHome("tarnwell"));
  // A session of its own, so that a Tarnwell the same user runs elsewhere does not make this
  // one the second instance.
  std::string command = "cd \"" + mHome + "\" && TARNWELL_STANDIN_SESSION=\"" + mHome +
                        "\" TARNWELL_STANDIN_EXIT_MS=" + std::to_string(kSeconds * 1000) + " ./tarnwell -dGfCpL";
  int programStatus = -1;
  std::thread running([&] { programStatus = std::system(command.c_str()); });
#endif
  std::map<int, int> byCheck;
  int delivered = 0;
  int checks = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds - 2);
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(mServer->deliver(1)) << mServer->mFailure;
    ++delivered;
    // A check after every few messages, so that the program, checking every other second,
    // finds some of them first.
    if (delivered % 4 == 0) {
      zCheckRun run = check("");
      EXPECT_LE(run.exitCode, 1) << run.output;
      countSubjects(run.output, &byCheck);
      ++checks;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
#ifdef _WIN32
  HWND window = FindWindowA("KvexWOcWndPr@c0!", nullptr);
  ASSERT_NE(window, nullptr);
  PostMessageA(window, WM_COMMAND, CMD_EXIT, 0);
  EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
  CloseHandle(process);
#else
  running.join();
  EXPECT_EQ(programStatus, 0);
#endif
  // What arrived after the program's last check; the program has saved its settings.
  mSettings = readFile(inHome("Server.TW"));
  countSubjects(check("").output, &byCheck);

  std::map<int, int> byProgram;
  countSubjects(receivedBytes(readFile(inHome("twtrace.log"))), &byProgram);
  int messages = 3 + delivered;
  int announcements = 0;
  for (const auto& counted : byCheck) announcements += counted.second;
  for (const auto& counted : byProgram) announcements += counted.second;
  EXPECT_EQ(announcements, messages) << "no message that was never delivered";
  int announcedByProgram = 0;
  for (int n = 1; n <= messages; ++n) {
    EXPECT_EQ(byCheck[n] + byProgram[n], 1)
        << "Message " << n << ": " << byCheck[n] << " by the check, " << byProgram[n] << " by the program";
    announcedByProgram += byProgram[n] > 0;
  }
  // Both took part: the count is no proof when one of them never found anything.
  EXPECT_GT(announcedByProgram, 0);
  EXPECT_LT(announcedByProgram, messages);
  std::printf("%d messages in %d s: %d announced by the program, %d by %d checks\n", messages, kSeconds,
              announcedByProgram, messages - announcedByProgram, checks + 1);
}
