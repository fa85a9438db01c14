// The mailbox's seen-message cache, its fetched headers and their summary lines.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_set>

#include "core/file_replace.h"
#include "core/mail_server.h"
#include "core/pop3_exec.h"

namespace {

const int kWorkAreaSize = 2048;

// The id of one cache line: what follows the message number and its blanks. False when
// nothing follows, which ends the cache (its final "." line, or a line without a blank).
bool cachedId(const char* line, int32_t length, std::string_view* id) {
  int32_t at = 0;
  while (at < length && line[at] != ' ') ++at;
  while (at < length && line[at] == ' ') ++at;
  if (at >= length) return false;
  *id = std::string_view(line + at, static_cast<size_t>(length - at));
  return true;
}

// Walks the cache lines as the seen-id test reads them, handing each id to visit until it
// returns true. The cache ends at its first line without an id, or at an empty line.
template <typename Visit>
void walkCachedIds(zBuffer* cache, Visit visit) {
  if (cache == nullptr) return;
  int32_t start = cache->lineOffset(0);
  if (start < 0) return;
  const char* line = cache->mpData + start;
  int32_t length = textLineLength(line);
  while (length > 0) {
    std::string_view id;
    if (!cachedId(line, length, &id) || visit(id)) return;
    line = cache->nextLine(&length);
    if (line == nullptr) return;
  }
}

// The decimal number at the start of a listing line, read from that line alone.
long listingNumber(const char* line, const char* lineEnd) {
  char number[32];
  size_t n = static_cast<size_t>(lineEnd - line);
  if (n > sizeof number - 1) n = sizeof number - 1;
  std::memcpy(number, line, n);
  number[n] = '\0';
  return std::strtol(number, nullptr, 10);
}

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
  walkCachedIds(mpSeenIds, [&](std::string_view cached) {
    seen = cached == wanted;
    return seen != 0;
  });
  return seen;
}

void zMailServer::processUidlList(const char* text) {
  if (text == nullptr) return;
  // The ids of the previous listing, gathered once, so that each new id is told seen or
  // unseen in constant time rather than by a walk of the whole cache.
  std::unordered_set<std::string_view> previous;
  walkCachedIds(mpSeenIds, [&](std::string_view cached) {
    previous.insert(cached);
    return false;
  });
  zPOP3Exec* session = dynamic_cast<zPOP3Exec*>(mpSession);
  int32_t newCount = 0;
  const char* p = text;
  while (*p != '\0' && *p != '.') {
    const char* lineEnd = textLineEnd(p);
    const char* blank = static_cast<const char*>(std::memchr(p, ' ', static_cast<size_t>(lineEnd - p)));
    // A line without a blank has no id and is passed over.
    if (blank != nullptr) {
      size_t idLength = static_cast<size_t>(lineEnd - blank - 1);
      if (idLength > kWorkAreaSize - 1) idLength = kWorkAreaSize - 1;
      if (previous.find(std::string_view(blank + 1, idLength)) == previous.end()) {
        if (session != nullptr) session->addTop(static_cast<uint32_t>(listingNumber(p, lineEnd)));
        ++newCount;
      }
    }
    p = lineEnd;
    while (*p == '\r' || *p == '\n') ++p;
  }
  previous.clear();
  if (mpSeenIds != nullptr) {
    mpSeenIds->reset();
    mpSeenIds->insertChars(0, 0, text);
  }
  addNewMessages(newCount);
  saveSeenIds();
}

void zMailServer::addMessageHeader(const char* text) {
  if (text == nullptr) return;
  mMessages.add(new (std::nothrow) zMailMessage(text));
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
  char summary[kWorkAreaSize];
  int length = std::snprintf(summary, sizeof summary, " From: %.*s\n Subject: %.*s\n",
                             static_cast<int>(senderLength), sender,
                             static_cast<int>(subjectLength), subject);
  if (mpSummaries != nullptr && length > 0) mpSummaries->insertBytes(0, 0, summary, length);
}

const char* zMailServer::getSummaryLine(int32_t index, int32_t* length) {
  if (mpSummaries == nullptr) return nullptr;
  int32_t offset = mpSummaries->lineOffset(index);
  if (offset < 0) return nullptr;
  const char* line = mpSummaries->mpData + offset;
  *length = textLineLength(line);
  return line;
}

void zMailServer::loadSeenIds() {
  char name[32];
  seenIdsFileName(name, sizeof name);
  delete mpSeenIds;
  mpSeenIds = nullptr;
  FILE* file = std::fopen(name, "rb");
  if (file != nullptr) {
    mpSeenIds = new (std::nothrow) zBuffer(file);
    std::fclose(file);
  } else {
    mpSeenIds = new (std::nothrow) zBuffer;
    if (mpSeenIds != nullptr) mpSeenIds->init("");
  }
}

int zMailServer::saveSeenIds() {
  char name[32];
  seenIdsFileName(name, sizeof name);
  zFileReplacement replacement(name);
  if (replacement.file() == nullptr) return 0;
  if (mpSeenIds != nullptr && !mpSeenIds->writeTo(replacement.file())) return 0;
  return replacement.commit();
}

void zMailServer::deleteSeenIds() {
  char name[32];
  seenIdsFileName(name, sizeof name);
  std::remove(name);
}
