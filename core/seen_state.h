// zSeenState: how a protocol remembers the messages of a mailbox it has seen. The record
// holds the state as the text of its file (reads, compares, writes and locks it alike for
// every protocol); the protocol's zSeenState reads that text and makes the next one from the
// ids now on the server.
#pragma once

#include <cstdint>

#include "core/checked_mailbox.h"

class zBuffer;

class zSeenState {
 public:
  // The kind the state's file is named with: "uidl" for uidl0001.tw (core/mail_server.h).
  virtual const char* fileKind() const = 0;
  // Whether the state held as text (null or "" for none) has seen the message of id, an id as
  // the protocol writes it.
  virtual bool isSeen(const char* held, const char* id) const = 0;
  // The state that follows held once the server lists ids (the form zCheckedMailbox::
  // takeServerIds names): each new message is named to fetch (unless null) until it takes no
  // more, and counted in *newCount. *next is the new state's text, or null when it is held
  // already. False, with nothing counted or named, without memory.
  virtual bool follow(const char* held, const char* ids, zMessageFetch* fetch, zBuffer** next,
                      int32_t* newCount) const = 0;

 protected:
  ~zSeenState() = default;
};
