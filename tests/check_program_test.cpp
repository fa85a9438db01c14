// tarnwell-check as a process against Dovecot: its exit codes, its text and JSON output,
// the caches it leaves (the same the program's mailbox record writes), and no password in
// anything it prints or traces.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/check_fixture.h"
#include "tests/support/dovecot.h"
#include "tests/support/json_reader.h"
#include "tests/support/message_pump.h"

#ifdef _WIN32
#include <windows.h>

#include "resources/resource_ids.h"
#include "tests/support/windows_program.h"
#else
#include <sys/wait.h>
#endif

namespace {

struct zCheckRun {
  int exitCode = -1;
  std::string output;
};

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

  void writeSettings(const std::string& password) {
    mSettings = std::string("# POP3 Servers V1.10\nB15360 0000000060\nI2\nS") + mServer->mUser +
                ",127.0.0.1," + std::to_string(mServer->mPort) + "," + password +
                ",0,00900,00000,16384,x,1,chimes.wav\n";
    writeFile(inHome("Server.TW"), mSettings);
  }

  // Runs the checker on its directory; its output comes back with line ends as "\n". The
  // settings file is never rewritten and no password is ever printed.
  zCheckRun check(const std::string& arguments, const std::string& password) {
    zCheckRun run;
    std::string outputFile = (std::filesystem::path(mDirectory.mPath) / "output.txt").string();
    std::string line = std::string("\"") + TARNWELL_CHECK_PROGRAM + "\" --dir \"" + mHome + "\" " + arguments;
#ifdef _WIN32
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(out, INVALID_HANDLE_VALUE);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process = {};
    if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
      CloseHandle(process.hThread);
      EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
      DWORD code = 99;
      GetExitCodeProcess(process.hProcess, &code);
      CloseHandle(process.hProcess);
      run.exitCode = static_cast<int>(code);
    }
    CloseHandle(out);
#else
    int status = std::system((line + " >\"" + outputFile + "\" 2>&1").c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    for (char c : readFile(outputFile))
      if (c != '\r') run.output += c;
    EXPECT_EQ(run.output.find(password), std::string::npos) << "no password printed";
    EXPECT_EQ(readFile(inHome("Server.TW")), mSettings) << "the settings are never rewritten";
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
  EXPECT_NE(unknown.output.find("no mailbox nobody@127.0.0.1"), std::string::npos) << unknown.output;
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
  EXPECT_NE(trace.find(">>USER tester\r\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find(">>CERI knq..kg'd o jqfogu\r\n"), std::string::npos);
  EXPECT_EQ(trace.find(mServer->mPassword), std::string::npos);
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
