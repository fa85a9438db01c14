// IMAP's seen state: sets of UID ranges, told apart range by range, so that a folder of any
// size costs time in the number of its ranges rather than of its messages.
#include "core/imap_seen_uids.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/text_buffer.h"

const zIMAPSeenUids IMAP_SEEN_UIDS;

namespace {

// A decimal number of 1 to 10 digits that fits 32 bits, at *p; moves p past it.
bool readNumber(const char** p, uint64_t limit, uint32_t* value) {
  const char* at = *p;
  uint64_t n = 0;
  int digits = 0;
  while (*at >= '0' && *at <= '9') {
    n = n * 10 + static_cast<uint64_t>(*at - '0');
    if (++digits > 10 || n > limit) return false;
    ++at;
  }
  if (digits == 0) return false;
  *p = at;
  *value = static_cast<uint32_t>(n);
  return true;
}

bool isLineEnd(const char* p) { return *p == '\0' || (p[0] == '\r' && p[1] == '\n' && p[2] == '\0') || (p[0] == '\n' && p[1] == '\0'); }

int appendRange(char* at, uint32_t first, uint32_t last, bool comma) {
  if (first == last) return std::sprintf(at, "%s%lu", comma ? "," : "", static_cast<unsigned long>(first));
  return std::sprintf(at, "%s%lu:%lu", comma ? "," : "", static_cast<unsigned long>(first),
                      static_cast<unsigned long>(last));
}

}  // namespace

bool zUidSet::read(const char* text) {
  delete[] mpRanges;
  mpRanges = nullptr;
  mCount = 0;
  if (text == nullptr) return false;
  const char* p = text;
  if (!readNumber(&p, UINT32_MAX, &mValidity) || *p != ' ') return false;
  ++p;
  // One range per comma at most: the text bounds the table.
  uint32_t most = 1;
  for (const char* c = p; *c != '\0'; ++c)
    if (*c == ',') ++most;
  mpRanges = new (std::nothrow) Range[most];
  if (mpRanges == nullptr) return false;
  while (!isLineEnd(p)) {
    Range range;
    if (!readNumber(&p, UINT32_MAX, &range.first) || range.first == 0) return false;
    range.last = range.first;
    if (*p == ':' && (++p, !readNumber(&p, UINT32_MAX, &range.last) || range.last == 0)) return false;
    if (range.last < range.first) std::swap(range.first, range.last);
    mpRanges[mCount++] = range;
    if (*p == ',') {
      ++p;
      if (isLineEnd(p)) return false;
    } else if (!isLineEnd(p)) {
      return false;
    }
  }
  std::sort(mpRanges, mpRanges + mCount, [](const Range& a, const Range& b) { return a.first < b.first; });
  uint32_t kept = 0;
  for (uint32_t i = 0; i < mCount; ++i) {
    if (kept > 0 && static_cast<uint64_t>(mpRanges[i].first) <= static_cast<uint64_t>(mpRanges[kept - 1].last) + 1) {
      mpRanges[kept - 1].last = std::max(mpRanges[kept - 1].last, mpRanges[i].last);
      continue;
    }
    mpRanges[kept++] = mpRanges[i];
  }
  mCount = kept;
  return true;
}

bool zUidSet::contains(uint32_t uid) const {
  const Range* begin = mpRanges;
  const Range* at = std::upper_bound(begin, begin + mCount, uid, [](uint32_t u, const Range& r) { return u < r.first; });
  return at != begin && at[-1].last >= uid;
}

bool zIMAPSeenUids::isSeen(const char* held, const char* id) const {
  zUidSet seen;
  uint32_t uid = 0;
  const char* p = id;
  if (id == nullptr || !readNumber(&p, UINT32_MAX, &uid) || *p != '\0' || !seen.read(held)) return false;
  return seen.contains(uid);
}

