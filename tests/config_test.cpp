// The configuration file: its exact text, its envelope and cipher, round trips of every
// member, and damaged files that must never cost the user a setting.
#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/cipher.h"
#include "app/protected_secret.h"
#include "core/mail_server.h"
#include "core/transfer_encodings.h"
#include "core/limits.h"
#include "platform/globals.h"
#include "tests/support/app_fixture.h"
#include "toolkit/dpi.h"
#include "resources/resource_ids.h"
#include "tests/support/message_box_driver.h"
#include "tests/support/message_pump.h"
#ifdef _WIN32
#include "tests/support/windows_program.h"
#endif
#ifndef _WIN32
#include "standin/file_recorder.h"
#include "standin/recorder.h"
#endif

namespace {

// Wine replaces a read-only file with MoveFileExA, where Windows refuses with
// ERROR_ACCESS_DENIED (measured with Wine 8); what only Windows and the stand-in refuse is
// not asked of Wine.
bool replacesReadOnlyFiles() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

const std::string kDefaultText =
    "# POP3 Servers V1.10\n"
    "Hhttps://tarnwell.example.org/\n"
    "Etarnwell@example.org\n"
    "B31744 0000000060\n"
    "I1\n"
    "s0000000600 chimes.wav\n"
    "W0000000250 0000000200 0000000420 0000000130\n";

class Config : public zAppFixture {
 protected:
  void SetUp() override {
    zAppFixture::SetUp();
    GLBEncryptConfig = 1;
  }
  void TearDown() override {
    stopAnsweringMessageBoxes();
    mReader.reset();  // while its directory is still there to save into
    zAppFixture::TearDown();
    GLBEncryptConfig = 1;
  }

  std::string plainText() {
    std::string bytes = readFile("Server.TW");
    if (bytes.empty() || bytes[0] == '#') return bytes;
    std::string text = bytes.substr(1);
    decryptBuffer(GLBConfigKey, reinterpret_cast<uint8_t*>(&text[0]), text.size());
    return text.substr(0, text.find('\0'));
  }

  static std::string enciphered(const std::string& text, const uint8_t* key = GLBConfigKey) {
    std::string blocks = text;
    blocks.append((8 - blocks.size() % 8) % 8, '\0');
    encryptBuffer(key, reinterpret_cast<uint8_t*>(&blocks[0]), blocks.size());
    return "e" + blocks;
  }

  // A controller made as at start, but reading the test's directory rather than the one the
  // test program lives in.
  zBOC* makeController(zMainWindow* window, bool read) {
    std::string testDir = GLBProgramDir;
    zBOC* made = new zBOC(window);
    std::snprintf(GLBProgramDir, sizeof GLBProgramDir, "%s", testDir.c_str());
    SetCurrentDirectoryA(GLBProgramDir);
    if (read) made->readConfig("Server.TW");
    return made;
  }

  // The main window's controller replaced by a fresh one that reads the saved file.
  void restart() {
    delete mWindow->mpBOC;  // it saves on its way out, as at exit
    mWindow->mpBOC = nullptr;
    mWindow->mpBOC = makeController(mWindow.get(), true);
  }

  // The main window where the user sees it on the screen.
  void expectWindowAt(LONG left, LONG top, LONG width, LONG height) {
    RECT r;
    GetWindowRect(mWindow->mHwnd, &r);
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right - r.left, width);
    EXPECT_EQ(r.bottom - r.top, height);
  }

  zBOC* readOnly(const std::string& bytes) {
    writeFile("Server.TW", bytes);
    mReader.reset(makeController(nullptr, true));
    return mReader.get();
  }

  std::unique_ptr<zBOC> mReader;
};

}  // namespace

TEST_F(Config, DefaultFileInPlainFormByteForByte) {
  GLBEncryptConfig = 0;
  ASSERT_TRUE(controller()->writeConfig());
  EXPECT_EQ(readFile("Server.TW"), kDefaultText);
}

TEST_F(Config, MailboxLineAndItsReadingBack) {
  GLBEncryptConfig = 0;
  zMailServer* m = addMailbox("u", "mailhost");
  zMailServer::replaceText(&m->mpPassword, "");
  m->mMessageCount = 3;
  m->mId = 2;
  ASSERT_TRUE(controller()->writeConfig());
  std::string expected = kDefaultText;
  expected.replace(expected.find("I1\n"), 3, "I2\n");  // the id the mailbox took
  EXPECT_EQ(readFile("Server.TW"), expected + "Su,mailhost,110,,0,00900,00003,16384,x,2,chimes.wav,None\n");

  zBOC* reader = readOnly(kDefaultText + "Su,mailhost,110,,3232235777,00900,00003,16384,x,2,chimes.wav\n");
  ASSERT_EQ(reader->mNumServers, 1);
  zMailServer* read = reader->mpServers[0];
  EXPECT_STREQ(read->mpUserName, "u");
  EXPECT_STREQ(read->mpServerName, "mailhost");
  EXPECT_STREQ(read->mpPassword, "");
  EXPECT_EQ(read->mPort, 110);
  EXPECT_EQ(read->mServerAddress, 0u) << "a stored address is never used";
  EXPECT_EQ(read->mCheckInterval, 900);
  EXPECT_EQ(read->mMessageCount, 3);
  EXPECT_EQ(read->mFlags, 0x4000);
  EXPECT_EQ(read->mId, 2);
  EXPECT_STREQ(read->mpSoundFile, "chimes.wav");
}

