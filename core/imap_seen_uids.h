// zIMAPSeenUids: IMAP's seen state, the folder's UIDVALIDITY and the set of UIDs seen, as one
// line: "<uidvalidity> <set>\r\n", the set as IMAP writes one ("1:40,42,45:100"; empty for
// none). The ids a session lists are the same line made of EXAMINE's UIDVALIDITY and the UIDs
// now in the folder, so that a check that finds nothing new leaves the text as it was.
#pragma once

#include <cstdint>

#include "core/seen_state.h"

class zIMAPSeenUids : public zSeenState {
 public:
  const char* fileKind() const override { return "imap"; }
  // id is a UID in decimal.
  bool isSeen(const char* held, const char* id) const override;
  // A UID listed and not seen is new. A UIDVALIDITY other than the held one starts the set
  // anew without announcing what the folder holds: those UIDs are taken as seen. A text that
  // is not of the form is no state (every UID in it new).
  bool follow(const char* held, const char* ids, zMessageFetch* fetch, zBuffer** next,
              int32_t* newCount) const override;
};

extern const zIMAPSeenUids IMAP_SEEN_UIDS;

// A set of UIDs as ascending ranges that neither overlap nor touch, read from IMAP's form.
struct zUidSet {
  zUidSet() = default;
  ~zUidSet() { delete[] mpRanges; }
  zUidSet(const zUidSet&) = delete;
  zUidSet& operator=(const zUidSet&) = delete;

  // Reads "<uidvalidity> <set>" (a line end after it allowed); false when text is not of
  // that form, or without memory. The ranges may stand in any order and overlap; a UID of 0
  // or past 32 bits is no UID.
  bool read(const char* text);
  bool contains(uint32_t uid) const;

  struct Range {
    uint32_t first;
    uint32_t last;
  };
  uint32_t mValidity = 0;
  Range* mpRanges = nullptr;
  uint32_t mCount = 0;
};

// The UIDs (any order, repeats allowed; sorted in place) as an IMAP set: "1:3,5"; 0 is no UID.
// Null without memory; freed with delete[].
char* uidSetText(uint32_t* uids, uint32_t count);

// The line of validity and the ascending UIDs (any order, repeats allowed; sorted in place),
// for zCheckedMailbox::takeServerIds; null without memory. Freed with delete[].
char* uidListing(uint32_t validity, uint32_t* uids, uint32_t count);
