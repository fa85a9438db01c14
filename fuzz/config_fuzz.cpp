// Fuzz target: the configuration reader, plain and enciphered, with a read-write-read round
// trip that must give the same state and the same bytes: from the file's bytes in memory for
// most inputs, and through Server.TW itself for the inputs that choose it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/boc.h"
#include "app/cipher.h"
#include "core/mail_server.h"
#include "fuzz/input_directory.h"
#include "platform/globals.h"
#include "platform/winapi.h"

namespace {

const char kConfigFile[] = "Server.TW";

void require(bool holds, const char* what, const std::string& detail = std::string()) {
  if (holds) return;
  std::fprintf(stderr, "configuration target: %s\n%s\n", what, detail.c_str());
  std::abort();
}

void writeWholeFile(const char* name, const std::string& bytes) {
  FILE* file = std::fopen(name, "wb");
  require(file != nullptr, "the input file cannot be written");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::string text(const char* t) { return t != nullptr ? t : "(null)"; }

// Everything the file holds, as one text.
std::string state(const zBOC& boc) {
  std::string s = std::to_string(boc.mFlags) + "|" + std::to_string(boc.mRetryPeriod) + "|" +
                  std::to_string(boc.mNextServerId) + "|" + std::to_string(boc.mReminderPeriod) + "|" +
                  boc.mReminderTune + "|" + GLBHomePage + "|" + GLBContactAddress + "\n";
  for (int i = 0; i < boc.mNumServers; ++i) {
    const zMailServer* m = boc.mpServers[i];
    s += text(m->mpUserName) + "|" + text(m->mpServerName) + "|" + std::to_string(m->mPort) + "|" +
         text(m->mpPassword) + "|" + std::to_string(m->mCheckInterval) + "|" + std::to_string(m->mMessageCount) +
         "|" + std::to_string(m->mFlags) + "|" + std::to_string(m->mId) + "|" + text(m->mpSoundFile) + "\n";
  }
  return s;
}

struct zProcessSetup {
  zProcessSetup() {
    std::memcpy(homePage, GLBHomePage, sizeof homePage);
    std::memcpy(contact, GLBContactAddress, sizeof contact);
  }
  // The process's globals that a reading sets, as they were before any.
  void restore() const {
    std::memcpy(GLBHomePage, homePage, sizeof GLBHomePage);
    std::memcpy(GLBContactAddress, contact, sizeof GLBContactAddress);
  }
  char homePage[sizeof GLBHomePage];
  char contact[sizeof GLBContactAddress];
};

// A controller as the command-line check makes one, on the input's directory, whose
// settings it reads as it is made. It does not save again as it ends: that save is the one
// just made, of the same state.
std::unique_ptr<zBOC> controllerIn(const std::string& directory) {
  std::string dir = directory;
  for (char& c : dir)
    if (c == '/') c = '\\';
  std::unique_ptr<zBOC> boc(new zBOC(nullptr, (dir + "\\").c_str()));
  boc->mSavesOnExit = false;
  return boc;
}

// Whether the controller read a file (readConfig's answer): whole, or damaged and kept.
bool readAFile(const zBOC& boc) {
  return boc.mConfigReading == CONFIG_READ || boc.mConfigReading == CONFIG_DAMAGED;
}

// The settings of the file's bytes, saved to bytes, read back and saved again, in memory:
// the second reading gives the state of the first and the second save the same bytes.
void roundTripInMemory(const std::string& directory, const std::string& file) {
  std::string first, firstState;
  {
    std::unique_ptr<zBOC> boc = controllerIn(directory);
    boc->readSettings(file.data(), file.size());
    require(boc->settingsFile(&first), "the first save does not fit");
    firstState = state(*boc);
  }
  std::unique_ptr<zBOC> boc = controllerIn(directory);
  require(boc->readSettings(first.data(), first.size()) && readAFile(*boc), "the saved bytes were not read");
  require(state(*boc) == firstState, "the saved bytes read back as another state",
          "first:\n" + firstState + "then:\n" + state(*boc));
  std::string second;
  require(boc->settingsFile(&second) && second == first, "the second save gave other bytes");
}

// The same through Server.TW, as the program reads and replaces it: a damaged file set
// aside, the replacement, a save of unchanged settings that leaves the file alone.
void roundTripThroughTheFile(const std::string& directory, const std::string& file) {
  std::string first, firstState;
  {
    writeWholeFile(kConfigFile, file);
    std::unique_ptr<zBOC> boc = controllerIn(directory);
    require(boc->writeConfig() == 1, "the first save failed");
    first = readFile(kConfigFile);
    firstState = state(*boc);
  }
  std::unique_ptr<zBOC> boc = controllerIn(directory);
  require(readAFile(*boc), "the saved file was not read");
  require(state(*boc) == firstState, "the saved file reads back as another state",
          "first:\n" + firstState + "then:\n" + state(*boc));
  require(boc->writeConfig() == 1, "the second save failed");
  require(readFile(kConfigFile) == first, "the second save wrote other bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zProcessSetup setup;
  if (size == 0) return 0;
  setup.restore();
  zInputDirectory directory;
  // The first byte: bit 0 enciphers the rest as the file's text, bit 1 saves enciphered.
  std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    encryptBuffer(GLBConfigKey, reinterpret_cast<uint8_t*>(&file[0]), file.size());
    file.insert(file.begin(), 'e');
  }
  GLBEncryptConfig = (data[0] & 2) != 0;
  // An input whose bytes add up to a multiple of 8 takes the round trip through the file
  // instead of the one in memory: about one mutation in eight, however many of the corpus's
  // inputs took it, so that the file's system calls stay a bounded part of the run.
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  if (sum % 8 == 0)
    roundTripThroughTheFile(directory.path(), file);
  else
    roundTripInMemory(directory.path(), file);
  return 0;
}