bool zIMAPSeenUids::follow(const char* held, const char* ids, zMessageFetch* fetch, zBuffer** next,
                           int32_t* newCount) const {
  *next = nullptr;
  *newCount = 0;
  if (held != nullptr && std::strcmp(held, ids) == 0) return true;
  zUidSet listed;
  if (!listed.read(ids)) return false;
  // The listing normalized is the next state; a state unreadable as held is none.
  zUidSet seen;
  bool readable = seen.read(held);
  // 23 bytes per range at most (",4294967295:4294967295"), the validity, a blank, the line end.
  char* line = new (std::nothrow) char[12 + static_cast<size_t>(listed.mCount) * 23 + 3];
  zBuffer* state = new (std::nothrow) zBuffer;
  if (state != nullptr) state->init("");
  if (line == nullptr || state == nullptr || state->mpData == nullptr) {
    delete[] line;
    delete state;
    return false;
  }
  int length = std::sprintf(line, "%lu ", static_cast<unsigned long>(listed.mValidity));
  for (uint32_t i = 0; i < listed.mCount; ++i)
    length += appendRange(line + length, listed.mpRanges[i].first, listed.mpRanges[i].last, i > 0);
  std::memcpy(line + length, "\r\n", 3);
  bool made = state->insertChars(0, 0, line) != 0;
  delete[] line;
  if (!made) {
    delete state;
    return false;
  }
  // Another UIDVALIDITY: the UIDs seen name other messages, or none. What the folder holds
  // now is taken as seen, and only what arrives after it is announced.
  if (readable && seen.mValidity != listed.mValidity) {
    *next = state;
    return true;
  }
  // Range by range: the parts of each listed range that no seen range covers are new.
  bool fetching = fetch != nullptr;
  int64_t count = 0;
  uint32_t s = 0;
  for (uint32_t i = 0; i < listed.mCount; ++i) {
    uint64_t from = listed.mpRanges[i].first;
    const uint64_t to = listed.mpRanges[i].last;
    while (from <= to) {
      while (readable && s < seen.mCount && seen.mpRanges[s].last < from) ++s;
      uint64_t gapEnd = to;
      if (readable && s < seen.mCount && seen.mpRanges[s].first <= from) {
        from = static_cast<uint64_t>(seen.mpRanges[s].last) + 1;
        continue;
      }
      if (readable && s < seen.mCount && seen.mpRanges[s].first <= to) gapEnd = seen.mpRanges[s].first - 1;
      count += static_cast<int64_t>(gapEnd - from + 1);
      for (uint64_t uid = from; fetching && uid <= gapEnd; ++uid) fetching = fetch->fetchMessage(static_cast<uint32_t>(uid));
      from = gapEnd + 1;
    }
  }
  *newCount = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
  *next = state;
  return true;
}

char* uidSetText(uint32_t* uids, uint32_t count) {
  if (uids != nullptr) std::sort(uids, uids + count);
  // 11 bytes per UID at most: ",4294967295".
  char* set = new (std::nothrow) char[static_cast<size_t>(count) * 11 + 1];
  if (set == nullptr) return nullptr;
  int length = 0;
  uint32_t i = 0;
  while (i < count && uids[i] == 0) ++i;
  while (i < count) {
    uint32_t low = uids[i];
    uint32_t high = low;
    while (i < count && uids[i] <= static_cast<uint64_t>(high) + 1) high = std::max(high, uids[i++]);
    length += appendRange(set + length, low, high, length > 0);
  }
  set[length] = '\0';
  return set;
}

char* uidListing(uint32_t validity, uint32_t* uids, uint32_t count) {
  char* set = uidSetText(uids, count);
  if (set == nullptr) return nullptr;
  size_t size = 11 + 1 + std::strlen(set) + 3;
  char* line = new (std::nothrow) char[size];
  if (line != nullptr) std::snprintf(line, size, "%lu %s\r\n", static_cast<unsigned long>(validity), set);
  delete[] set;
  return line;
}
