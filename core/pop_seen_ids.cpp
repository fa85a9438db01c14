// POP's seen state: the ids of the last UIDL listing, told from a new listing's in one pass.
#include "core/pop_seen_ids.h"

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
  // The new cache and the table of the old ids are made first: without memory for them the
  // old cache stays, and nothing is counted.
  zBuffer* listing = new (std::nothrow) zBuffer;
  if (listing == nullptr) return false;
  listing->init("");
  zIdTable previous;
  if (listing->mpData == nullptr || (*ids != '\0' && !listing->insertChars(0, 0, ids)) || !previous.build(held)) {
    delete listing;
    return false;
  }
  bool fetching = fetch != nullptr;
  walkListing(ids, [&](const char* line, const char* lineEnd, std::string_view id) {
    if (!previous.contains(id)) {
      // The message number at the start of the line, read from that line alone.
      int32_t number = decimalPrefixClamped(line, static_cast<size_t>(lineEnd - line));
      if (fetching) fetching = fetch->fetchMessage(static_cast<uint32_t>(number));
      ++*newCount;
    }
    return false;
  });
  *next = listing;
  return true;
}
