// The native program as a process: it reads its settings in its own directory, checks the
// mailbox on Dovecot, and on Exit saves files that only their owner can read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/dovecot.h"
#include "tests/support/temp_dir.h"

namespace {
mode_t modeOf(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 0777) : 0;
}
}  // namespace

TEST(NativeProgram, ChecksSavesAndKeepsItsFilesPrivate) {
  zDovecot server(3);
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  zTempDirectory directory;
  std::filesystem::copy_file(TARNWELL_NATIVE_PROGRAM, directory.mPath + "/tarnwell");
  writeFile("Server.TW", std::string("# POP3 Servers V1.10\nB15360 0000000060\nI2\nS") + server.mUser +
                             ",127.0.0.1," + std::to_string(server.mPort) + "," + server.mPassword +
                             ",0,00900,00000,16384,x,1,chimes.wav\n");
  // A session of its own, so that a Tarnwell the same user runs elsewhere does not make this
  // one the second instance.
  std::string command = "cd " + directory.mPath + " && TARNWELL_STANDIN_SESSION=" + directory.mPath +
                        " TARNWELL_STANDIN_EXIT_MS=3000 ./tarnwell -dGfCpL";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string saved = readFile("Server.TW");
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved[0], 'e') << "saved enciphered";
  EXPECT_EQ(readFile("uidl0001.tw").substr(0, 2), "1 ");
  std::string trace = readFile("twtrace.log");
  EXPECT_NE(trace.find(">>AUTH PLAIN ****\r\n"), std::string::npos);
  EXPECT_EQ(trace.find(server.mPassword), std::string::npos);
  for (const char* file : {"Server.TW", "uidl0001.tw", "twtrace.log"})
    EXPECT_EQ(modeOf(file), 0600u) << file;
}
