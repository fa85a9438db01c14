// The program's files side by side with another writer, a crashed one's leftovers and what
// a hostile user plants at their names.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/file_replace.h"
#include "core/mail_server.h"
#include "core/mailbox_lock.h"
#include "core/program_files.h"
#include "core/text_buffer.h"
#include "tests/support/check_fixture.h"
#include "platform/globals.h"
#include "platform/winapi.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

class ProgramFiles : public zCheckFixture {
 protected:
  // A listing of count lines whose ids all carry tag, so that two listings never share a line.
  static std::string listing(char tag, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += std::to_string(i) + " " + std::string(40, tag) + std::to_string(i) + "\r\n";
    return text + ".\r\n";
  }

  static int replace(const char* name, const std::string& bytes) {
    zFileReplacement replacement(name);
    if (replacement.file() == nullptr) return 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), replacement.file()) != bytes.size()) return 0;
    return replacement.commit();
  }
};

}  // namespace

// The check beside the program: two writers replace one cache at once, again and again. Each
// writes a file of its own, so whoever renames last, the cache is the whole of one listing.
TEST_F(ProgramFiles, TwoWritersRacingLeaveOneWholeCache) {
  const std::string first = listing('a', 3000), second = listing('b', 2000);
  ASSERT_EQ(replace("uidl0001.tw", first), 1);
  std::atomic<bool> stop(false);
  std::atomic<int> written(0);
  auto writer = [&](const std::string* bytes) {
    for (int i = 0; i < 150 && !stop; ++i) written += replace("uidl0001.tw", *bytes);
  };
  std::thread one(writer, &first), two(writer, &second);
  int torn = 0, reads = 0;
  while (written < 300 && reads < 20000) {
    std::string seen = readFile("uidl0001.tw");
    ++reads;
    if (!seen.empty() && seen != first && seen != second) ++torn;
    if (torn > 0) stop = true;
    std::this_thread::yield();
  }
  one.join();
  two.join();
  EXPECT_EQ(torn, 0) << "a cache read while both wrote held parts of both";
  std::string last = readFile("uidl0001.tw");
  EXPECT_TRUE(last == first || last == second);
  EXPECT_GT(written.load(), 0);
  for (const fs::directory_entry& entry : fs::directory_iterator(mDirectory.mPath))
    EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos) << "left behind: " << entry.path();
}