// The security mode is the field after the sound file; a line without it reads as before,
// TLS on 995 and none elsewhere.
TEST_F(Config, SecurityModeFieldWrittenAndRead) {
  GLBEncryptConfig = 0;
  struct Case {
    const char* line;
    int16_t security;
  } cases[] = {
      {"Su,h,110,,0,00900,00000,16384,x,1,w.wav\n", SECURITY_NONE},
      {"Su,h,995,,0,00900,00000,16384,x,1,w.wav\n", SECURITY_TLS},
      {"Su,h,110,,0,00900,00000,16384,x,1,w.wav,STLS\n", SECURITY_STLS},
      {"Su,h,995,,0,00900,00000,16384,x,1,w.wav,None\n", SECURITY_NONE},
      {"Su,h,2995,,0,00900,00000,16384,x,1,w.wav,TLS\n", SECURITY_TLS},
      {"Su,h,110,,0,00900,00000,16384,x,1,w.wav,tls\n", SECURITY_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    zBOC* reader = readOnly(kDefaultText + c.line);
    ASSERT_EQ(reader->mNumServers, 1);
    EXPECT_EQ(reader->mpServers[0]->mSecurity, c.security);
    EXPECT_STREQ(reader->mpServers[0]->mpSoundFile, "w.wav");
  }
  zMailServer* m = addMailbox("u", "mailhost");
  EXPECT_EQ(m->mSecurity, SECURITY_NONE) << "a new mailbox";
  m->mPort = 995;
  m->mSecurity = SECURITY_STLS;
  ASSERT_TRUE(controller()->writeConfig());
  EXPECT_NE(readFile("Server.TW").find(",chimes.wav,STLS\n"), std::string::npos);
  zBOC* reader = readOnly(readFile("Server.TW"));
  ASSERT_EQ(reader->mNumServers, 1);
  EXPECT_EQ(reader->mpServers[0]->mSecurity, SECURITY_STLS);
}

// The pinned fingerprint is the field after the security mode, written only when there is
// one; a line without it, or with something that is no fingerprint, has no pin.
TEST_F(Config, PinFieldWrittenAndRead) {
  GLBEncryptConfig = 0;
  const std::string pin = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  const std::string base = "Su,h,995,,0,00900,00000,16384,x,1,w.wav,TLS";
  struct Case {
    std::string line;
    std::string pin;
  } cases[] = {
      {base + "\n", ""},
      {base + "," + pin + "\n", pin},
      {base + ",00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF\n",
       pin},
      {base + "," + pin.substr(1) + "\n", ""},
      {base + "," + pin + "0\n", ""},
      {base + ",not a pin\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    zBOC* reader = readOnly(kDefaultText + c.line);
    ASSERT_EQ(reader->mNumServers, 1);
    EXPECT_EQ(reader->mpServers[0]->mPin, c.pin);
    EXPECT_EQ(reader->mpServers[0]->mSecurity, SECURITY_TLS);
  }
  zMailServer* m = addMailbox("u", "mailhost");
  EXPECT_STREQ(m->mPin, "") << "a new mailbox";
  m->mSecurity = SECURITY_TLS;
  std::snprintf(m->mPin, sizeof m->mPin, "%s", pin.c_str());
  ASSERT_TRUE(controller()->writeConfig());
  EXPECT_NE(readFile("Server.TW").find(",chimes.wav,TLS," + pin + "\n"), std::string::npos);
  zBOC* reader = readOnly(readFile("Server.TW"));
  ASSERT_EQ(reader->mNumServers, 1);
  EXPECT_EQ(reader->mpServers[0]->mPin, pin);
}

TEST_F(Config, EnvelopeAndBothFormsReadAlike) {
  addMailbox("ann", "one.example")->mCheckInterval = 600;
  ASSERT_TRUE(controller()->writeConfig());
  std::string bytes = readFile("Server.TW");
  EXPECT_EQ(bytes[0], 'e');
  EXPECT_EQ(bytes.size() % 8, 1u);
  EXPECT_EQ(plainText().substr(0, 90), kDefaultText.substr(0, 90));

  std::string text = plainText();
  zBOC* fromPlain = readOnly(text);
  ASSERT_EQ(fromPlain->mNumServers, 1);
  EXPECT_EQ(fromPlain->mpServers[0]->mCheckInterval, 600);
  zBOC* fromEnciphered = readOnly(bytes);
  ASSERT_EQ(fromEnciphered->mNumServers, 1);
  EXPECT_STREQ(fromEnciphered->mpServers[0]->mpUserName, "ann");

  // Without its "#" a plain file is taken for an enciphered one: its records are not read.
  zBOC* headless = readOnly(text.substr(text.find('\n') + 1));
  EXPECT_EQ(headless->mNumServers, 0);
}

TEST_F(Config, FieldRulesOfTheRecords) {
  struct Case {
    const char* name;
    std::string text;
    int32_t x, y, width, height;
    int16_t id, nextId;
  };
  const Case cases[] = {
      {"a left edge written from -5", "#\nW4294967291 0000000010 0000000300 0000000100\n", 0, 10, 300, 100, 0, 1},
      {"a window of 50 by 10", "#\nW0000000007 0000000008 0000000050 0000000010\n", 7, 8, 100, 20, 0, 1},
      {"id 0 takes the stored next id", "#\nI7\nSa,b,110,,0,00900,00000,16384,x,0,w.wav\n", 250, 200, 420, 130, 7, 8},
      {"CR LF, blank and comment lines", "#\r\n\r\n/ a comment\r\nI3\r\n\r\nSa,b,110,,0,00900,00000,16384,x,0,w.wav\r\n", 250,
       200, 420, 130, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    writeFile("Server.TW", c.text);
    SetCurrentDirectoryA(GLBProgramDir);
    ASSERT_TRUE(controller()->readConfig("Server.TW"));
    int32_t x = -1, y = -1, width = -1, height = -1;
    mWindow->getPlacement(&x, &y, &width, &height);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    // Windows may enforce a larger minimum size of its own.
    EXPECT_EQ(width, std::max<int32_t>(c.width, GetSystemMetrics(SM_CXMINTRACK)));
    EXPECT_EQ(height, std::max<int32_t>(c.height, GetSystemMetrics(SM_CYMINTRACK)));
    if (c.id != 0) {
      ASSERT_EQ(controller()->mNumServers, 1);
      EXPECT_EQ(controller()->mpServers[0]->mId, c.id);
    }
    EXPECT_EQ(controller()->mNextServerId, c.nextId);
    TearDown();
  }
  SetUp();
}

// Every member of the controller and of fifty mailboxes, with texts that hold commas, line
// ends, bytes above 127 and the longest lengths, comes back as it was: a file well over
// 32000 bytes.
TEST_F(Config, RoundTripOfFiftyMailboxes) {
  zBOC* boc = controller();
  boc->mFlags = 0x8A05;
  boc->mRetryPeriod = RETRY_PERIOD_MAX;  // the longest that reads back
  boc->mReminderPeriod = 123456;
  std::snprintf(boc->mReminderTune, sizeof boc->mReminderTune, "%s", (std::string(200, 't') + ", tune.wav").c_str());
  std::snprintf(GLBHomePage, sizeof GLBHomePage, "%s", "http://home,page/\xe9");
  mWindow->setBounds(-20, 30, 640, 480);
  std::vector<std::string> passwords;
  for (int i = 0; i < MAX_SERVERS; ++i) {
    zMailServer* m = addMailbox(("user" + std::to_string(i) + ",x").c_str(), "host\r\nname");
    passwords.push_back("p,a\ns\rs\x1b" + std::string(600, static_cast<char>('A' + i % 26)) + "\xff\xfe");
    zMailServer::replaceText(&m->mpPassword, passwords.back().c_str());
    zMailServer::replaceText(&m->mpSoundFile, "C:\\Sounds\\new, mail.wav");
    m->mPort = static_cast<int16_t>(i == 0 ? -2 : 100 + i);
    m->mCheckInterval = static_cast<int16_t>(60 * (i + 1));
    m->mMessageCount = 100000 + i;
    m->mFlags = static_cast<uint16_t>(i % 2 ? 0xC000 | i : 0x0001);
  }
  boc->mNextServerId = 900;
  ASSERT_TRUE(boc->writeConfig());
  EXPECT_GT(plainText().size(), 32000u);

  restart();
  zBOC* read = controller();
  EXPECT_EQ(read->mFlags, 0x8A05);
  EXPECT_EQ(read->mRetryPeriod, RETRY_PERIOD_MAX);
  EXPECT_EQ(read->mReminderPeriod, 123456);
  EXPECT_EQ(std::string(read->mReminderTune), std::string(200, 't') + ", tune.wav");
  EXPECT_STREQ(GLBHomePage, "http://home,page/\xe9");
  EXPECT_EQ(read->mNextServerId, 900);
  int32_t x, y, width, height;
  mWindow->getPlacement(&x, &y, &width, &height);
  EXPECT_EQ(x, 0) << "a negative left edge is corrected";
  EXPECT_EQ(y, 30);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  ASSERT_EQ(read->mNumServers, MAX_SERVERS);
  for (int i = 0; i < MAX_SERVERS; ++i) {
    SCOPED_TRACE(i);
    zMailServer* m = read->mpServers[i];
    EXPECT_EQ(std::string(m->mpUserName), "user" + std::to_string(i) + ",x");
    EXPECT_STREQ(m->mpServerName, "host\r\nname");
    EXPECT_EQ(std::string(m->mpPassword), passwords[i]);
    EXPECT_STREQ(m->mpSoundFile, "C:\\Sounds\\new, mail.wav");
    EXPECT_EQ(m->mPort, i == 0 ? -2 : 100 + i);
    EXPECT_EQ(m->mCheckInterval, 60 * (i + 1));
    EXPECT_EQ(m->mMessageCount, 100000 + i);
    EXPECT_EQ(m->mFlags, i % 2 ? 0xC000 | i : 0x0001);
    EXPECT_EQ(m->mId, i + 1);
  }
  std::snprintf(GLBHomePage, sizeof GLBHomePage, "%s", "https://tarnwell.example.org/");
}

TEST_F(Config, OnlyTheFirstFiftyMailboxesAreTaken) {
  std::string text = "#\n";
  for (int i = 1; i <= 55; ++i) text += "Su" + std::to_string(i) + ",host,110,,0,00900,00000,16384,x," + std::to_string(i) + ",w.wav\n";
  zBOC* reader = readOnly(text);
  ASSERT_EQ(reader->mNumServers, MAX_SERVERS);
  EXPECT_STREQ(reader->mpServers[49]->mpUserName, "u50");
}

TEST_F(Config, FilesWrittenWithoutEscapingReadAsBefore) {
  zBOC* reader = readOnly("#\nSuser\\name,host,110,pass\\word;x,0,00900,00000,16384,x,4,a\\b.wav\n");
  ASSERT_EQ(reader->mNumServers, 1);
  EXPECT_STREQ(reader->mpServers[0]->mpUserName, "user\\name");
  EXPECT_STREQ(reader->mpServers[0]->mpPassword, "pass\\word;x");
  EXPECT_STREQ(reader->mpServers[0]->mpSoundFile, "a\\b.wav");
}

// The reading's outcome by the file's size: the first byte and the largest text are read
// whole, a byte more is too large.
// The settings read from a file's bytes are those the file itself gives, whole, damaged or
// empty, and the bytes of a save are the ones writeConfig puts into Server.TW.
TEST_F(Config, SettingsFromBytesAreThoseOfTheirFile) {
  addMailbox("ann", "one.example");
  addMailbox("bob", "two.example");
  ASSERT_TRUE(controller()->writeConfig());
  const std::string saved = readFile("Server.TW");
  std::string bytes;
  ASSERT_TRUE(controller()->settingsFile(&bytes));
  EXPECT_EQ(bytes, saved) << "a save writes the settings' bytes";
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"enciphered", saved},
      {"plain", kDefaultText + "Sann,one.example,110,,0,00900,00000,16384,x,7,w.wav\n"},
      {"cut short", saved.substr(0, saved.size() - 5)},
      {"its first byte alone", "e"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zBOC* fromFile = readOnly(c.bytes);
    std::string fileSave;
    ASSERT_TRUE(fromFile->settingsFile(&fileSave));
    eConfigReading reading = fromFile->mConfigReading;
    int mailboxes = fromFile->mNumServers;
    mReader.reset();
    DeleteFileA("Server.TW");
    std::unique_ptr<zBOC> fromBytes(makeController(nullptr, true));
    fromBytes->mSavesOnExit = false;
    ASSERT_EQ(fromBytes->mConfigReading, CONFIG_MISSING);
    EXPECT_EQ(fromBytes->readSettings(c.bytes.data(), c.bytes.size()), reading == CONFIG_READ || reading == CONFIG_DAMAGED);
    EXPECT_EQ(fromBytes->mConfigReading, reading);
    EXPECT_EQ(fromBytes->mNumServers, mailboxes);
    std::string bytesSave;
    ASSERT_TRUE(fromBytes->settingsFile(&bytesSave));
    EXPECT_EQ(bytesSave, fileSave);
  }
}

TEST_F(Config, FilesReadByTheirSize) {
  const std::string kMailbox = "Su,host,110,,0,00900,00000,16384,x,1,w.wav\n";
  const auto padded = [&](size_t size) { return "#\n" + std::string(size - 2 - kMailbox.size(), '\n') + kMailbox; };
  struct Case {
    const char* name;
    std::string bytes;
    eConfigReading reading;
    int32_t mailboxes;
  };
  const Case cases[] = {
      {"empty", "", CONFIG_EMPTY, 0},
      {"its first byte alone", "#", CONFIG_EMPTY, 0},
      {"small", "#\n" + kMailbox, CONFIG_READ, 1},
      {"one byte under the largest", padded(CONFIG_MAX_BYTES), CONFIG_READ, 1},
      {"the largest", padded(CONFIG_MAX_BYTES + 1), CONFIG_READ, 1},
      {"a byte over the largest", padded(CONFIG_MAX_BYTES + 2), CONFIG_TOO_LARGE, 0},
      {"far over the largest", padded(3 * CONFIG_MAX_BYTES), CONFIG_TOO_LARGE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zBOC* reader = readOnly(c.bytes);
    EXPECT_EQ(reader->mConfigReading, c.reading);
    EXPECT_EQ(reader->mNumServers, c.mailboxes);
    mReader.reset();
  }
}

// A damaged or foreign file is never replaced by what the program could not read from it:
// it is set aside as Server.TW.bad before the first save, and the program starts anyway.
TEST_F(Config, DamagedFilesAreKeptAside) {
  addMailbox("ann", "one.example");
  ASSERT_TRUE(controller()->writeConfig());
  const std::string good = readFile("Server.TW");
  std::mt19937 random(3);
  std::vector<std::string> damaged;
  for (size_t length = 0; length < good.size(); length += 1 + length / 8) damaged.push_back(good.substr(0, length));
  std::string noise(300, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  damaged.push_back(noise);
  const uint8_t otherKey[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::string text = good.substr(1);
  decryptBuffer(GLBConfigKey, reinterpret_cast<uint8_t*>(&text[0]), text.size());
  damaged.push_back(enciphered(text.substr(0, text.find('\0')), otherKey));
  damaged.push_back(std::string(CONFIG_MAX_BYTES + 10, '#'));

  for (const std::string& bytes : damaged) {
    SCOPED_TRACE(bytes.size());
    std::remove("Server.TW.bad");
    zBOC* reader = readOnly(bytes);
    ASSERT_TRUE(reader->writeConfig());
    EXPECT_EQ(readFile("Server.TW.bad"), bytes);
    mReader.reset();
  }
  // The whole file is not set aside.
  std::remove("Server.TW.bad");
  readOnly(good)->writeConfig();
  EXPECT_FALSE(fileExists("Server.TW.bad"));
}


// A save that cannot be made leaves the file as it was and tells the user: the temporary
// file cannot be made, Server.TW is read-only or held open by another program (Windows then
// refuses to replace it), or a directory stands where a cache file goes.
TEST_F(Config, FailedSavesLeaveTheFileAsItWasAndSaySo) {
  namespace fs = std::filesystem;
  const fs::perms writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  HANDLE held = INVALID_HANDLE_VALUE;
  struct Case {
    const char* name;
    std::function<void()> block, unblock;
    const char* message;
    bool fileUnchanged;
    bool readOnly;
  };
  const Case cases[] = {
      {"read-only", [&] { fs::permissions("Server.TW", writable, fs::perm_options::remove); },
       [&] { fs::permissions("Server.TW", writable, fs::perm_options::add); },
       "The settings could not be saved: Server.TW could not be written.", true, true},
      {"held open",
       [&] {
         held = CreateFileA("Server.TW", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
         ASSERT_NE(held, INVALID_HANDLE_VALUE);
       },
       [&] { CloseHandle(held); }, "The settings could not be saved: Server.TW could not be written.", true, false},
      {"a directory for the cache", [] { fs::create_directory("uidl0002.tw"); }, [] { fs::remove("uidl0002.tw"); },
       "The settings could not be saved: uidl0002.tw could not be written.", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.readOnly && replacesReadOnlyFiles()) continue;
    SetUp();
    addMailbox("ann", "one.example");
    ASSERT_TRUE(controller()->writeConfig());
    const std::string before = readFile("Server.TW");
    addMailbox("bob", "two.example");
    std::vector<std::string> shown;
    answerMessageBoxes([&](const std::string& text) { shown.push_back(text); });
    c.block();
    EXPECT_FALSE(controller()->writeConfig());
    EXPECT_EQ(shown, std::vector<std::string>{c.message});
    if (c.fileUnchanged)
      EXPECT_EQ(readFile("Server.TW"), before);
    else
      EXPECT_NE(plainText().find("Sbob,two.example"), std::string::npos) << "the settings themselves are saved";
#ifndef _WIN32
    ASSERT_FALSE(standin::messageBoxes().empty());
    EXPECT_EQ(standin::messageBoxes().back().caption, "Tarnwell");
    EXPECT_EQ(standin::messageBoxes().back().style, static_cast<UINT>(MB_OK | MB_ICONERROR));
#endif
    c.unblock();
    shown.clear();
    EXPECT_TRUE(controller()->writeConfig());
    EXPECT_TRUE(shown.empty());
    EXPECT_NE(plainText().find("Sbob,two.example"), std::string::npos);
    stopAnsweringMessageBoxes();
    TearDown();
  }
  SetUp();
}

// Settings the file cannot hold are refused as a whole, with a message, rather than cut.
TEST_F(Config, SaveRefusedForSizeSaysSo) {
  addMailbox("ann", "one.example");
  ASSERT_TRUE(controller()->writeConfig());
  const std::string before = readFile("Server.TW");
  zMailServer* bob = addMailbox("bob", "two.example");
  // Saved protected, a password takes at least 4/3 of its length in base64.
  zMailServer::replaceText(&bob->mpPassword, std::string(CONFIG_MAX_BYTES * 3 / 4 + 1, ',').c_str());
  std::vector<std::string> shown;
  answerMessageBoxes([&](const std::string& text) { shown.push_back(text); });
  EXPECT_FALSE(controller()->writeConfig());
  EXPECT_EQ(shown, std::vector<std::string>{"The settings could not be saved: they do not fit into Server.TW."});
  EXPECT_EQ(readFile("Server.TW"), before);
  zMailServer::replaceText(&bob->mpPassword, "short");
}

// Fifty mailboxes whose four texts are each of the longest the dialogs take, made of bytes
// the file escapes, are saved and read back whole.
TEST_F(Config, LongestMailboxLinesReadBackWhole) {
  const char kEscaped[] = ",\r\n\x1b";
  std::vector<std::string> texts;
  for (int i = 0; i < MAX_SERVERS; ++i) {
    zMailServer* m = addMailbox("u", "h");
    std::string fields[4];
    for (int f = 0; f < 4; ++f) {
      std::string text(2047, kEscaped[(i + f) % 4]);
      text[0] = static_cast<char>('a' + f);
      text[2046] = static_cast<char>('0' + i % 10);
      fields[f] = text;
      texts.push_back(text);
    }
    zMailServer::replaceText(&m->mpUserName, fields[0].c_str());
    zMailServer::replaceText(&m->mpServerName, fields[1].c_str());
    zMailServer::replaceText(&m->mpPassword, fields[2].c_str());
    zMailServer::replaceText(&m->mpSoundFile, fields[3].c_str());
  }
  ASSERT_TRUE(controller()->writeConfig());
  restart();
  ASSERT_EQ(controller()->mNumServers, MAX_SERVERS);
  for (int i = 0; i < MAX_SERVERS; ++i) {
    SCOPED_TRACE(i);
    zMailServer* m = controller()->mpServers[i];
    EXPECT_EQ(std::string(m->mpUserName), texts[4 * i]);
    EXPECT_EQ(std::string(m->mpServerName), texts[4 * i + 1]);
    EXPECT_EQ(std::string(m->mpPassword), texts[4 * i + 2]);
    EXPECT_EQ(std::string(m->mpSoundFile), texts[4 * i + 3]);
    EXPECT_EQ(m->mId, i + 1);
  }
}

// Numbers a hand-written file gives outside what the dialogs take read as the dialogs
// would have them: the checking interval, and the retry period.
TEST_F(Config, NumbersOutsideTheirRangesReadAsTheDefaults) {
  struct Case {
    const char* interval;
    int16_t expectedInterval;
    const char* retry;
    uint32_t expectedRetry;
  };
  const Case cases[] = {
      {"4294967291", 900, "0000000000", 10},  // -5 seconds; a retry of 0 is the shortest
      {"40000", 900, "4294967295", 60},       // over the 16-bit field; a retry that does not fit
      {"32761", 900, "2147483648", 60},       // just over 546 minutes; just over the retry field
      {"32760", 32760, "2147483647", 2147483647},
      {"00000", 0, "0000000005", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    zBOC* reader = readOnly(std::string("#\nB31744 ") + c.retry + "\nSu,h,110,,0," + c.interval + ",00000,16384,x,1,w\n");
    ASSERT_EQ(reader->mNumServers, 1);
    EXPECT_EQ(reader->mpServers[0]->mCheckInterval, c.expectedInterval);
    EXPECT_EQ(reader->mRetryPeriod, c.expectedRetry);
    mReader.reset();
  }
}

// Ids name the cache files: no two mailboxes share one, a new mailbox never takes an id in
// use, and an id stays the same from one start to the next.
TEST_F(Config, MailboxIdsAreUniqueAndStay) {
  struct Case {
    const char* name;
    std::string records;
    std::vector<int16_t> ids;
    int16_t nextId;
  };
  const std::string line = ",h,110,,0,00900,00000,16384,x,";
  const Case cases[] = {
      {"id 1 without an I record", "Sa" + line + "1,w\n", {1}, 2},
      {"I0 and a line of id 0", "I0\nSa" + line + "0,w\n", {1}, 2},
      {"id 0 before a line with the stored next id", "I7\nSa" + line + "0,w\nSb" + line + "7,w\n", {8, 7}, 9},
      {"the same id twice", "I2\nSa" + line + "3,w\nSb" + line + "3,w\n", {3, 4}, 5},
      {"the next id below the ids read", "I2\nSa" + line + "9,w\nSb" + line + "5,w\n", {9, 5}, 10},
      {"a fresh id that is the largest", "I32767\nSa" + line + "5,w\nSb" + line + "5,w\n", {5, 32767}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zBOC* reader = readOnly("#\n" + c.records);
    std::vector<int16_t> ids;
    for (int i = 0; i < reader->mNumServers; ++i) ids.push_back(reader->mpServers[i]->mId);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(reader->mNextServerId, c.nextId);
    // The next start reads the same ids.
    ASSERT_TRUE(reader->writeConfig());
    mReader.reset();
    reader = makeController(nullptr, true);
    mReader.reset(reader);
    std::vector<int16_t> again;
    for (int i = 0; i < reader->mNumServers; ++i) again.push_back(reader->mpServers[i]->mId);
    EXPECT_EQ(again, c.ids);
    EXPECT_EQ(reader->mNextServerId, c.nextId);
    mReader.reset();
  }
}

// Plain files a user wrote by hand are theirs, not damage: one whose last line has no line
// feed, and one that holds only comments, are read and not set aside.
TEST_F(Config, PlainFilesAreNotTakenForDamage) {
  struct Case {
    const char* name;
    std::string text;
    int servers;
  };
  const Case cases[] = {
      {"no line feed at the end", "# POP3 Servers V1.10\nI4\nSu,h,110,,0,00900,00000,16384,x,3,w.wav", 1},
      {"only comments", "# my settings\n/ to be filled in\n# later\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("Server.TW.bad");
    zBOC* reader = readOnly(c.text);
    ASSERT_EQ(reader->mNumServers, c.servers);
    if (c.servers > 0) EXPECT_STREQ(reader->mpServers[0]->mpSoundFile, "w.wav");
    ASSERT_TRUE(reader->writeConfig());
    EXPECT_FALSE(fileExists("Server.TW.bad"));
    mReader.reset();
  }
}

// A file kept aside earlier does not stand in the way: the newest damaged file takes its
// place, or, when the older one cannot be replaced, the next name.
TEST_F(Config, AnOlderKeptAsideFileDoesNotBlockSaves) {
  namespace fs = std::filesystem;
  const std::string damaged = "e1234567";  // not a whole block
  writeFile("Server.TW.bad", "older");
  zBOC* reader = readOnly(damaged);
  ASSERT_TRUE(reader->writeConfig());
  EXPECT_EQ(readFile("Server.TW.bad"), damaged);
  mReader.reset();

  // Another program holds the older one open: it cannot be replaced, the next name serves.
  HANDLE held = CreateFileA("Server.TW.bad", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string newer = "e12345678";
  reader = readOnly(newer);
  EXPECT_TRUE(reader->writeConfig());
  EXPECT_EQ(readFile("Server.TW.bad"), damaged);
  EXPECT_EQ(readFile("Server.TW.bad1"), newer);
  EXPECT_EQ(readFile("Server.TW")[0], 'e');
  EXPECT_TRUE(reader->writeConfig()) << "and later saves go on";
  mReader.reset();
  CloseHandle(held);
}

// The window's place is kept in the coordinates it is restored in: it comes back where it
// was, wherever the task bar stands.
TEST_F(Config, WindowComesBackWhereItWas) {
  GLBEncryptConfig = 0;
  mWindow->setBounds(300, 220, 500, 160);
  ASSERT_TRUE(controller()->writeConfig());
  EXPECT_NE(readFile("Server.TW").find("W0000000300 0000000220 0000000500 0000000160\n"), std::string::npos);
  mWindow->setBounds(10, 10, 200, 100);
  ASSERT_TRUE(controller()->readConfig("Server.TW"));
  expectWindowAt(300, 220, 500, 160);
}

// The size is kept as it is at 96 DPI: a file of an older version reads as before at 96, and
// at 192 DPI the window comes back twice as large, as it was when saved there.
TEST_F(Config, WindowSizeIsKeptAtNinetySixDpi) {
  GLBEncryptConfig = 0;
  // The window moved to a screen of this DPI, as Windows tells it.
  auto moveToDpi = [&](UINT dpi) {
    RECT r;
    GetWindowRect(mWindow->mHwnd, &r);
    mWindow->sendMessage(WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&r));
  };
  struct Case {
    UINT savedAt;
    int width, height;  // in pixels when saved
    const char* line;   // as the file keeps it
    UINT readAt;
    int readWidth, readHeight;
  };
  const Case cases[] = {
      {96, 420, 130, "W0000000300 0000000220 0000000420 0000000130\n", 96, 420, 130},
      {96, 420, 130, "W0000000300 0000000220 0000000420 0000000130\n", 192, 840, 260},
      {192, 840, 260, "W0000000300 0000000220 0000000420 0000000130\n", 192, 840, 260},
      {192, 900, 330, "W0000000300 0000000220 0000000450 0000000165\n", 96, 450, 165},
      {144, 600, 195, "W0000000300 0000000220 0000000400 0000000130\n", 144, 600, 195},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.savedAt) + " to " + std::to_string(c.readAt));
    moveToDpi(c.savedAt);
    mWindow->setBounds(300, 220, c.width, c.height);
    ASSERT_TRUE(controller()->writeConfig());
    EXPECT_NE(readFile("Server.TW").find(c.line), std::string::npos) << readFile("Server.TW");
    moveToDpi(c.readAt);
    mWindow->setBounds(10, 10, 200, 100);
    ASSERT_TRUE(controller()->readConfig("Server.TW"));
    expectWindowAt(300, 220, c.readWidth, c.readHeight);
  }
  moveToDpi(windowDpi(mWindow->mHwnd));
}

#ifndef _WIN32
// A program started on a 192-DPI screen gives a file saved at 96 DPI the size it had there.
TEST_F(Config, WindowSizeOfAnOlderFileAtTheStartDpi) {
  standin::setScreenDpi(192);
  SetUp();
  writeFile("Server.TW", "#\nW0000000300 0000000220 0000000420 0000000130\n");
  SetCurrentDirectoryA(GLBProgramDir);
  EXPECT_TRUE(controller()->readConfig("Server.TW"));
  expectWindowAt(300, 220, 840, 260);
  standin::resetRecordings();
}
#endif

namespace {

// Whether the first row's counts are drawn in the new-mail red: read from the stand-in's
// record of the paint, and under Windows from the pixels of a paint into a bitmap.
bool firstRowIsRed(zMainWindow* window) {
  const COLORREF kRed = RGB(255, 0, 0);
#ifdef _WIN32
  const int kWidth = 50, kHeight = window->mRowHeight;
  BITMAPINFO info = topDownPixels(kWidth, kHeight);
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ was = SelectObject(dc, bitmap);
  window->paint(dc);
  GdiFlush();
  int red = 0;
  const uint32_t* pixels = static_cast<const uint32_t*>(bits);
  for (int i = 0; i < kWidth * kHeight; ++i) {
    unsigned r = (pixels[i] >> 16) & 0xFF, g = (pixels[i] >> 8) & 0xFF, b = pixels[i] & 0xFF;
    red += r >= GetRValue(kRed) - 0x20 && g < 0x40 && b < 0x40;
  }
  SelectObject(dc, was);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return red > 0;
#else
  window->invalidate();
  UpdateWindow(window->mHwnd);
  for (const standin::PaintedCell& cell : standin::lastPaint(window->mHwnd))
    if (!cell.fill && cell.rect.left == 0 && cell.rect.top == 0) return cell.textColour == kRed;
  return false;
#endif
}

// Whether a menu command of the mailbox popups is offered (not greyed) for the mailbox.
bool offered(zMainWindow* window, zMailServer* mailbox, UINT command) {
  HMENU menu = LoadMenuA(GLBInstance, MAKEINTRESOURCEA(MENU_POPUPS));
  UINT state = static_cast<UINT>(-1);
  for (int i = 0; i < 4 && state == static_cast<UINT>(-1); ++i) {
    HMENU popup = GetSubMenu(menu, i);
    if (popup == nullptr) continue;
    window->updateMenuState(popup, mailbox);
    state = GetMenuState(popup, command, MF_BYCOMMAND);
  }
  DestroyMenu(menu);
  return state != static_cast<UINT>(-1) && (state & MF_GRAYED) == 0;
}

}  // namespace

// New mail the user has not acknowledged outlives the program: it is kept when the check
// that found it ends, before the user is told (so a crash while the box is open forgets
// nothing), and at the next start the count, the red row, the unread block and the viewer
// come back without a sound, a title or a message box. Acknowledging takes it away.
TEST_F(Config, UnacknowledgedMailOutlivesARestart) {
  const std::string kFirst = "From: Ann <ann@example.org>\r\nSubject: seen at once\r\n";
  const std::string kSecond = "From: Ren\xc3\xa9 <rene@example.org>\r\nSubject: Lunch \xe9\r\n";
  const std::string kThird = "From: Bob <bob@example.org>\r\nSubject: Minutes\r\n";
  std::vector<std::string> shown;
  bool keptWhileShown = false;
  answerMessageBoxes([&](const std::string& text) {
    shown.push_back(text);
    keptWhileShown = fileExists("newm0001.tw");
  });
  zMailServer* mailbox = addMailbox("ann", "one.example");
  // As a check leaves the record when it found new mail.
  auto checkFinds = [&](const std::vector<std::string>& headers) {
    for (const std::string& header : headers) mailbox->addMessageHeader(header.c_str());
    mailbox->addNewMessages(static_cast<int32_t>(headers.size()));
    mailbox->mCheckState = CHECK_ENDED;
    timerTicks(1);
  };
  checkFinds({kFirst});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(keptWhileShown) << "kept before the user was told";
  EXPECT_FALSE(fileExists("newm0001.tw")) << "the message box acknowledged it";

  controller()->mFlags = BOC_DEFAULT_FLAGS & static_cast<uint16_t>(~BOC_SHOW_MESSAGE_BOX);
  checkFinds({kSecond, kThird});
  EXPECT_EQ(title(), "2 new messages - Tarnwell");
  ASSERT_TRUE(fileExists("newm0001.tw"));

  controller()->mFlags = BOC_DEFAULT_FLAGS;
#ifndef _WIN32
  size_t soundsBefore = standin::sounds().size();
#endif
  // The window as a new start makes it.
  mWindow->setTitle("Tarnwell");
  restart();
  ASSERT_EQ(controller()->mNumServers, 1);
  mailbox = controller()->mpServers[0];
  pumpFor(300);
  EXPECT_EQ(mailbox->mNewCount, 2);
  EXPECT_TRUE(firstRowIsRed(mWindow.get()));
  int32_t length = 0;
  const char* line = mailbox->getSummaryLine(0, &length);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::string(line, static_cast<size_t>(length)), " From: Bob <bob@example.org>") << "the unread block";
  ASSERT_EQ(mailbox->mMessages.mCount, 2) << "the viewer's rows: the unacknowledged only";
  EXPECT_EQ(mailbox->mMessages.at(0)->mText.mpChars, kSecond) << "the server's bytes as they came";
  EXPECT_EQ(mailbox->mMessages.at(1)->mText.mpChars, kThird);
  EXPECT_TRUE(offered(mWindow.get(), mailbox, CMD_VIEW_MESSAGES));
  EXPECT_TRUE(offered(mWindow.get(), mailbox, CMD_ACKNOWLEDGE_THIS));
  EXPECT_EQ(shown.size(), 1u) << "no message box at start";
  EXPECT_EQ(title(), "Tarnwell");
  EXPECT_EQ(controller()->mReminderTime, 0) << "no reminder tune waiting";
#ifndef _WIN32
  EXPECT_EQ(standin::sounds().size(), soundsBefore) << "no sound at start";
#else
  // A picture of the window as the restart shows it: the red row and the unread block.
  mWindow->invalidate();
  UpdateWindow(mWindow->mHwnd);
  pumpFor(500);
  EXPECT_TRUE(takeScreenshot("main-window-unacknowledged-after-restart"));
#endif

  controller()->mCurrServer = 0;
  controller()->acknowledgeCurrent();
  EXPECT_FALSE(fileExists("newm0001.tw"));
  restart();
  mailbox = controller()->mpServers[0];
  EXPECT_EQ(mailbox->mNewCount, 0);
  EXPECT_EQ(mailbox->mMessages.mCount, 0);
  EXPECT_FALSE(firstRowIsRed(mWindow.get()));
}

// A save of unchanged settings touches none of their files: Server.TW, once in the
// program's form, and each cache file stay as they were (their times, planted in the past,
// too), an empty cache gets its empty file once (every mailbox has its cache file after a
// save: the run command looks for them) and no lock file is made for an unchanged cache.
// What changed since is written at the next save: a cache, the settings, a file gone.
TEST_F(Config, SavesOfUnchangedSettingsLeaveTheirFilesAlone) {
  namespace fs = std::filesystem;
  auto plantInThePast = [](const char* name) {
    fs::last_write_time(name, fs::last_write_time(name) - std::chrono::hours(48));
    return fs::last_write_time(name);
  };
  const std::string kCache = "1 a\r\n.\r\n";
  writeFile("uidl0001.tw", kCache);
  const fs::file_time_type cacheTime = plantInThePast("uidl0001.tw");
  zBOC* boc = readOnly("#\nSann,one.example,110,,0,00900,00000,16384,x,1,\n"
                       "Sbob,two.example,110,,0,00900,00000,16384,x,2,\n");
  ASSERT_EQ(boc->mNumServers, 2);
  ASSERT_EQ(boc->writeConfig(), 1);
  const std::string saved = readFile("Server.TW");
  EXPECT_EQ(saved[0], 'e') << "the program's form replaces the file as read";
  EXPECT_EQ(readFile("uidl0001.tw"), kCache);
  EXPECT_EQ(fs::last_write_time("uidl0001.tw"), cacheTime) << "left as it was";
  EXPECT_FALSE(fileExists("lock0001.tw"));
  ASSERT_TRUE(fileExists("uidl0002.tw"));
  EXPECT_EQ(readFile("uidl0002.tw"), "");
  const fs::file_time_type emptyTime = plantInThePast("uidl0002.tw");

  // Saved again, and read and saved as at the next start and exit.
  fs::file_time_type settingsTime = plantInThePast("Server.TW");
  ASSERT_EQ(boc->writeConfig(), 1);
  EXPECT_EQ(fs::last_write_time("Server.TW"), settingsTime);
  boc = readOnly(saved);
  settingsTime = plantInThePast("Server.TW");
  ASSERT_EQ(boc->writeConfig(), 1);
  EXPECT_EQ(readFile("Server.TW"), saved);
  EXPECT_EQ(fs::last_write_time("Server.TW"), settingsTime);
  EXPECT_EQ(fs::last_write_time("uidl0001.tw"), cacheTime);
  EXPECT_EQ(fs::last_write_time("uidl0002.tw"), emptyTime);

  // The second mailbox's listing could not be written when its check took it.
  const std::string kChanged = "1 a\r\n2 b\r\n.\r\n";
  boc->mpServers[1]->mpSeenIds->init(kChanged.c_str());
  ASSERT_EQ(boc->writeConfig(), 1);
  EXPECT_EQ(readFile("uidl0002.tw"), kChanged);
  EXPECT_EQ(fs::last_write_time("uidl0001.tw"), cacheTime);
  EXPECT_EQ(fs::last_write_time("Server.TW"), settingsTime);

  boc->mRetryPeriod = 120;
  ASSERT_EQ(boc->writeConfig(), 1);
  EXPECT_NE(fs::last_write_time("Server.TW"), settingsTime);
  EXPECT_NE(plainText().find("B31744 0000000120\n"), std::string::npos) << plainText();
  const std::string changed = readFile("Server.TW");
  fs::remove("Server.TW");
  ASSERT_EQ(boc->writeConfig(), 1);
  EXPECT_EQ(readFile("Server.TW"), changed) << "written again";
}


#ifndef _WIN32
// The new file reaches the disk before it replaces the old one, for the settings and for
// each cache file; the stand-in notes any replacement by contents not flushed.
TEST_F(Config, SavesAreFlushedBeforeTheyReplace) {
  addMailbox("ann", "one.example")->mpSeenIds->init("1 a\r\n.\r\n");
  standin::unflushedReplacements().clear();
  ASSERT_TRUE(controller()->writeConfig());
  ASSERT_TRUE(controller()->writeConfig());
  EXPECT_TRUE(standin::unflushedReplacements().empty())
      << standin::unflushedReplacements().front();
}
#endif

TEST_F(Config, CipherAgainstThePublishedVectors) {
  struct Case {
    uint8_t key[8];
    uint8_t plain[8];
    uint8_t cipher[8];
  };
  const Case cases[] = {
      {{0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1},
       {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
       {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05}},
      {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
       {0x4E, 0x6F, 0x77, 0x20, 0x69, 0x73, 0x20, 0x74},
       {0x3F, 0xA4, 0x0E, 0x8A, 0x98, 0x4D, 0x48, 0x15}},
      {{0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},
       {0x95, 0xF8, 0xA5, 0xE5, 0xDD, 0x31, 0xD9, 0x00},
       {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    uint8_t block[8];
    std::memcpy(block, c.plain, 8);
    desBlock(c.key, block, false, false);
    EXPECT_EQ(0, std::memcmp(block, c.cipher, 8));
    desBlock(c.key, block, true, false);
    EXPECT_EQ(0, std::memcmp(block, c.plain, 8));
  }
  // The file's variant deciphers what it enciphers, leaves a last incomplete block alone,
  // and differs from standard DES.
  uint8_t data[20];
  for (int i = 0; i < 20; ++i) data[i] = static_cast<uint8_t>(i * 37);
  uint8_t copy[20];
  std::memcpy(copy, data, 20);
  encryptBuffer(GLBConfigKey, data, 20);
  EXPECT_EQ(0, std::memcmp(data + 16, copy + 16, 4));
  uint8_t standard[8];
  std::memcpy(standard, copy, 8);
  desBlock(GLBConfigKey, standard, false, false);
  EXPECT_NE(0, std::memcmp(standard, data, 8));
  decryptBuffer(GLBConfigKey, data, 20);
  EXPECT_EQ(0, std::memcmp(data, copy, 20));
}

// ---- passwords kept protected by the user's account ----

namespace {

// A settings file exactly as the version before protected passwords writes it: a POP3
// mailbox over TLS with a pin and a password holding a comma, and a POP2 mailbox.
const std::string kEarlierMailboxes =
    "Sanna,pop.example.org,995,s3cret\x1b" "cpw,0,00900,00004,16384,x,1,chimes.wav,TLS,"
    "badeb174a0e76963d3be883ecf87d375506d98efad35c822ff3cb3c6ba22ce73\n"
    "Sben,pop2.example.org,109,pop2-pass,0,00600,00002,00000,x,2,ben.wav,None\n";

// The file's lines, each without its end.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The stored form a program of another entropy (or another user) would leave.
std::string protectedElsewhere(std::string secret) {
  std::string entropy = "another program";
  DATA_BLOB in = {static_cast<DWORD>(secret.size()), reinterpret_cast<BYTE*>(&secret[0])};
  DATA_BLOB salt = {static_cast<DWORD>(entropy.size()), reinterpret_cast<BYTE*>(&entropy[0])};
  DATA_BLOB out = {0, nullptr};
  EXPECT_TRUE(CryptProtectData(&in, nullptr, &salt, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
  std::string stored(4 * ((out.cbData + 2) / 3), '\0');
  encodeBase64(reinterpret_cast<const char*>(out.pbData), static_cast<int32_t>(out.cbData), &stored[0]);
  LocalFree(out.pbData);
  return "dpapi:" + stored;
}

}  // namespace

// A file of the earlier version is read as before, and at the next save its passwords leave
// their fields for the mailboxes' extension lines, protected; nothing else changes, a save of
// unchanged settings writes the same file, and it reads back whole.
TEST_F(Config, EarlierFileReadTheSameAndProtectedAtTheNextSave) {
  GLBEncryptConfig = 0;
  controller()->mSavesOnExit = false;
  const std::string earlier = std::string(kDefaultText).replace(kDefaultText.find("I1\n"), 3, "I3\n") + kEarlierMailboxes;
  writeFile("Server.TW", earlier);
  restart();
  auto expectMailboxes = [&](zBOC* boc) {
    ASSERT_EQ(boc->mNumServers, 2);
    zMailServer* anna = boc->mpServers[0];
    zMailServer* ben = boc->mpServers[1];
    EXPECT_STREQ(anna->mpUserName, "anna");
    EXPECT_STREQ(anna->mpPassword, "s3cret,pw");
    EXPECT_EQ(anna->mPort, 995);
    EXPECT_EQ(anna->mSecurity, SECURITY_TLS);
    EXPECT_STREQ(anna->mPin, "badeb174a0e76963d3be883ecf87d375506d98efad35c822ff3cb3c6ba22ce73");
    EXPECT_EQ(anna->mMessageCount, 4);
    EXPECT_EQ(anna->mFlags, MAILBOX_POP3);
    EXPECT_EQ(anna->mpProtocol, &POP3_PROTOCOL);
    EXPECT_EQ(ben->mpProtocol, &POP2_PROTOCOL) << "a file that names no protocol: POP2 on port 109";
    EXPECT_STREQ(ben->mpServerName, "pop2.example.org");
    EXPECT_STREQ(ben->mpPassword, "pop2-pass");
    EXPECT_EQ(ben->mPort, POP2_PORT);
    EXPECT_EQ(ben->mCheckInterval, 600);
    EXPECT_EQ(ben->mFlags, 0);
    EXPECT_STREQ(ben->mpSoundFile, "ben.wav");
    for (zMailServer* m : {anna, ben}) EXPECT_STRNE(m->getStatusText(), "Password must be entered again");
  };
  expectMailboxes(controller());
  ASSERT_TRUE(controller()->writeConfig());

  const std::string saved = readFile("Server.TW");
  EXPECT_EQ(saved.find("s3cret"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("pop2-pass"), std::string::npos) << saved;
  std::vector<std::string> lines = linesOf(saved);
  std::vector<std::string> before = linesOf(earlier);
  ASSERT_EQ(lines.size(), before.size() + 2) << saved;
  for (size_t i = 0; i + 2 < before.size(); ++i) EXPECT_EQ(lines[i], before[i]);
  const size_t anna = before.size() - 2;
  EXPECT_EQ(lines[anna], "Sanna,pop.example.org,995,,0,00900,00004,16384,x,1,chimes.wav,TLS,"
                         "badeb174a0e76963d3be883ecf87d375506d98efad35c822ff3cb3c6ba22ce73");
  EXPECT_EQ(lines[anna + 1].compare(0, 18, "X1,password=dpapi:"), 0) << lines[anna + 1];
  EXPECT_EQ(lines[anna + 2], "Sben,pop2.example.org,109,,0,00600,00002,00000,x,2,ben.wav,None");
  EXPECT_EQ(lines[anna + 3].compare(0, 18, "X2,password=dpapi:"), 0) << lines[anna + 3];

  ASSERT_TRUE(controller()->writeConfig());
  EXPECT_EQ(readFile("Server.TW"), saved) << "unchanged settings, the same file";
  controller()->mSavesOnExit = true;
  restart();
  expectMailboxes(controller());
}

// A password that cannot be unprotected (the file came from another user or computer, or
// its text was damaged) is never sent: the mailbox says so and is suspended, the stored
// text is saved as it was read, so the file moved back still works, and nothing else of the
// file is lost, settings of later versions included.
TEST_F(Config, PasswordThatCannotBeUnprotectedWaitsAndIsKept) {
  std::string good;
  ASSERT_TRUE(protectSecret("ben-pass", &good));
  std::string damaged = good;
  // In the blob's last bytes, which Wine's DPAPI checks as Windows does (not every byte
  // before them).
  damaged[damaged.size() - 8] = damaged[damaged.size() - 8] == 'A' ? 'B' : 'A';
  struct Case {
    const char* name;
    std::string stored;
  };
  const Case cases[] = {
      {"protected by another program or user", protectedElsewhere("anna-pass")},
      {"damaged", damaged},
      {"of a form this version does not know", "vault:anna"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GLBEncryptConfig = 0;
    controller()->mSavesOnExit = false;
    writeFile("Server.TW", kDefaultText +
                               "Sanna,pop.example.org,110,,0,00900,00004,16384,x,1,chimes.wav,None\n"
                               "X1,password=" + c.stored + ",later-setting=a\x1b" "cb\n"
                               "Sben,pop.example.org,110,,0,00900,00000,49152,x,2,chimes.wav,None\n"
                               "X2,password=" + good + "\n");
    restart();
    ASSERT_EQ(controller()->mNumServers, 2);
    zMailServer* anna = controller()->mpServers[0];
    zMailServer* ben = controller()->mpServers[1];
    EXPECT_STREQ(anna->getStatusText(), "Password must be entered again");
    EXPECT_TRUE(anna->mFlags & MAILBOX_SUSPENDED);
    EXPECT_STREQ(anna->mpPassword, "");
    EXPECT_EQ(anna->mMessageCount, 4);
    EXPECT_STREQ(ben->mpPassword, "ben-pass");
    EXPECT_STRNE(ben->getStatusText(), "Password must be entered again");

    // Let checking go on: it is suspended again, and no session starts.
    anna->liftSuspension();
    timerTicks(2);
    EXPECT_EQ(anna->mpSession, nullptr);
    EXPECT_TRUE(anna->mFlags & MAILBOX_SUSPENDED);
    EXPECT_STREQ(anna->getStatusText(), "Password must be entered again");

    ASSERT_TRUE(controller()->writeConfig());
    std::vector<std::string> lines = linesOf(readFile("Server.TW"));
    ASSERT_EQ(lines.size(), linesOf(kDefaultText).size() + 4);
    const size_t first = linesOf(kDefaultText).size();
    EXPECT_EQ(lines[first], "Sanna,pop.example.org,110,,0,00900,00004,16384,x,1,chimes.wav,None")
        << "not suspended in the file: moved back, it is checked as before";
    EXPECT_EQ(lines[first + 1], "X1,password=" + c.stored + ",later-setting=a\x1b" "cb");
    EXPECT_EQ(lines[first + 2], "Sben,pop.example.org,110,,0,00900,00000,49152,x,2,chimes.wav,None");
    EXPECT_EQ(lines[first + 3], "X2,password=" + good);

    anna->enterPassword("typed again");
    EXPECT_STRNE(anna->getStatusText(), "Password must be entered again");
    controller()->mSavesOnExit = true;
    restart();
    anna = controller()->mpServers[0];
    EXPECT_STREQ(anna->mpPassword, "typed again");
    EXPECT_STRNE(anna->getStatusText(), "Password must be entered again");
    EXPECT_STREQ(controller()->mpServers[1]->mpPassword, "ben-pass");
    EXPECT_NE(plainText().find(",later-setting=a\x1b" "cb\n"), std::string::npos);
  }
}

// Enciphered or not, no password the user typed is in the file.
TEST_F(Config, NoPasswordInClearInTheFile) {
  zMailServer* m = addMailbox("ann", "one.example");
  zMailServer::replaceText(&m->mpPassword, "Plain-Secret-42");
  for (int encipher : {0, 1}) {
    GLBEncryptConfig = encipher;
    ASSERT_TRUE(controller()->writeConfig());
    EXPECT_EQ(plainText().find("Plain-Secret-42"), std::string::npos) << plainText();
    EXPECT_NE(plainText().find("\nX1,password=dpapi:"), std::string::npos) << plainText();
  }
  restart();
  EXPECT_STREQ(controller()->mpServers[0]->mpPassword, "Plain-Secret-42");
}

#ifndef _WIN32
// The settings copied to another user: the stand-in's user is its profile, with a key of its
// own. There the password must be entered again; back home it reads as before.
TEST_F(Config, SettingsCopiedToAnotherUser) {
  GLBEncryptConfig = 0;
  zMailServer* m = addMailbox("ann", "one.example");
  zMailServer::replaceText(&m->mpPassword, "home-pass");
  m->mCheckInterval = 1200;
  ASSERT_TRUE(controller()->writeConfig());
  controller()->mSavesOnExit = false;
  const std::string home = std::getenv("TARNWELL_STANDIN_PROFILE");
  const std::string other = std::string(GLBProgramDir) + "other-user";
  std::filesystem::create_directory(other);
  setenv("TARNWELL_STANDIN_PROFILE", other.c_str(), 1);
  restart();
  ASSERT_EQ(controller()->mNumServers, 1);
  EXPECT_STREQ(controller()->mpServers[0]->getStatusText(), "Password must be entered again");
  EXPECT_STREQ(controller()->mpServers[0]->mpPassword, "");
  EXPECT_EQ(controller()->mpServers[0]->mCheckInterval, 1200);
  restart();  // saved there, as the other user's program saves it
  setenv("TARNWELL_STANDIN_PROFILE", home.c_str(), 1);
  restart();
  EXPECT_STREQ(controller()->mpServers[0]->mpPassword, "home-pass");
  EXPECT_STRNE(controller()->mpServers[0]->getStatusText(), "Password must be entered again");
  EXPECT_FALSE(controller()->mpServers[0]->mFlags & MAILBOX_SUSPENDED);
}
#endif

// What "Open Mail Program" opens goes into the mailbox's extension line, escaped as its other
// texts are, and comes back as typed; a mailbox without one writes no key.
TEST_F(Config, OpenWithWrittenAndRead) {
  GLBEncryptConfig = 0;
  zMailServer* plain = addMailbox("u", "mailhost");
  zMailServer* webmail = addMailbox("v", "mailhost");
  zMailServer::replaceText(&webmail->mpOpenWith, "https://mail.example.org/?a=1,b=2");
  zMailServer* program = addMailbox("w", "mailhost");
  zMailServer::replaceText(&program->mpOpenWith, "\"C:\\Program Files\\Mail\\mail.exe\" /inbox");
  zMailServer::replaceText(&plain->mpPassword, "");
  zMailServer::replaceText(&webmail->mpPassword, "");
  zMailServer::replaceText(&program->mpPassword, "");
  ASSERT_TRUE(controller()->writeConfig());
  std::string text = readFile("Server.TW");
  EXPECT_NE(text.find("\nX2,open-with=https://mail.example.org/?a=1\x1b" "cb=2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nX3,open-with=\"C:\\Program Files\\Mail\\mail.exe\" /inbox\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\nX1,"), std::string::npos) << "no extension line without a setting";
  zBOC* reader = readOnly(text);
  ASSERT_EQ(reader->mNumServers, 3);
  EXPECT_EQ(reader->mpServers[0]->mpOpenWith, nullptr);
  EXPECT_STREQ(reader->mpServers[1]->mpOpenWith, "https://mail.example.org/?a=1,b=2");
  EXPECT_STREQ(reader->mpServers[2]->mpOpenWith, "\"C:\\Program Files\\Mail\\mail.exe\" /inbox");
  EXPECT_EQ(reader->mpServers[2]->mpOtherSettings, nullptr) << "a known key is not kept as another's";
}

// The quiet hours go into the preferences line, which older readers skip; a preference of a
// later version in it survives a save, and a value that is no pair of times is none.
TEST_F(Config, QuietHoursWrittenAndRead) {
  GLBEncryptConfig = 0;
  ASSERT_TRUE(controller()->writeConfig());
  EXPECT_EQ(plainText().find("\nP"), std::string::npos) << "no line without a setting";
  controller()->mQuietFrom = 22 * 60 + 30;
  controller()->mQuietTo = 6 * 60 + 5;
  ASSERT_TRUE(controller()->writeConfig());
  EXPECT_NE(plainText().find("\nPquiet-hours=22:30-06:05\n"), std::string::npos) << plainText();
  zBOC* reader = readOnly(plainText());
  EXPECT_EQ(reader->mQuietFrom, 22 * 60 + 30);
  EXPECT_EQ(reader->mQuietTo, 6 * 60 + 5);

  for (const char* value : {"25:00-06:00", "22:30", "22:30-06:05x", "soon"}) {
    SCOPED_TRACE(value);
    reader = readOnly(kDefaultText + "Pquiet-hours=" + value + "\n");
    EXPECT_EQ(reader->mQuietFrom, -1);
    EXPECT_EQ(reader->mQuietTo, -1);
  }
  reader = readOnly(kDefaultText + "Pquiet-hours=01:00-02:00,later-key=1\n");
  EXPECT_EQ(reader->mQuietFrom, 60);
  ASSERT_TRUE(reader->writeConfig());
  EXPECT_NE(plainText().find("\nPquiet-hours=01:00-02:00,later-key=1\n"), std::string::npos) << plainText();
}

// The protocol goes into the extension line only where the port would give another, so that
// the lines of POP3 and POP2 mailboxes stay as earlier versions read them; it is read back as
// written with an IMAP mailbox's folder, and a protocol this version does not know is kept
// for the one that wrote it.
TEST_F(Config, TheProtocolIsWrittenOnlyWhereThePortGivesAnother) {
  GLBEncryptConfig = 0;
  struct Case {
    int16_t port;
    const zMailProtocol* protocol;
    const char* extension;  // "" for none
  };
  const Case cases[] = {{110, &POP3_PROTOCOL, ""},
                        {109, &POP2_PROTOCOL, ""},
                        {110, &POP2_PROTOCOL, "X1,protocol=POP2"},
                        {109, &POP3_PROTOCOL, "X1,protocol=POP3"},
                        {143, &IMAP_PROTOCOL, "X1,protocol=IMAP,folder=Lists/a\x1b" "cb"},
                        {993, &IMAP_PROTOCOL, "X1,protocol=IMAP,unread-only=1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.protocol->mpName) + " on " + std::to_string(c.port));
    zBOC* writer = readOnly(kDefaultText);
    zMailServer* m = new zMailServer;
    zMailServer::replaceText(&m->mpUserName, "u");
    zMailServer::replaceText(&m->mpServerName, "mailhost");
    m->mId = 1;
    m->mPort = c.port;
    m->setProtocol(c.protocol);
    if (c.port == 143) zMailServer::replaceText(&m->mpFolder, "Lists/a,b");
    m->mUnreadOnly = c.port == 993;
    writer->addServer(m);
    ASSERT_TRUE(writer->writeConfig());
    std::vector<std::string> lines = linesOf(readFile("Server.TW"));
    std::string last = lines.empty() ? "" : lines.back();
    if (c.extension[0] == '\0')
      EXPECT_EQ(last.compare(0, 1, "S"), 0) << last;
    else
      EXPECT_EQ(last, c.extension);
    zBOC* reader = readOnly(readFile("Server.TW"));
    ASSERT_EQ(reader->mNumServers, 1);
    EXPECT_EQ(reader->mpServers[0]->mpProtocol, c.protocol);
    EXPECT_STREQ(reader->mpServers[0]->mpFolder, c.port == 143 ? "Lists/a,b" : nullptr);
    EXPECT_EQ(reader->mpServers[0]->mUnreadOnly, c.port == 993);
  }

  const std::string later = std::string(kDefaultText).replace(kDefaultText.find("I1\n"), 3, "I2\n") + "Su,mailhost,110,,0,00900,00000,16384,x,1,chimes.wav,None\nX1,protocol=JMAP\n";
  zBOC* reader = readOnly(later);
  ASSERT_EQ(reader->mNumServers, 1);
  EXPECT_EQ(reader->mpServers[0]->mpProtocol, &POP3_PROTOCOL);
  ASSERT_TRUE(reader->writeConfig());
  const std::string saved = readFile("Server.TW");
  EXPECT_EQ(saved.substr(saved.find("\nS") + 1), later.substr(later.find("\nS") + 1));
}

// ---- the OAuth2 sign-in in the extension line ----

// Each profile's sign-in goes into its mailbox's extension line, its secrets protected, and
// reads back the same; an unchanged save writes the same file. The S lines stay as a reader
// before the extension line reads them: without the X lines the same mailboxes remain.
TEST_F(Config, SignInSettingsRoundTripInTheExtensionLine) {
  GLBEncryptConfig = 0;
  struct Mailbox {
    const char* user;
    int16_t profile;
    int16_t tenant;
    const char* authorize;
    const char* token;
    const char* scope;
    const char* clientId;
    const char* clientSecret;
    const char* refreshToken;
    const char* fields;  // the sign-in's fields of the X line, secrets left out
  } mailboxes[] = {
      {"ms@outlook.example", OAUTH_MICROSOFT, TENANT_CONSUMERS, nullptr, nullptr, nullptr, "9e5f94bc-e8a4-4e73",
       nullptr, "M.C5_BAY.0.U.-refresh", ",sign-in=OAuth2,oauth-profile=Microsoft,oauth-tenant=consumers,client-id=9e5f94bc-e8a4-4e73"},
      {"g@gmail.example", OAUTH_GOOGLE, TENANT_COMMON, nullptr, nullptr, nullptr, "4071.apps.example",
       "GOCSPX-secret", "1//0g-refresh", ",sign-in=OAuth2,oauth-profile=Google,client-id=4071.apps.example"},
      {"o@other.example", OAUTH_OTHER, TENANT_COMMON, "http://127.0.0.1:8080/authorize",
       "http://127.0.0.1:8080/token", "mail,offline", "tarnwell", nullptr, "other-refresh",
       ",sign-in=OAuth2,oauth-profile=Other,oauth-authorize=http://127.0.0.1:8080/authorize,"
       "oauth-token=http://127.0.0.1:8080/token,oauth-scope=mail\x1b" "coffline,client-id=tarnwell"},
  };
  for (const Mailbox& b : mailboxes) {
    zMailServer* m = addMailbox(b.user, "pop.example");
    m->mOAuth.mSignIn = SIGN_IN_OAUTH2;
    m->mOAuth.mProfile = b.profile;
    m->mOAuth.mTenant = b.tenant;
    zMailServer::replaceText(&m->mOAuth.mpAuthorizeEndpoint, b.authorize);
    zMailServer::replaceText(&m->mOAuth.mpTokenEndpoint, b.token);
    zMailServer::replaceText(&m->mOAuth.mpScope, b.scope);
    zMailServer::replaceText(&m->mOAuth.mpClientId, b.clientId);
    zMailServer::replaceText(&m->mOAuth.mpClientSecret, b.clientSecret);
    zMailServer::replaceText(&m->mOAuth.mpRefreshToken, b.refreshToken);
    ASSERT_TRUE(m->mAccessToken.keep("access-in-memory-only", 3600, 1000));
  }
  addMailbox("pat", "pop.example");  // a password mailbox, as before
  ASSERT_TRUE(controller()->writeConfig());
  const std::string saved = readFile("Server.TW");
  for (const Mailbox& b : mailboxes) {
    SCOPED_TRACE(b.user);
    for (const char* secret : {b.clientSecret, b.refreshToken}) {
      if (secret != nullptr) {
        EXPECT_EQ(saved.find(secret), std::string::npos) << saved;
      }
    }
  }
  EXPECT_EQ(saved.find("access-in-memory-only"), std::string::npos);
  std::vector<std::string> lines = linesOf(saved);
  std::vector<std::string> extensions, older;
  for (const std::string& line : lines) {
    if (line[0] == 'X') extensions.push_back(line);
    else older.push_back(line);
  }
  ASSERT_EQ(extensions.size(), 4u) << saved;
  EXPECT_EQ(extensions[3].find("sign-in"), std::string::npos) << "a password mailbox's line as before";
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(mailboxes[i].user);
    std::string expected = "X" + std::to_string(i + 1) + ",password=dpapi:";
    EXPECT_EQ(extensions[i].compare(0, expected.size(), expected), 0) << extensions[i];
    EXPECT_NE(extensions[i].find(std::string(mailboxes[i].fields) + ","), std::string::npos) << extensions[i];
    EXPECT_EQ(extensions[i].find(",client-secret=dpapi:") != std::string::npos, mailboxes[i].clientSecret != nullptr);
    EXPECT_NE(extensions[i].find(",refresh-token=dpapi:"), std::string::npos);
  }

  ASSERT_TRUE(controller()->writeConfig());
  EXPECT_EQ(readFile("Server.TW"), saved) << "unchanged settings, the same file";
  controller()->mSavesOnExit = false;
  restart();
  ASSERT_EQ(controller()->mNumServers, 4);
  for (size_t i = 0; i < 3; ++i) {
    const Mailbox& b = mailboxes[i];
    SCOPED_TRACE(b.user);
    const zOAuthSettings& read = controller()->mpServers[i]->mOAuth;
    EXPECT_EQ(read.mSignIn, SIGN_IN_OAUTH2);
    EXPECT_EQ(read.mProfile, b.profile);
    EXPECT_EQ(read.mTenant, b.tenant);
    auto text = [](const char* t) { return std::string(t != nullptr ? t : ""); };
    EXPECT_EQ(text(read.mpAuthorizeEndpoint), text(b.authorize));
    EXPECT_EQ(text(read.mpTokenEndpoint), text(b.token));
    EXPECT_EQ(text(read.mpScope), text(b.scope));
    EXPECT_EQ(text(read.mpClientId), text(b.clientId));
    EXPECT_EQ(text(read.mpClientSecret), text(b.clientSecret));
    EXPECT_EQ(text(read.mpRefreshToken), text(b.refreshToken));
    EXPECT_EQ(controller()->mpServers[i]->mAccessToken.mpToken, nullptr) << "the access token was never saved";
  }
  EXPECT_EQ(controller()->mpServers[3]->mOAuth.mSignIn, SIGN_IN_PASSWORD);
  ASSERT_TRUE(controller()->writeConfig());
  EXPECT_EQ(readFile("Server.TW"), saved) << "read and saved again, the same file";

  // What a reader before the extension line takes of it: every mailbox, with its server,
  // port and number, as the S lines give them.
  std::string withoutExtensions;
  for (const std::string& line : older) withoutExtensions += line + "\n";
  writeFile("Server.TW", withoutExtensions);
  restart();
  ASSERT_EQ(controller()->mNumServers, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(controller()->mpServers[i]->mpServerName, "pop.example");
    EXPECT_EQ(controller()->mpServers[i]->mId, i + 1);
    EXPECT_EQ(controller()->mpServers[i]->mPort, 110);
  }
  EXPECT_STREQ(controller()->mpServers[1]->mpUserName, "g@gmail.example");
}

// A refresh token this user cannot unprotect (the settings came from another user or PC) is
// never sent: the mailbox's first check asks its user to sign in again, and the stored text
// is saved as it was read. A new sign-in replaces it.
TEST_F(Config, RefreshTokenThatCannotBeUnprotectedAsksForASignIn) {
  GLBEncryptConfig = 0;
  controller()->mSavesOnExit = false;
  const std::string elsewhere = protectedElsewhere("refresh-of-another-user");
  const std::string extension = "X1,sign-in=OAuth2,oauth-profile=Google,client-id=app,refresh-token=" + elsewhere;
  writeFile("Server.TW", kDefaultText + "Sanna,pop.gmail.example,995,,0,00900,00000,16384,x,1,chimes.wav,TLS\n" +
                             extension + "\n");
  restart();
  ASSERT_EQ(controller()->mNumServers, 1);
  zMailServer* anna = controller()->mpServers[0];
  EXPECT_EQ(anna->mOAuth.mpRefreshToken, nullptr);
  timerTicks(2);
  EXPECT_STREQ(anna->getStatusText(), "Sign in again");
  EXPECT_TRUE(anna->mFlags & MAILBOX_SUSPENDED);
  EXPECT_EQ(anna->mpSession, nullptr);
  ASSERT_TRUE(controller()->writeConfig());
  EXPECT_NE(readFile("Server.TW").find(extension + "\n"), std::string::npos) << readFile("Server.TW");

  zTokenAnswer signedIn;
  signedIn.mOutcome = TOKEN_GRANTED;
  signedIn.mpAccessToken = "access";
  signedIn.mpRefreshToken = "refresh-after-sign-in";
  anna->takeAccessToken(signedIn);
  EXPECT_FALSE(anna->mFlags & MAILBOX_SUSPENDED);
  ASSERT_TRUE(controller()->writeConfig());
  EXPECT_EQ(readFile("Server.TW").find(elsewhere), std::string::npos);
  restart();
  EXPECT_STREQ(controller()->mpServers[0]->mOAuth.mpRefreshToken, "refresh-after-sign-in");
}
