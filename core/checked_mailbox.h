// What a check's session and its mailbox record say to each other, whatever the protocol:
// the session reports through zCheckedMailbox, and the record names the messages to fetch
// through the session's zMessageFetch.
#pragma once

#include <cstdint>

// The messages a session is to fetch, named by the record as it finds them new: a POP
// message number, an IMAP UID.
class zMessageFetch {
 public:
  // Queues one; false when no more are taken this check (the rest are counted only).
  virtual bool fetchMessage(uint32_t number) = 0;
  // Every message to fetch is named, and the record is about to write the seen state the
  // listing made: a session may ask for them first, so that the server answers meanwhile.
  virtual void fetchesNamed() {}

 protected:
  ~zMessageFetch() = default;
};

class zCheckedMailbox {
 public:
  // A step or the outcome of the check (the texts are in core/mail_server.cpp).
  virtual void setStatus(int16_t code) = 0;
  // The messages now in the mailbox.
  virtual void setMessageCount(int32_t count) = 0;
  // These are the ids now on the server, in the form the mailbox's seen state reads (POP:
  // the UIDL listing; IMAP: UIDVALIDITY and the UIDs). The new ones are counted and named to
  // fetch, and the seen state becomes the listing. 1 when taken; 0, with the seen state kept,
  // without memory for it.
  virtual int takeServerIds(const char* ids, zMessageFetch* fetch) = 0;
  // The length of the seen state's text: about the size of a listing like the last one.
  virtual uint32_t seenStateLength() const { return 0; }
  // Here is the header text (and the start of the body) of a new message.
  virtual void addMessageHeader(const char* text) = 0;
  // The access token the check signed in with was refused: the next check asks for another.
  virtual void forgetAccessToken() = 0;

 protected:
  ~zCheckedMailbox() = default;
};
