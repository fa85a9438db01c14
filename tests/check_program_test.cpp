// tarnwell-check as a process against Dovecot: its exit codes, its text and JSON output,
// the caches it leaves (the same the program's mailbox record writes), and no password in
// anything it prints or traces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/check_fixture.h"
#include "tests/support/dovecot.h"
#include "tests/support/json_reader.h"
#include "tests/support/message_pump.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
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
    EXPECT_EQ(run.output, std::string("tarnwell-check: ") + c.message + "\n");
  }
}
