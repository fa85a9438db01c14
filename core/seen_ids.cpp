// The mailbox's seen-message cache, its fetched headers and their summary lines.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "core/decimal.h"
#include "core/file_replace.h"
#include "core/limits.h"
#include "core/mail_server.h"
#include "core/pop3_exec.h"
#include "core/program_files.h"
#include "core/summary_lines.h"

namespace {

// Walks the lines of a UIDL listing, the session's and the cache's alike, handing each
// line with an id to visit(line, lineEnd, id) until it returns true. The id is what follows
// the message number and the blanks after it. Empty lines and lines without an id are
// passed over; the listing ends at its "." line or at the end of the text. Both readers go
// through here, so a listing read twice always finds the same ids.
template <typename Visit>
void walkListing(const char* text, Visit visit) {
  if (text == nullptr) return;
  const char* p = text;
  while (*p != '\0') {
    const char* lineEnd = textLineEnd(p);
    if (lineEnd - p == 1 && *p == '.') return;
    const char* at = p;
    while (at < lineEnd && *at != ' ') ++at;
    while (at < lineEnd && *at == ' ') ++at;
    if (at < lineEnd && visit(p, lineEnd, std::string_view(at, static_cast<size_t>(lineEnd - at))))
      return;
    p = lineEnd;
    while (*p == '\r' || *p == '\n') ++p;
  }
}

const char* cacheText(const zBuffer* cache) {
  return cache != nullptr && cache->mpData != nullptr ? cache->mpData : nullptr;
}

// The ids of a cache in an open-addressing table of one block, so that each id of a new
// listing is told seen or unseen in constant time, with no allocation per id. A slot holds
// where its id lies in the cache text; the text must outlive the table.
class zIdTable {
 public:
  zIdTable() = default;
  ~zIdTable() { delete[] mpSlots; }
  zIdTable(const zIdTable&) = delete;
  zIdTable& operator=(const zIdTable&) = delete;

  // False without memory for the table.
  bool build(const char* cache) {
    size_t count = 0;
    walkListing(cache, [&](const char*, const char*, std::string_view) {
      ++count;
      return false;
    });
    // At most half the slots are taken, so that a probe ends soon.
    mMask = 15;
    while (mMask < count * 2) mMask = mMask * 2 + 1;
    mpSlots = new (std::nothrow) std::string_view[mMask + 1];
    if (mpSlots == nullptr) return false;
    walkListing(cache, [&](const char*, const char*, std::string_view id) {
      size_t at = hash(id) & mMask;
      while (!mpSlots[at].empty() && mpSlots[at] != id) at = (at + 1) & mMask;
      mpSlots[at] = id;
      return false;
    });
    return true;
  }

  bool contains(std::string_view id) const {
    for (size_t at = hash(id) & mMask; !mpSlots[at].empty(); at = (at + 1) & mMask)
      if (mpSlots[at] == id) return true;
    return false;
  }

 private:
  // FNV-1a over the id's bytes.
  static size_t hash(std::string_view id) {
    uint32_t h = 2166136261u;
    for (char c : id) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
  }

  std::string_view* mpSlots = nullptr;
  size_t mMask = 0;
};

bool namesHeader(const char* name, size_t length, const char* header) {
  if (length != std::strlen(header)) return false;
  for (size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != header[i]) return false;
  return true;
}

}  // namespace

void zMailServer::seenIdsFileName(char* name, int size) const {
  std::snprintf(name, static_cast<size_t>(size), "uidl%04x.tw",
                static_cast<unsigned>(static_cast<uint16_t>(mId)));
}

int zMailServer::isSeenId(const char* id) {
  if (id == nullptr) return 0;
  std::string_view wanted(id);
  int seen = 0;
  walkListing(cacheText(mpSeenIds), [&](const char*, const char*, std::string_view cached) {
    seen = cached == wanted;
    return seen != 0;
  });
  return seen;
}

int zMailServer::processUidlList(const char* text) {
  if (text == nullptr) return 0;
  // The steady state: the listing is the cache. Nothing is new, and nothing is rebuilt or
  // written.
  const char* cached = cacheText(mpSeenIds);
  if (cached != nullptr && std::strcmp(cached, text) == 0) return 1;
  // The new cache and the table of the old ids are made first: without memory for them the
  // old cache stays, in memory and on disk, and nothing is counted.
  zBuffer* listing = new (std::nothrow) zBuffer;
  if (listing == nullptr) return 0;
  listing->init("");
  zIdTable previous;
  if (listing->mpData == nullptr || (*text != '\0' && !listing->insertChars(0, 0, text)) ||
      !previous.build(cached)) {
    delete listing;
    return 0;
  }
  zPOP3Exec* session = dynamic_cast<zPOP3Exec*>(mpSession);
  int32_t newCount = 0;
  walkListing(text, [&](const char* line, const char* lineEnd, std::string_view id) {
    if (!previous.contains(id)) {
      // The message number at the start of the line, read from that line alone.
      int32_t number = decimalPrefixClamped(line, static_cast<size_t>(lineEnd - line));
      if (session != nullptr) session->addTop(static_cast<uint32_t>(number));
      ++newCount;
    }
    return false;
  });
  delete mpSeenIds;
  mpSeenIds = listing;
  addNewMessages(newCount);
  saveSeenIds();
  return 1;
}

