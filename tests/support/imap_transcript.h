// What an IMAP reader made of a stream of bytes, as one line of text per response, so that
// tests and the fuzz target compare readings of the same bytes split in different ways.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/imap_reader.h"

// One response: its kind (T, U, C), tag, status, number, keyword, code with its items, data
// items, text, and "cut" / "malformed". Atoms appear as sent, Numbers as #n, Strings quoted
// with non-printing bytes as \xNN (a cut literal adds ~ and the length announced), NIL as
// NIL and lists in parentheses.
std::string describeImapResponse(const zImapResponse& response);

// 1 when every text and item of the ready response lies inside what the reader holds.
int imapResponseInsideHeld(const zImapReader& reader);

struct zImapTranscript {
  std::vector<std::string> responses;
  std::vector<size_t> ends;  // where in the input each response ended
  int reading = 0;           // bytes of an unended response were left at the end
  int failed = 0;            // the reader failed
  int outsideHeld = 0;       // some response pointed outside the reader's bytes
  size_t mostHeld = 0;       // the most bytes the reader held at once
};

// Feeds input to reader in blocks whose sizes come from blockSizes in turn (all at once when
// empty; a 0 is taken as 1) and describes each response as it comes.
zImapTranscript readImapTranscript(zImapReader& reader, const std::string& input,
                                   const std::vector<size_t>& blockSizes);
