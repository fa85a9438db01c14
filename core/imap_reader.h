// zImapReader: the one reader of what an IMAP server sends (RFC 9051 / RFC 3501). Bytes go in
// in blocks of any size; whole responses come out, one at a time, with their parts named:
// kind, tag, status, the number and keyword of "* n WORD", the response code with its
// argument, the text, and the parenthesised data as a walk over items. What a server can make
// it hold is bounded by the budgets in core/limits.h.
//
// The calling convention: feed() takes bytes up to the end of one response and says how many
// it took; when ready() the response is read through response() and let go by next(), after
// which feed() takes the rest of the block. Untagged responses arrive at any moment and come
// out like any other, in the order they were sent.
//
//   while (length > 0) {
//     uint32_t taken = reader.feed(data, length);
//     data += taken, length -= taken;
//     if (reader.ready()) { handle(reader.response()); reader.next(); }
//     if (reader.failed()) break;
//   }
#pragma once

#include <cstdint>

#include "core/limits.h"

enum class zImapItemKind : uint8_t {
  Atom,    // a bare word: OK, FETCH, UID, \Seen, 1:*, BODY[HEADER], BODY[TEXT]<0>
  Number,  // an atom of 1 to 19 decimal digits; its value is in number
  String,  // a quoted string (its escapes undone) or a literal {n} / {n+}: bytes, maybe NULs
  Nil,     // NIL
  List,    // "(" ... ")": its items follow it in the array
};

class zImapList;

// One item of a response's data or code argument. Its bytes are the reader's, valid until
// next(), reset() or the reader's end; they lie inside what the reader holds and are not
// followed by a NUL.
struct zImapItem {
  zImapItemKind kind;
  // A literal whose bytes past IMAP_MAX_LITERAL_BYTES (or past the response's budget) were
  // dropped: data holds the first of them and declared is what the server announced.
  bool cut;
  // An Atom's or String's bytes; for a List, the number of items nested in it at any depth,
  // so that the item after the list is this + 1 + length.
  uint32_t length;
  const char* data;
  // A Number's value; a literal's announced length (equal to length unless cut).
  uint64_t number;

  // An Atom equal to word, case-insensitively (IMAP's keywords and flags are).
  bool isAtom(const char* word) const;
  // A Number that fits a UID or a message number (1 to 2^32-1 and also 0, which the caller
  // judges): 1 and *value set, else 0 and *value untouched.
  int toUint32(uint32_t* value) const;
  // The items directly inside a List; an empty walk for any other kind.
  zImapList items() const;
};

// A walk one level deep over a run of items: a list's contents, a response's data, a code's
// argument. Cheap to copy; valid as long as the items it walks.
class zImapList {
 public:
  zImapList() : mpBegin(nullptr), mpEnd(nullptr) {}
  zImapList(const zImapItem* begin, const zImapItem* end) : mpBegin(begin), mpEnd(end) {}

  bool empty() const { return mpBegin == mpEnd; }
  // The first item, or nullptr when there is none.
  const zImapItem* first() const { return empty() ? nullptr : mpBegin; }
  // The item after item at the same level (a List is stepped over whole), or nullptr.
  const zImapItem* next(const zImapItem* item) const;
  // The items at this level.
  uint32_t count() const;
  // The item at this level after the Atom name, case-insensitively, in a run of name-value
  // pairs such as FETCH's "(UID 40 FLAGS (\Seen) BODY[HEADER] {320} ...)"; nullptr when name
  // is absent or has no value after it.
  const zImapItem* valueOf(const char* name) const;
  // 1 when an Atom equal to word lies at this level, e.g. \Seen in a FLAGS list.
  int containsAtom(const char* word) const;

 private:
  const zImapItem* mpBegin;
  const zImapItem* mpEnd;
};

enum class zImapKind : uint8_t {
  Tagged,        // "a1 OK ...": the end of the command with that tag
  Untagged,      // "* ...": status (OK/NO/BAD/BYE/PREAUTH) or data (5 EXISTS, CAPABILITY, ...)
  Continuation,  // "+ ...": the server waits for the rest of a command (a literal, IDLE)
};

enum class zImapStatus : uint8_t { None, Ok, No, Bad, Bye, Preauth };

// One response as the reader found it. Texts are pointer and length into the reader's bytes,
// valid until next(); an absent part has length 0.
struct zImapResponse {
  zImapKind kind;
  // OK/NO/BAD of a tagged response, or OK/NO/BAD/BYE/PREAUTH of an untagged one; None for
  // untagged data and for a continuation.
  zImapStatus status;
  // The "n" of "* n WORD" (EXISTS, RECENT, EXPUNGE, FETCH); hasNumber 0 when there is none.
  int hasNumber;
  uint32_t number;
  // The response went past a budget: a line past IMAP_MAX_LINE_BYTES or the whole past
  // IMAP_MAX_RESPONSE_BYTES (the rest was read and dropped, the items end where keeping
  // ended), a literal past IMAP_MAX_LITERAL_BYTES (that item is cut), or more items than
  // IMAP_MAX_RESPONSE_ITEMS (the items end at the last one read).
  int cut;
  // The response does not follow the grammar: a bad tag, an unknown status after a tag, an
  // unterminated quoted string, an unbalanced list, a control byte, a literal length that is
  // not 0 to 2^32-1 in decimal (the line then ends there). The items read before the fault
  // are kept; a session treats such a response as a garbled reply.
  int malformed;

