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

// The cache file as it is on disk; null when it is missing or cannot be read. *notAFile
// (unless null) tells whether something other than a regular file stands at its name.
zBuffer* readCacheFile(const char* name, bool* notAFile) {
  eFileOpening why = FILE_OPENED;
  FILE* file = openProgramFileForReading(name, &why);
  if (notAFile != nullptr) *notAFile = why == FILE_NOT_REGULAR;
  if (file == nullptr) return nullptr;
  zBuffer* cache = new (std::nothrow) zBuffer(file);
  std::fclose(file);
  return cache;
}

}  // namespace

uint64_t cacheFingerprint(const zBuffer* cache) {
  uint64_t h = 14695981039346656037ull;
  if (cache == nullptr || cache->mpData == nullptr) return h;
  for (int32_t i = 0; i + 1 < cache->mLen; ++i)
    h = (h ^ static_cast<unsigned char>(cache->mpData[i])) * 1099511628211ull;
  return h;
}

void zMailServer::mailboxFileName(const char* kind, char* name, int size) const {
  std::snprintf(name, static_cast<size_t>(size), "%s%04x.tw", kind,
                static_cast<unsigned>(static_cast<uint16_t>(mId)));
}

void zMailServer::seenIdsFileName(char* name, int size) const { mailboxFileName("uidl", name, size); }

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
  // The server's listing is newer than any cache: it is written whatever the disk holds.
  writeSeenIds();
  return 1;
}

void zMailServer::addMessageHeader(const char* text) {
  if (text == nullptr) return;
  if (mMessages.add(new (std::nothrow) zMailMessage(text))) keepHeaderBudget(std::strlen(text));
  char summary[HEADER_SUMMARY_SIZE];
  int32_t length = headerSummary(text, summary);
  // Past the budget the oldest summaries go.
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
  mpSeenIds = readCacheFile(name, &mCacheNotAFile);
  if (mpSeenIds == nullptr) {
    mpSeenIds = new (std::nothrow) zBuffer;
    if (mpSeenIds != nullptr) mpSeenIds->init("");
  }
  mCacheFingerprint = cacheFingerprint(mpSeenIds);
}

int zMailServer::adoptChangedSeenIds(bool* diskAsLastKnown) {
  if (diskAsLastKnown != nullptr) *diskAsLastKnown = false;
  // A record that never read or wrote its cache has nothing the disk could have changed.
  if (mCacheFingerprint == 0) return 0;
  char name[MAILBOX_FILE_NAME_SIZE];
  seenIdsFileName(name, sizeof name);
  zBuffer* onDisk = readCacheFile(name, nullptr);
  if (onDisk == nullptr) return 0;
  uint64_t fingerprint = cacheFingerprint(onDisk);
  if (onDisk->mpData == nullptr || fingerprint == mCacheFingerprint) {
    if (diskAsLastKnown != nullptr) *diskAsLastKnown = onDisk->mpData != nullptr;
    delete onDisk;
    return 0;
  }
  delete mpSeenIds;
  mpSeenIds = onDisk;
  mCacheFingerprint = fingerprint;
  return 1;
}

int zMailServer::saveSeenIds() {
  // A cache that could not be held in memory is not written as an empty file; the one on
  // disk stays, so nothing failed. A read-only cache stays as it is on disk too.
  if (mpSeenIds == nullptr || mCacheReadOnly) return 1;
  // Outside a check of its own the record takes the mailbox's lock to write. While the other
  // program holds it, that program's check writes the newer cache; and a cache the other
  // wrote since this record last read or wrote it is newer than the one in memory: it is
  // taken instead of being written over.
  bool lockedHere = !mLock.held();
  char lockName[MAILBOX_FILE_NAME_SIZE];
  mailboxFileName("lock", lockName, sizeof lockName);
  if (lockedHere && !mLock.take(lockName)) return 1;
  // A cache unchanged in memory whose file still holds it is not written again.
  bool diskAsLastKnown = false;
  int written = 1;
  if (!adoptChangedSeenIds(&diskAsLastKnown) && !(diskAsLastKnown && cacheFingerprint(mpSeenIds) == mCacheFingerprint))
    written = writeSeenIds();
  if (lockedHere) mLock.release();
  return written;
}

int zMailServer::writeSeenIds() {
  if (mpSeenIds == nullptr || mCacheReadOnly) return 1;
  char name[MAILBOX_FILE_NAME_SIZE];
  seenIdsFileName(name, sizeof name);
  zFileReplacement replacement(name);
  if (replacement.file() == nullptr || !mpSeenIds->writeTo(replacement.file()) || !replacement.commit())
    return 0;
  mCacheFingerprint = cacheFingerprint(mpSeenIds);
  return 1;
}

void zMailServer::deleteSeenIds() {
  char name[32];
  seenIdsFileName(name, sizeof name);
  deleteProgramFile(name);
  // The mailbox's other files go with it.
  for (const char* kind : {"newm", "lock"}) {
    mailboxFileName(kind, name, sizeof name);
    deleteProgramFile(name);
  }
}
