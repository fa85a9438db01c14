// zPOPSeenIds: POP's seen state, the UIDL listing of the last check as the server sent it:
// "<number> <id>" lines and the "." line. A message is new when its id was not listed.
#pragma once

#include "core/seen_state.h"

class zPOPSeenIds : public zSeenState {
 public:
  const char* fileKind() const override { return "uidl"; }
  bool isSeen(const char* held, const char* id) const override;
  bool follow(const char* held, const char* ids, zMessageFetch* fetch, zBuffer** next,
              int32_t* newCount) const override;
};

extern const zPOPSeenIds POP_SEEN_IDS;
