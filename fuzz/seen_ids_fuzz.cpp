// Fuzz target: the seen-message cache's diff of a listing against the previous one, judged
// by a reference written from the listing's rules: the new count, the TOP queue, the cache
// in memory and (for the inputs that choose it) on disk, which ids are seen afterwards, and
// the same listing twice giving nothing new.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/mail_server.h"
#include "core/pop3_exec.h"
#include "fuzz/input_directory.h"
#include "tests/support/recording_controller.h"
#include "tests/support/scripted_socket.h"

namespace {

struct zListingLine {
  uint32_t number;
  std::string id;
};

// The listing's rules: a line ends at CR or LF and the line ends after it are passed over;
// a line that is "." alone ends the listing; the id is what follows the number and the
// blanks after it, and a line without one is no message; the number is the line's start
// read by a standard conversion and held to 32 bits, as a 32-bit long conversion reads it.
std::vector<zListingLine> referenceListing(const std::string& text) {
  std::vector<zListingLine> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end;
    while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
    if (line == ".") break;
    size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    size_t id = line.find_first_not_of(' ', blank);
    if (id == std::string::npos) continue;
    long long number = std::strtoll(line.c_str(), nullptr, 10);
    if (number > INT32_MAX) number = INT32_MAX;
    if (number < INT32_MIN) number = INT32_MIN;
    lines.push_back({static_cast<uint32_t>(number), line.substr(id)});
  }
  return lines;
}

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "seen-id target: %s\n", what);
  std::abort();
}

struct zProcessSetup {
  zProcessSetup() { useScriptedNetwork(); }
  zRecordingController controller;
};

// One listing handed to the record in a fresh session; the session's TOP queue is returned.
std::vector<uint32_t> process(zMailServer* mailbox, const std::string& listing) {
  zPOP3Exec* session = new zPOP3Exec(mailbox);
  mailbox->mpSession = session;
  mailbox->mNewCount = 0;
  require(mailbox->takeServerIds(listing.c_str(), mailbox->mpSession) == 1, "a listing was not taken");
  std::vector<uint32_t> tops(session->mTopList, session->mTopList + session->mTopCount);
  mailbox->mpSession = nullptr;
  delete session;
  return tops;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zProcessSetup setup;
  // The previous listing, a NUL, the new one; each is a text and ends at its NUL.
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  std::string previous = input.substr(0, split);
  std::string next = split == std::string::npos ? std::string() : input.substr(split + 1);
  next = next.substr(0, next.find('\0'));

  // An input whose bytes add up to a multiple of 8 has its cache written at each listing and
  // compared on disk: about one mutation in eight, however many of the corpus's inputs chose
  // it. The others' caches are read-only, as for a check that must leave its cache as it is,
  // so that their listings are followed in memory alone.
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  const bool onDisk = sum % 8 == 0;

  zInputDirectory directory;
  zMailServer mailbox;
  mailbox.mId = 1;
  mailbox.mCacheReadOnly = !onDisk;
  process(&mailbox, previous);

  std::set<std::string> seen;
  for (const zListingLine& line : referenceListing(previous)) seen.insert(line.id);
  std::vector<zListingLine> lines = referenceListing(next);
  std::vector<uint32_t> expectedTops;
  int32_t expectedNew = 0;
  for (const zListingLine& line : lines) {
    if (seen.count(line.id) != 0) continue;
    ++expectedNew;
    if (expectedTops.size() < MAX_TOPS) expectedTops.push_back(line.number);
  }

  std::vector<uint32_t> tops = process(&mailbox, next);
  require(mailbox.mNewCount == expectedNew, "the new count differs from the reference");
  require(tops == expectedTops, "the TOP queue differs from the reference");
  require(mailbox.mpSeenIds != nullptr && std::string(mailbox.mpSeenIds->mpData) == next,
          "the cache is not the new listing");
  if (onDisk)
    require(readFile("uidl0001.tw") == next, "the cache file is not the new listing");
  else
    require(!std::filesystem::exists("uidl0001.tw"), "a read-only cache was written");
  // Each question walks the cache from its start, so the first and the last ids are asked
  // (the cache's every line is walked for those), and the previous listing's ids that the
  // new one lacks must not be seen.
  const size_t kAsked = 8;
  std::set<std::string> listed;
  for (size_t i = 0; i < lines.size(); ++i) {
    listed.insert(lines[i].id);
    if (i < kAsked || i + kAsked >= lines.size())
      require(mailbox.isSeenId(lines[i].id.c_str()) == 1, "a listed id is not seen");
  }
  size_t gone = 0;
  for (const std::string& id : seen)
    if (listed.count(id) == 0 && gone++ < kAsked) require(mailbox.isSeenId(id.c_str()) == 0, "an id no longer listed is seen");

  std::vector<uint32_t> again = process(&mailbox, next);
  require(mailbox.mNewCount == 0 && again.empty(), "the same listing twice found new messages");
  return 0;
}
