// POP's seen state: the ids of the last UIDL listing, told from a new listing's in one pass.
#include "core/pop_seen_ids.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "core/decimal.h"
#include "core/text_buffer.h"

const zPOPSeenIds POP_SEEN_IDS;

namespace {

// Walks the lines of a UIDL listing, the session's and the cache's alike, handing each
// line with an id to visit(line, lineEnd, id) until it returns true. The id is what follows
// the message number and the blanks after it. Empty lines and lines without an id are
// passed over; the listing ends at its "." line or at the end of the text. Both readers go
// through here, so a listing read twice always finds the same ids. Returns where the walk
// stopped: the "." line, the line visit stopped at, or the end of the text.
template <typename Visit>
const char* walkListing(const char* text, Visit visit) {
  if (text == nullptr) return nullptr;
  const char* p = text;
  while (*p != '\0') {
    const char* lineEnd = textLineEnd(p);
    if (lineEnd - p == 1 && *p == '.') return p;
    const char* at = p;
    while (at < lineEnd && *at != ' ') ++at;
    while (at < lineEnd && *at == ' ') ++at;
    if (at < lineEnd && visit(p, lineEnd, std::string_view(at, static_cast<size_t>(lineEnd - at))))
      return p;
    p = lineEnd;
    while (*p == '\r' || *p == '\n') ++p;
  }
  return p;
}

// Where held and ids stop being the same lines: the end of the last line end ('\n') before
// their first differing byte. Every line before it is in both, byte for byte.
size_t commonLines(const char* held, const char* ids) {
  size_t length = std::min(std::strlen(held), std::strlen(ids));
  size_t at = 0;
  const size_t kStep = 256;
  while (at + kStep <= length && std::memcmp(held + at, ids + at, kStep) == 0) at += kStep;
  while (at < length && held[at] == ids[at]) ++at;
  while (at > 0 && ids[at - 1] != '\n') --at;
  return at;
}

uint32_t idHash(std::string_view id) {
  uint64_t h = 14695981039346656037ull;
  size_t at = 0;
  for (; at + 8 <= id.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, id.data() + at, sizeof word);
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
  }
  for (; at < id.size(); ++at) h = (h ^ static_cast<unsigned char>(id[at])) * 1099511628211ull;
  // Every byte reaches the low bits that choose the slot (a product carries only upwards).
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return static_cast<uint32_t>(h);
}

// The lines of a listing after the lines it shares with the cache, by their id in an
// open-addressing table of one block, so that each id of the cache marks the lines it names
// as seen in constant time, with no allocation per id. Lines of the same id share one slot
// (a listing that repeats an id costs no longer probes). The table stays small where the
// listing is the cache and some new lines after it, as it usually is; the text must outlive it.
class zLineTable {
 public:
  zLineTable() = default;
  ~zLineTable() {
    delete[] mpLines;
    delete[] mpSlots;
  }
  zLineTable(const zLineTable&) = delete;
  zLineTable& operator=(const zLineTable&) = delete;

  struct Line {
    const char* start;
    const char* end;
    std::string_view id;
    uint32_t hash;
    uint32_t first;  // the first line of this id, which holds whether it is seen
    bool seen;
  };

  // False without memory for the table.
  bool build(const char* rest) {
    size_t count = 0;
    walkListing(rest, [&](const char*, const char*, std::string_view) {
      ++count;
      return false;
    });
    // At most half the slots are taken, so that a probe ends soon.
    mMask = 15;
    while (mMask < count * 2) mMask = mMask * 2 + 1;
    mpSlots = new (std::nothrow) uint32_t[mMask + 1]();
    mpLines = new (std::nothrow) Line[count > 0 ? count : 1];
    if (mpSlots == nullptr || mpLines == nullptr) return false;
    walkListing(rest, [&](const char* line, const char* lineEnd, std::string_view id) {
      uint32_t hash = idHash(id);
      uint32_t index = static_cast<uint32_t>(mCount);
      size_t at = hash & mMask;
      while (mpSlots[at] != 0 && !names(mpSlots[at] - 1, hash, id)) at = (at + 1) & mMask;
      if (mpSlots[at] == 0) mpSlots[at] = index + 1;
      mpLines[mCount++] = Line{line, lineEnd, id, hash, mpSlots[at] - 1, false};
      return false;
    });
    return true;
  }

  // Every line whose id is this one is seen.
  void markSeen(std::string_view id) {
    uint32_t hash = idHash(id);
    for (size_t at = hash & mMask; mpSlots[at] != 0; at = (at + 1) & mMask) {
      if (!names(mpSlots[at] - 1, hash, id)) continue;
      mpLines[mpSlots[at] - 1].seen = true;
      return;
    }
  }

  bool seen(const Line& line) const { return mpLines[line.first].seen; }
  const Line* begin() const { return mpLines; }
  const Line* end() const { return mpLines + mCount; }

 private:
  bool names(uint32_t index, uint32_t hash, std::string_view id) const {
    return mpLines[index].hash == hash && mpLines[index].id == id;
  }

  uint32_t* mpSlots = nullptr;  // a line's index + 1; 0 for a free slot
  Line* mpLines = nullptr;
  size_t mCount = 0;
  size_t mMask = 0;
};

}  // namespace

bool zPOPSeenIds::isSeen(const char* held, const char* id) const {
  if (id == nullptr) return false;
  std::string_view wanted(id);
  bool seen = false;
  walkListing(held, [&](const char*, const char*, std::string_view cached) {
    seen = cached == wanted;
    return seen;
  });
  return seen;
}

bool zPOPSeenIds::follow(const char* held, const char* ids, zMessageFetch* fetch, zBuffer** next,
                         int32_t* newCount) const {
  *next = nullptr;
  *newCount = 0;
  // The steady state: the listing is the cache. Nothing is new, and nothing is rebuilt.
  if (held != nullptr && std::strcmp(held, ids) == 0) return true;
  // The new cache and the table of the listing's new lines are made first: without memory
  // for them the old cache stays, and nothing is counted.
  zBuffer* listing = new (std::nothrow) zBuffer;
  if (listing == nullptr) return false;
  listing->init("");
  // The lines the listing shares with the cache are seen; the rest are looked for among all
  // the cache's ids, in one walk of the cache.
  const char* cache = held != nullptr ? held : "";
  size_t shared = commonLines(cache, ids);
  zLineTable lines;
  if (listing->mpData == nullptr || (*ids != '\0' && !listing->insertChars(0, 0, ids)) ||
      !lines.build(ids + shared)) {
    delete listing;
    return false;
  }
  const char* cacheEnd = walkListing(cache, [&](const char*, const char*, std::string_view id) {
    lines.markSeen(id);
    return false;
  });
  // The cache's "." line among the shared lines is the listing's too: nothing follows it.
  bool listingEnded = static_cast<size_t>(cacheEnd - cache) < shared;
  bool fetching = fetch != nullptr;
  for (const zLineTable::Line& line : lines) {
    if (lines.seen(line) || listingEnded) continue;
    // The message number at the start of the line, read from that line alone.
    int32_t number = decimalPrefixClamped(line.start, static_cast<size_t>(line.end - line.start));
    if (fetching) fetching = fetch->fetchMessage(static_cast<uint32_t>(number));
    ++*newCount;
  }
  *next = listing;
  return true;
}
