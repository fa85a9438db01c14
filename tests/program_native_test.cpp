// The native program as a process: it reads its settings in its own directory, checks the
// mailbox on Dovecot, and on Exit saves files that only their owner can read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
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

// Plain settings with the one mailbox on the server.
std::string settingsFor(const zDovecot& server) {
  return std::string("# POP3 Servers V1.10\nB15360 0000000060\nI2\nS") + server.mUser + ",127.0.0.1," +
         std::to_string(server.mPort) + "," + server.mPassword + ",0,00900,00000,16384,x,1,chimes.wav\n";
}
}  // namespace

TEST(NativeProgram, ChecksSavesAndKeepsItsFilesPrivate) {
  zDovecot server(3);
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  zTempDirectory directory;
  std::filesystem::copy_file(TARNWELL_NATIVE_PROGRAM, directory.mPath + "/tarnwell");
  writeFile("Server.TW", settingsFor(server));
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

// Started from elsewhere out of a folder whose name the ANSI code page cannot spell, the
// program finds its settings there, checks the mailbox and writes its cache and its trace
// beside itself.
TEST(NativeProgram, ChecksFromAFolderNamedOutsideTheAnsiCodePage) {
  zDovecot server(3);
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  zTempDirectory directory;
  const std::string folder = directory.mPath + "/\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0/Tarnwell";  // Почта
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(TARNWELL_NATIVE_PROGRAM, folder + "/tarnwell");
  writeFile(folder + "/Server.TW", settingsFor(server));
  std::string command = "cd " + directory.mPath + " && TARNWELL_STANDIN_SESSION=" + directory.mPath +
                        " TARNWELL_STANDIN_EXIT_MS=3000 '" + folder + "/tarnwell' -dGfCpL";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string listing = readFile(folder + "/uidl0001.tw");
  EXPECT_EQ(listing.substr(0, 2), "1 ") << listing;
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 4) << listing;
  EXPECT_NE(readFile(folder + "/twtrace.log").find(">>AUTH PLAIN ****\r\n"), std::string::npos);
  EXPECT_EQ(readFile(folder + "/Server.TW").substr(0, 1), "e") << "saved where it was read";
  EXPECT_FALSE(fileExists("Server.TW")) << "nothing in the directory it was started from";
}
