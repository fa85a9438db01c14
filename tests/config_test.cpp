// The configuration file: its exact text, its envelope and cipher, round trips of every
// member, and damaged files that must never cost the user a setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/cipher.h"
#include "app/globals.h"
#include "tests/support/app_fixture.h"

namespace {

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
  EXPECT_EQ(readFile("Server.TW"), expected + "Su,mailhost,110,,0,00900,00003,16384,x,2,chimes.wav\n");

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
  boc->mRetryPeriod = 4000000000u;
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
  EXPECT_EQ(read->mRetryPeriod, 4000000000u);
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


TEST_F(Config, FailedSaveLeavesTheFileAsItWas) {
  addMailbox("ann", "one.example");
  ASSERT_TRUE(controller()->writeConfig());
  const std::string before = readFile("Server.TW");
  addMailbox("bob", "two.example");
  // The temporary file cannot be made: a directory stands in its place.
  std::string blocker = "Server.TW.new";
  std::filesystem::create_directory(blocker);
  EXPECT_FALSE(controller()->writeConfig());
  EXPECT_EQ(readFile("Server.TW"), before);
  std::filesystem::remove(blocker);
  EXPECT_TRUE(controller()->writeConfig());
  EXPECT_NE(readFile("Server.TW"), before);
}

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
