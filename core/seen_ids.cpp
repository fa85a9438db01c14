// The mailbox's seen-message cache, its fetched headers and their summary lines.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "core/file_replace.h"
#include "core/limits.h"
#include "core/mail_server.h"
#include "core/program_files.h"
#include "core/seen_state.h"
#include "core/summary_lines.h"

namespace {

const char* cacheText(const zBuffer* cache) {
  return cache != nullptr && cache->mpData != nullptr ? cache->mpData : nullptr;
}

// The cache file as it is on disk; null when it is missing or cannot be read. *notAFile
// (unless null) tells whether something other than a regular file stands at its name.
zBuffer* readCacheFile(const char* name, bool* notAFile) {
  eFileOpening why = FILE_OPENED;
  std::string bytes;
  // The most a text buffer holds.
  const size_t kLargest = static_cast<size_t>(INT32_MAX) / 2;
  bool read = readProgramFile(name, kLargest, &bytes, &why);
  if (notAFile != nullptr) *notAFile = why == FILE_NOT_REGULAR;
  if (!read) return nullptr;
  zBuffer* cache = new (std::nothrow) zBuffer;
  if (cache == nullptr) return nullptr;
  // Without memory for the bytes, the empty text.
  cache->init("");
  if (!bytes.empty()) cache->insertBytesAt(0, bytes.data(), static_cast<int32_t>(bytes.size()));
  return cache;
}

}  // namespace

uint64_t cacheFingerprint(const zBuffer* cache) {
  uint64_t h = 14695981039346656037ull;
  if (cache == nullptr || cache->mpData == nullptr || cache->mLen < 1) return h;
  // Four lanes of eight bytes a step, each lane's chain apart from the others': a cache is
  // fingerprinted at each read (10,000 ids are some 230 KB, 100,000 some 2.8 MB).
  const unsigned char* p = reinterpret_cast<const unsigned char*>(cache->mpData);
  size_t length = static_cast<size_t>(cache->mLen - 1);
  size_t left = length;
  uint64_t lanes[4] = {h, h ^ 1, h ^ 2, h ^ 3};
  for (; left >= sizeof lanes; p += sizeof lanes, left -= sizeof lanes) {
    for (int lane = 0; lane < 4; ++lane) {
      uint64_t word;
      std::memcpy(&word, p + 8 * lane, sizeof word);
      lanes[lane] = (lanes[lane] ^ word) * 0x9E3779B97F4A7C15ull;
      lanes[lane] ^= lanes[lane] >> 32;
    }
  }
  for (uint64_t lane : lanes) h = (h ^ lane) * 0x9E3779B97F4A7C15ull;
  for (; left > 0; ++p, --left) h = (h ^ *p) * 1099511628211ull;
  h = (h ^ length) * 1099511628211ull;
  // 0 stands for a cache never read or written.
  return h != 0 ? h : 1;
}

void zMailServer::mailboxFileName(const char* kind, char* name, int size) const {
  std::snprintf(name, static_cast<size_t>(size), "%s%04x.tw", kind,
                static_cast<unsigned>(static_cast<uint16_t>(mId)));
}

void zMailServer::seenIdsFileName(char* name, int size) const {
  mailboxFileName(mpProtocol->mpSeen->fileKind(), name, size);
}

void zMailServer::setProtocol(const zMailProtocol* protocol) {
  if (protocol == nullptr || protocol == mpProtocol) return;
  bool otherCache = protocol->mpSeen != mpProtocol->mpSeen;
  mpProtocol = protocol;
  if (otherCache) loadSeenIds();
}

int zMailServer::isSeenId(const char* id) {
  adoptSeenIdsOfCheck();
  return mpProtocol->mpSeen->isSeen(cacheText(mpSeenIds), id) ? 1 : 0;
}

int zMailServer::takeServerIds(const char* ids, zMessageFetch* fetch) {
  if (ids == nullptr) return 0;
  adoptSeenIdsOfCheck();
  zBuffer* next = nullptr;
  int32_t newCount = 0;
  if (!mpProtocol->mpSeen->follow(cacheText(mpSeenIds), ids, fetch, &next, &newCount)) return 0;
  // The steady state: nothing is new, and nothing is written.
  if (next == nullptr) return 1;
  delete mpSeenIds;
  mpSeenIds = next;
  addNewMessages(newCount);
  if (fetch != nullptr) fetch->fetchesNamed();
  // The server's listing is newer than any cache: it is written whatever the disk holds.
  writeSeenIds();
  return 1;
}

uint32_t zMailServer::seenStateLength() const {
  return mpSeenIds != nullptr && mpSeenIds->mpData != nullptr && mpSeenIds->mLen > 0
             ? static_cast<uint32_t>(mpSeenIds->mLen - 1)
             : 0;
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

void zMailServer::adoptSeenIdsOfCheck() {
  if (!mSeenIdsToAdopt) return;
  mSeenIdsToAdopt = false;
  adoptChangedSeenIds();
}

int zMailServer::saveSeenIds() {
  // A cache that could not be held in memory is not written as an empty file; the one on
  // disk stays, so nothing failed. A read-only cache stays as it is on disk too.
  if (mpSeenIds == nullptr || mCacheReadOnly) return 1;
  // A cache unchanged in memory since this record last read or wrote it is not written, so
  // no lock is taken: its file holds it, or holds a newer one the other program wrote since,
  // which is taken (a replacement is whole, so a read without the lock sees a whole file).
  // A file gone is written again, an empty cache's too: every mailbox of the settings has its
  // cache file after a save, which the run command reads as the sign that the settings hold one.
  if (cacheFingerprint(mpSeenIds) == mCacheFingerprint) {
    bool diskAsLastKnown = false;
    if (adoptChangedSeenIds(&diskAsLastKnown) || diskAsLastKnown) return 1;
  }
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
  char name[MAILBOX_FILE_NAME_SIZE];
  // Its cache and those of every protocol it may have been checked with, and its other files.
  seenIdsFileName(name, sizeof name);
  deleteProgramFile(name);
  for (const zMailProtocol* const* protocol = MAIL_PROTOCOLS; *protocol != nullptr; ++protocol) {
    mailboxFileName((*protocol)->mpSeen->fileKind(), name, sizeof name);
    deleteProgramFile(name);
  }
  for (const char* kind : {"newm", "lock"}) {
    mailboxFileName(kind, name, sizeof name);
    deleteProgramFile(name);
  }
}