  const char* tag;  // Tagged only
  uint32_t tagLength;
  // Untagged data's word: "EXISTS" of "* 5 EXISTS", "CAPABILITY" of "* CAPABILITY IMAP4rev1",
  // "FETCH", "SEARCH", "FLAGS", "LIST", "ESEARCH", ... as sent (compare with isKeyword).
  const char* keyword;
  uint32_t keywordLength;
  // The response code's atom without its brackets ("UIDVALIDITY" of "[UIDVALIDITY 3]"), its
  // argument's bytes ("3") and the argument read as items (codeItems). A quoted string's
  // escapes are undone where it lies, so an argument holding one with a \" or \\ is no
  // longer byte for byte what was sent; its items are exact.
  const char* code;
  uint32_t codeLength;
  const char* codeArgument;
  uint32_t codeArgumentLength;
  // The human-readable text after the status and code, or a continuation's text (an IDLE's
  // "idling", a base64 challenge).
  const char* text;
  uint32_t textLength;

  // Untagged data after the keyword: "* 12 FETCH (...)" gives one List; "* SEARCH 2 5 9"
  // three Numbers; "* CAPABILITY IMAP4rev1 IDLE" two Atoms.
  zImapList data;
  // The code's argument as items: "[UIDVALIDITY 3]" one Number, "[PERMANENTFLAGS (\Seen \*)]"
  // one List, "[CAPABILITY IMAP4rev1 LITERAL+]" two Atoms.
  zImapList codeItems;

  // Case-insensitive comparisons with the parts above.
  bool isKeyword(const char* word) const;
  bool isCode(const char* word) const;
  bool isTag(const char* wantedTag) const;
};

class zImapReader {
 public:
  // The budgets of core/limits.h.
  zImapReader();
  // Budgets of the caller's choosing (tests and the fuzz target use small ones); each is at
  // least 1.
  zImapReader(uint32_t lineBudget, uint32_t literalBudget, uint32_t responseBudget);
  ~zImapReader();
  zImapReader(const zImapReader&) = delete;
  zImapReader& operator=(const zImapReader&) = delete;

  // Takes bytes of data[0, length) up to and including the end of one response and returns
  // how many it took (all of them when no response ended in them). While ready() it takes
  // none. After a failure it takes all and gives no more responses.
  uint32_t feed(const char* data, uint32_t length);

  // A whole response has been read and waits in response().
  int ready() const { return mReady; }
  // Valid while ready(), until next().
  const zImapResponse& response() const { return mResponse; }
  // Lets the response go and begins the next; a block grown past a small size is freed, so
  // that a large response does not hold memory for the rest of the connection.
  void next();
  // Some bytes of a response that has not ended have arrived: a close now cuts it short (a
  // literal that announced more bytes than came, a line without its end).
  int reading() const { return mReading; }
  // A block could not be had: the reader holds nothing more; the session ends the check.
  int failed() const { return mFailed; }
  // Forgets everything and frees the blocks, for a new connection.
  void reset();

  // What the reader holds now, for the fuzz target and the tests: every pointer of the
  // response lies in [heldBytes(), heldBytes() + heldLength()), and heldLength() never goes
  // past the response budget.
  const char* heldBytes() const { return mpBytes; }
  uint32_t heldLength() const { return mLength; }
  // Bytes of the current response read and dropped past a budget.
  uint64_t droppedBytes() const { return mDropped; }

 // Where one literal of the response lies in heldBytes(), for the reading of its items.
  struct zLiteral {
    uint32_t offset;    // where its kept bytes start
    uint32_t kept;      // bytes kept
    uint32_t declared;  // bytes announced
  };

 private:
  uint32_t feedLine(const char* data, uint32_t length);
  uint32_t feedLiteral(const char* data, uint32_t length);
  void addLineBytes(const char* data, uint32_t length);
  void keep(const char* data, uint32_t length, uint32_t room);
  void endLine();
  void beginLine();
  void cutResponse();
  void finish();
  void clearResponse();

  const uint32_t mLineBudget;
  const uint32_t mLiteralBudget;
  const uint32_t mResponseBudget;

  // The response's bytes: its lines without their CR LF and its literals' kept bytes, in the
  // order they came.
  char* mpBytes;
  uint32_t mLength;
  uint32_t mCapacity;
  // The literals of the response, in order.
  zLiteral* mpLiterals;
  uint32_t mLiteralCount;
  uint32_t mLiteralCapacity;
  // The items of the response, read from mpBytes once it has ended.
  zImapItem* mpItems;
  uint32_t mItemCapacity;

  // The line being read: how much of it came (kept or not), its last bytes however long it
  // is (for a literal's "{n}"), and a CR that ended a block and may yet end the line.
  uint64_t mLineBytes;
  char mTail[16];
  uint32_t mTailLength;
  int mPendingCR;
  // The literal being read: bytes still to come, and how many of them are still kept.
  uint64_t mLiteralLeft;
  uint32_t mLiteralKeep;
  int mInLiteral;
  // Keeping stopped for the rest of the response (a line or the whole went past a budget).
  int mResponseCut;
  uint64_t mDropped;

  int mReady;
  int mReading;
  int mFailed;
  zImapResponse mResponse;
};