void zMailServer::addMessageHeader(const char* text) {
  if (text == nullptr) return;
  if (mMessages.add(new (std::nothrow) zMailMessage(text))) keepHeaderBudget(std::strlen(text));
  const char* sender = "Unknown";
  size_t senderLength = 7;
  const char* subject = "None";
  size_t subjectLength = 4;
  const char* p = text;
  while (*p != '\0' && *p != '.') {
    const char* lineEnd = textLineEnd(p);
    if (*p != ' ' && *p != '\t') {
      const char* colon = static_cast<const char*>(std::memchr(p, ':', static_cast<size_t>(lineEnd - p)));
      if (colon != nullptr) {
        const char* value = colon + 1;
        while (*value == ' ') ++value;
        size_t valueLength = static_cast<size_t>(lineEnd - value);
        size_t nameLength = static_cast<size_t>(colon - p);
        if (namesHeader(p, nameLength, "from")) {
          sender = value;
          senderLength = valueLength;
        } else if (namesHeader(p, nameLength, "subject")) {
          subject = value;
          subjectLength = valueLength;
        }
      }
    }
    p = lineEnd;
    while (*p == '\r' || *p == '\n') ++p;
  }
  // Both values are cut so that the two lines always fit the work area.
  const size_t kMaxValue = 1000;
  if (senderLength > kMaxValue) senderLength = kMaxValue;
  if (subjectLength > kMaxValue) subjectLength = kMaxValue;
  char summary[WORK_AREA_SIZE];
  int length = std::snprintf(summary, sizeof summary, " From: %.*s\n Subject: %.*s\n",
                             static_cast<int>(senderLength), sender,
                             static_cast<int>(subjectLength), subject);
  // No value holds a line end, so the summary is always the two lines. Past the budget the
  // oldest summaries go.
  if (mpSummaries != nullptr && length > 0) mpSummaries->add(summary, length);
}

void zMailServer::keepHeaderBudget(size_t added) {
  mHeaderBytes += static_cast<uint32_t>(added);
  while (mHeaderBytes > MAILBOX_HEADER_BUDGET && mOldestHeld < mMessages.mCount - 1) {
    zMailMessage* oldest = mMessages.at(mOldestHeld++);
    if (oldest == nullptr || oldest->mText.mpChars == nullptr) continue;
    size_t length = std::strlen(oldest->mText.mpChars);
    char* empty = new (std::nothrow) char[1];
    if (empty == nullptr) break;
    empty[0] = '\0';
    delete[] oldest->mText.mpChars;
    oldest->mText.mpChars = empty;
    mHeaderBytes -= static_cast<uint32_t>(length);
  }
}

const char* zMailServer::getSummaryLine(int32_t index, int32_t* length) {
  if (mpSummaries == nullptr) return nullptr;
  return mpSummaries->line(index, length);
}

void zMailServer::loadSeenIds() {
  char name[32];
  seenIdsFileName(name, sizeof name);
  delete mpSeenIds;
  mpSeenIds = nullptr;
  eFileOpening why = FILE_OPENED;
  FILE* file = openProgramFileForReading(name, &why);
  mCacheNotAFile = why == FILE_NOT_REGULAR;
  if (file != nullptr) {
    mpSeenIds = new (std::nothrow) zBuffer(file);
    std::fclose(file);
  } else {
    mpSeenIds = new (std::nothrow) zBuffer;
    if (mpSeenIds != nullptr) mpSeenIds->init("");
  }
}

int zMailServer::saveSeenIds() {
  // A cache that could not be held in memory is not written as an empty file; the one on
  // disk stays, so nothing failed. A read-only cache stays as it is on disk too.
  if (mpSeenIds == nullptr || mCacheReadOnly) return 1;
  char name[32];
  seenIdsFileName(name, sizeof name);
  zFileReplacement replacement(name);
  if (replacement.file() == nullptr) return 0;
  if (!mpSeenIds->writeTo(replacement.file())) return 0;
  return replacement.commit();
}

void zMailServer::deleteSeenIds() {
  char name[32];
  seenIdsFileName(name, sizeof name);
  deleteProgramFile(name);
}