// A crashed writer leaves its temporary file behind, under the name every writer once used
// or under one of its own: a later save goes on beside it and leaves it as it is.
TEST_F(ProgramFiles, ACrashedWritersTemporaryFileDoesNotBlockASave) {
  struct Case {
    const char* name;
    void (*leave)(const char* temp);
  };
  const Case cases[] = {
      {"a read-only file", [](const char* temp) {
         writeFile(temp, "half a listi");
         fs::permissions(temp, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       }},
      {"a directory", [](const char* temp) { fs::create_directory(temp); }},
  };
  for (const Case& c : cases) {
    for (const char* target : {"uidl0001.tw", "Server.TW"}) {
      SCOPED_TRACE(std::string(c.name) + " beside " + target);
      std::string temp = std::string(target) + ".new";
      c.leave(temp.c_str());
      EXPECT_EQ(replace(target, "1 x\r\n.\r\n"), 1);
      EXPECT_EQ(readFile(target), "1 x\r\n.\r\n");
      EXPECT_TRUE(fs::exists(temp)) << "another writer's file is not this writer's to remove";
      std::error_code ignored;
      fs::permissions(temp, fs::perms::owner_all, fs::perm_options::add, ignored);
      fs::remove_all(temp, ignored);
    }
  }
  // A writer that has not finished yet is a writer beside this one.
  zFileReplacement unfinished("uidl0001.tw");
  ASSERT_NE(unfinished.file(), nullptr);
  std::fputs("1 unfinished\r\n", unfinished.file());
  EXPECT_EQ(replace("uidl0001.tw", "2 y\r\n.\r\n"), 1);
  EXPECT_EQ(readFile("uidl0001.tw"), "2 y\r\n.\r\n");
}

// What stands at a cache's name and is no file is said in the mailbox's status; the mailbox
// is not checked, rather than waiting on it or announcing every message as new.
// A program file is read whole, or its first bytes up to the reader's limit, NUL bytes
// and all; what is missing or no file reads as nothing and says why.
TEST_F(ProgramFiles, FilesAreReadWholeOrUpToTheLimit) {
  const std::string text = listing('a', 3);
  struct Case {
    const char* name;
    std::string bytes;
    size_t limit;
    std::string read;
  };
  const Case cases[] = {
      {"empty", "", 10, ""},
      {"smaller than the limit", text, text.size() + 1, text},
      {"as large as the limit", text, text.size(), text},
      {"larger than the limit", text, 5, text.substr(0, 5)},
      {"with NUL bytes", std::string("a\0b\0", 4), 100, std::string("a\0b\0", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("read.tw", c.bytes);
    std::string read = "left over";
    eFileOpening why = FILE_MISSING;
    EXPECT_TRUE(readProgramFile("read.tw", c.limit, &read, &why));
    EXPECT_EQ(why, FILE_OPENED);
    EXPECT_EQ(read, c.read);
  }
  std::string read = "left over";
  eFileOpening why = FILE_OPENED;
  EXPECT_FALSE(readProgramFile("missing.tw", 10, &read, &why));
  EXPECT_EQ(why, FILE_MISSING);
  EXPECT_EQ(read, "");
  fs::create_directory("folder.tw");
  read = "left over";
  EXPECT_FALSE(readProgramFile("folder.tw", 10, &read, &why));
  EXPECT_EQ(why, FILE_NOT_REGULAR);
  EXPECT_EQ(read, "");
}

// A handle opened for writing alone is refused a read, as Windows refuses it; one opened
// for reading reads the file to its end and then nothing.
TEST_F(ProgramFiles, AReadNeedsAHandleOpenedForReading) {
  writeFile("handle.tw", "abc");
  char bytes[8] = {};
  DWORD read = 99;
  HANDLE writer = CreateFileA("handle.tw", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ReadFile(writer, bytes, sizeof bytes, &read, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(read, 0u);
  CloseHandle(writer);
  HANDLE reader = CreateFileA("handle.tw", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(reader, &size));
  EXPECT_EQ(size.QuadPart, 3);
  ASSERT_TRUE(ReadFile(reader, bytes, sizeof bytes, &read, nullptr));
  EXPECT_EQ(std::string(bytes, read), "abc");
  ASSERT_TRUE(ReadFile(reader, bytes, sizeof bytes, &read, nullptr));
  EXPECT_EQ(read, 0u) << "nothing past the end";
  CloseHandle(reader);
}

TEST_F(ProgramFiles, ACacheThatIsNoFileIsSaidAndNotChecked) {
  struct Case {
    const char* name;
    void (*plant)();
  };
  const Case cases[] = {
      {"a directory", [] { fs::create_directory("uidl0001.tw"); }},
#ifndef _WIN32
      {"a FIFO", [] { ASSERT_EQ(mkfifo("uidl0001.tw", 0600), 0); }},
      {"a link to /dev/zero", [] { fs::create_symlink("/dev/zero", "uidl0001.tw"); }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::error_code ignored;
    fs::remove_all("uidl0001.tw", ignored);
    c.plant();
    mMailbox->loadSeenIds();
    startCheck();
    EXPECT_EQ(mMailbox->mStatus, STATUS_CACHE_NOT_A_FILE);
    EXPECT_STREQ(mMailbox->getStatusText(), "Seen-message cache is not a regular file");
    EXPECT_EQ(mMailbox->mpSession, nullptr) << "no session was started";
    EXPECT_EQ(mMailbox->mNextCheckTime, sNow + RETRY_PERIOD_DEFAULT) << "tried again after the retry period";
    // Once the file is mended the next check goes ahead.
    fs::remove_all("uidl0001.tw", ignored);
    sNow += RETRY_PERIOD_DEFAULT + 1;
    mMailbox->tick(1);
    mMailbox->tick(1);
    EXPECT_NE(mMailbox->mpSession, nullptr);
  }
}

#ifndef _WIN32
// A link planted at a temporary name is never written through: the file it points at keeps
// its contents, and the cache is saved beside it all the same.
TEST_F(ProgramFiles, APlantedLinkAtTheTemporaryNameIsNotFollowed) {
  writeFile("victim", "the user's own file\n");
  fs::create_symlink(fs::absolute("victim"), "uidl0001.tw.new");
  mMailbox->loadSeenIds();
  ASSERT_TRUE(mMailbox->takeServerIds("1 one\r\n.\r\n", nullptr));
  EXPECT_EQ(readFile("victim"), "the user's own file\n");
  EXPECT_EQ(readFile("uidl0001.tw"), "1 one\r\n.\r\n");
  EXPECT_TRUE(fs::is_symlink("uidl0001.tw.new"));
}
#endif

// A file's bytes as the host's own calls find it by its name (the W calls on Windows).
static std::string hostText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A program directory whose name the ANSI code page cannot spell (a Western Windows, Wine's
// default): the caches, the lock, the trace's renaming and the removal of a file all reach
// that folder, and nothing is written at a misspelled name beside it.
TEST_F(ProgramFiles, AFolderNamedOutsideTheAnsiCodePageHoldsEveryFile) {
  const std::string folderName = "\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0";  // "Почта" in UTF-8
  const fs::path folder = fs::u8path(mDirectory.mPath) / fs::u8path(folderName);
  ASSERT_TRUE(fs::create_directory(folder));
  std::string directory = mDirectory.mPath;
  for (char& c : directory)
    if (c == '/') c = '\\';
  std::snprintf(GLBProgramDir, sizeof GLBProgramDir, "%s\\%s\\", directory.c_str(), folderName.c_str());

  mMailbox->loadSeenIds();
  ASSERT_TRUE(mMailbox->takeServerIds("1 one\r\n2 two\r\n.\r\n", nullptr));
  EXPECT_EQ(hostText(folder / "uidl0001.tw"), "1 one\r\n2 two\r\n.\r\n");
  zMailServer again;
  again.mId = 1;
  again.loadSeenIds();
  EXPECT_TRUE(again.isSeenId("two")) << "the cache is read back from the folder";

  {
    zMailboxLock lock, second;
    ASSERT_TRUE(lock.take("lock0001.tw"));
    EXPECT_FALSE(second.take("lock0001.tw")) << "the lock is held in that folder";
  }

  std::FILE* trace = openProgramFileForAppending("twtrace.log");
  ASSERT_NE(trace, nullptr);
  std::fputs("<<+OK\r\n", trace);
  std::fclose(trace);
  EXPECT_EQ(hostText(folder / "twtrace.log"), "<<+OK\r\n");
  EXPECT_EQ(renameProgramFile("twtrace.log", "twtrace.old"), 1);
  EXPECT_FALSE(fs::exists(folder / "twtrace.log"));
  EXPECT_EQ(hostText(folder / "twtrace.old"), "<<+OK\r\n");
  EXPECT_EQ(deleteProgramFile("twtrace.old"), 1);
  EXPECT_FALSE(fs::exists(folder / "twtrace.old"));

  std::vector<std::string> beside, inside;
  for (const fs::directory_entry& entry : fs::directory_iterator(mDirectory.mPath))
    beside.push_back(entry.path().filename().u8string());
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    inside.push_back(entry.path().filename().u8string());
  std::sort(inside.begin(), inside.end());
  EXPECT_EQ(beside, std::vector<std::string>{folderName});
  EXPECT_EQ(inside, (std::vector<std::string>{"lock0001.tw", "uidl0001.tw"}));
}

// The system's file calls: an A call's name is read in the ANSI code page (Windows-1252
// here), a W call's in UTF-16, and both reach the file of that name; the W calls refuse what
// the A calls refuse.
TEST_F(ProgramFiles, AnsiAndWideNamesReachTheSameFiles) {
  const fs::path here = fs::u8path(mDirectory.mPath);
  HANDLE ansi = CreateFileA("\xFC.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(ansi, INVALID_HANDLE_VALUE);
  CloseHandle(ansi);
  EXPECT_TRUE(fs::exists(here / fs::u8path("\xC3\xBC.txt"))) << "0xFC is u with diaeresis";
  const WCHAR wideName[] = {0x041F, 0x043E, 0x0447, 0x0442, 0x0430, '.', 't', 'x', 't', 0};  // Почта.txt
  HANDLE wide = CreateFileW(wideName, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(wide, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(MoveFileExW(wideName, wideName, MOVEFILE_REPLACE_EXISTING)) << "held open without sharing";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(wide);
  EXPECT_TRUE(fs::exists(here / fs::u8path("\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0.txt")));
  EXPECT_EQ(GetFileAttributesW(wideName) & FILE_ATTRIBUTE_DIRECTORY, 0u);

  const WCHAR folder[] = {0x041F, 0x043E, 0x0447, 0x0442, 0x0430, 0};
  fs::create_directory(here / fs::u8path("\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0"));
  EXPECT_EQ(GetFileAttributesW(folder) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(CreateFileW(folder, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(folder));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  const WCHAR moved[] = {'m', 'o', 'v', 'e', 'd', '.', 't', 'x', 't', 0};
  EXPECT_TRUE(MoveFileExW(wideName, moved, 0));
  EXPECT_TRUE(fs::exists(here / "moved.txt"));
  EXPECT_TRUE(DeleteFileW(moved));
  EXPECT_FALSE(fs::exists(here / "moved.txt"));
}
