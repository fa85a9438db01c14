// The IMAP reader: framing lines and literals as they arrive, then reading the ended
// response's parts and items.
#include "core/imap_reader.h"

#include <cstring>
#include <new>

namespace {

// A block grown past this is freed when its response is let go.
const uint32_t KEPT_BLOCK_BYTES = 64u * 1024u;
// The longest literal length IMAP allows in decimal: 4294967295.
const uint32_t LENGTH_DIGITS_MAX = 10;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalWord(const char* text, uint32_t length, const char* word) {
  uint32_t at = 0;
  for (; at < length; ++at) {
    if (word[at] == '\0' || upper(text[at]) != upper(word[at])) return false;
  }
  return word[at] == '\0';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isControl(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

// Bytes an atom may hold. Lenient where servers are: 8-bit bytes, "%", "*" and "\" (flags
// such as \Seen and \*) are taken; "]" ends a response code and so ends an atom.
bool isAtomByte(char c) {
  if (c == ' ' || isControl(c)) return false;
  return c != '(' && c != ')' && c != '{' && c != '"' && c != ']';
}

bool isTagByte(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u >= 0x7f) return false;
  return std::strchr("(){%*\"\\+", c) == nullptr;
}

// Grows an array of T to hold at least wanted, doubling; 0 when the block cannot be had.
template <typename T>
int grow(T** items, uint32_t* capacity, uint32_t used, uint32_t wanted) {
  if (wanted <= *capacity) return 1;
  uint64_t size = *capacity < 16 ? 16 : *capacity;
  while (size < wanted) size *= 2;
  if (size > UINT32_MAX) size = wanted;
  T* block = new (std::nothrow) T[static_cast<size_t>(size)];
  if (block == nullptr) return 0;
  if (used > 0) std::memcpy(block, *items, sizeof(T) * used);
  delete[] *items;
  *items = block;
  *capacity = static_cast<uint32_t>(size);
  return 1;
}

// The length of the literal the line's last bytes announce, "{n}" or "{n+}" with n of 1 to
// 10 digits and at most 2^32-1, in *literalLength; false when they announce none. A line that ends in any other
// "{...}" ("{-5}", "{99999999999}", "{}") ends its response, and its items call it malformed.
bool literalMarker(const char* tail, uint32_t length, uint32_t* literalLength) {
  if (length == 0 || tail[length - 1] != '}') return false;
  uint32_t at = length - 1;
  if (at > 0 && tail[at - 1] == '+') --at;
  uint32_t digitsEnd = at;
  while (at > 0 && digitsEnd - at < LENGTH_DIGITS_MAX + 1 && isDigit(tail[at - 1])) --at;
  uint32_t digits = digitsEnd - at;
  if (at == 0 || tail[at - 1] != '{' || digits == 0 || digits > LENGTH_DIGITS_MAX) return false;
  uint64_t value = 0;
  for (uint32_t i = at; i < digitsEnd; ++i) value = value * 10 + unsigned(tail[i] - '0');
  if (value > UINT32_MAX) return false;
  *literalLength = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

// ---- Items and walks ----

bool zImapItem::isAtom(const char* word) const {
  return kind == zImapItemKind::Atom && equalWord(data, length, word);
}

int zImapItem::toUint32(uint32_t* value) const {
  if (kind != zImapItemKind::Number || number > UINT32_MAX) return 0;
  *value = static_cast<uint32_t>(number);
  return 1;
}

zImapList zImapItem::items() const {
  if (kind != zImapItemKind::List) return zImapList();
  return zImapList(this + 1, this + 1 + length);
}

const zImapItem* zImapList::next(const zImapItem* item) const {
  if (item == nullptr) return nullptr;
  const zImapItem* after = item->kind == zImapItemKind::List ? item + 1 + item->length : item + 1;
  return after < mpEnd ? after : nullptr;
}

uint32_t zImapList::count() const {
  uint32_t n = 0;
  for (const zImapItem* item = first(); item != nullptr; item = next(item)) ++n;
  return n;
}

const zImapItem* zImapList::valueOf(const char* name) const {
  for (const zImapItem* item = first(); item != nullptr; item = next(item)) {
    const zImapItem* value = next(item);
    if (item->isAtom(name)) return value;
    if (value == nullptr) return nullptr;
    item = value;
  }
  return nullptr;
}

int zImapList::containsAtom(const char* word) const {
  for (const zImapItem* item = first(); item != nullptr; item = next(item)) {
    if (item->isAtom(word)) return 1;
  }
  return 0;
}

bool zImapResponse::isKeyword(const char* word) const {
  return keywordLength > 0 && equalWord(keyword, keywordLength, word);
}

bool zImapResponse::isCode(const char* word) const {
  return codeLength > 0 && equalWord(code, codeLength, word);
}

bool zImapResponse::isTag(const char* wantedTag) const {
  return kind == zImapKind::Tagged && equalWord(tag, tagLength, wantedTag);
}

// ---- Reading an ended response ----

namespace {

// Reads the parts and items of one response from its kept bytes. The bytes are the reader's
// own: quoted strings have their escapes undone in place.
class zResponseParser {
 public:
  zResponseParser(char* bytes, uint32_t length, const zImapReader::zLiteral* literals,
                  uint32_t literalCount, int cut)
      : mpBytes(bytes), mLength(length), mpLiterals(literals), mLiteralCount(literalCount),
        mCut(cut) {}

  // 0 when the items' block could not be had.
  int parse(zImapResponse* response, zImapItem** items, uint32_t* itemCapacity);

 private:
  // Where the line being read ends: at the next literal's bytes, whose "{n}" ends the line.
  uint32_t segmentEnd() const {
    return mNextLiteral < mLiteralCount ? mpLiterals[mNextLiteral].offset : mLength;
  }
  bool atEnd() const { return mAt >= segmentEnd(); }
  char peek() const { return mpBytes[mAt]; }
  void skipBlanks() {
    while (!atEnd() && peek() == ' ') ++mAt;
  }
  // Reads an atom's bytes; in data, "[" takes everything to its "]" (BODY[HEADER.FIELDS
  // (FROM)]). 0 length when none.
  uint32_t readAtom(bool sections);
  // Reads items up to the end of the segments, or in a code up to its "]".
  int readItems(bool inCode);
  int addItem(zImapItemKind kind, const char* data, uint32_t length, uint64_t number);
  void fault() { mMalformed = 1; }

  char* mpBytes;
  uint32_t mLength;
  const zImapReader::zLiteral* mpLiterals;
  uint32_t mLiteralCount;
  int mCut;

  uint32_t mAt = 0;
  uint32_t mNextLiteral = 0;
  int mMalformed = 0;
  int mFailed = 0;
  int mItemsFull = 0;  // IMAP_MAX_RESPONSE_ITEMS were read: the rest is left unread
  zImapItem** mppItems = nullptr;
  uint32_t* mpItemCapacity = nullptr;
  uint32_t mItemCount = 0;
};

uint32_t zResponseParser::readAtom(bool sections) {
  uint32_t start = mAt;
  uint32_t end = segmentEnd();
  while (mAt < end && isAtomByte(mpBytes[mAt])) {
    if (sections && mpBytes[mAt] == '[') {
      // A section: any bytes but CR LF up to its "]"; a list of header names may lie inside.
      ++mAt;
      while (mAt < end && mpBytes[mAt] != ']' && !isControl(mpBytes[mAt])) ++mAt;
      if (mAt >= end || mpBytes[mAt] != ']') {
        fault();
        return 0;
      }
    }
    ++mAt;
  }
  return mAt - start;
}

int zResponseParser::addItem(zImapItemKind kind, const char* data, uint32_t length,
                             uint64_t number) {
  if (mItemCount >= IMAP_MAX_RESPONSE_ITEMS) {
    mItemsFull = 1;
    return 0;
  }
  if (!grow(mppItems, mpItemCapacity, mItemCount, mItemCount + 1)) {
    mFailed = 1;
    return 0;
  }
  zImapItem& item = (*mppItems)[mItemCount++];
  item.kind = kind;
  item.cut = false;
  item.length = length;
  item.data = data;
  item.number = number;
  return 1;
}

int zResponseParser::readItems(bool inCode) {
  // An open list keeps its parent's index + 1 in number until it closes (0: none).
  uint32_t openList = 0;
  for (;;) {
    skipBlanks();
    if (mAt >= mLength) break;
    if (atEnd()) {
      // A literal's marker was expected here, at the end of its line.
      fault();
      break;
    }
    char c = peek();
    if (inCode && c == ']' && openList == 0) break;
    if (c == '(') {
      if (!addItem(zImapItemKind::List, mpBytes + mAt, 0, openList)) break;
      openList = mItemCount;
      ++mAt;
    } else if (c == ')') {
      if (openList == 0) {
        fault();
        break;
      }
      zImapItem& list = (*mppItems)[openList - 1];
      uint32_t parent = static_cast<uint32_t>(list.number);
      list.number = 0;
      list.length = mItemCount - openList;
      openList = parent;
      ++mAt;
    } else if (c == '"') {
      ++mAt;
      char* start = mpBytes + mAt;
      char* out = start;
      uint32_t end = segmentEnd();
      bool closed = false;
      while (mAt < end) {
        char b = mpBytes[mAt++];
        if (b == '"') {
          closed = true;
          break;
        }
        if (b == '\\' && mAt < end) b = mpBytes[mAt++];
        // Any 7-bit or 8-bit byte but NUL, CR and LF (TEXT-CHAR, and UTF-8 where enabled).
        if (b == '\0' || b == '\r' || b == '\n') {
          fault();
          break;
        }
        *out++ = b;
      }
      if (!closed) {
        if (!mMalformed) fault();
        break;
      }
      if (!addItem(zImapItemKind::String, start, static_cast<uint32_t>(out - start), 0)) break;
    } else if (c == '{') {
      // The marker was judged when the line ended; here it must end its segment.
      uint32_t end = segmentEnd();
      while (mAt < end && mpBytes[mAt] != '}') ++mAt;
      if (mAt + 1 != end || mNextLiteral >= mLiteralCount) {
        fault();
        break;
      }
      uint32_t offset = mpLiterals[mNextLiteral].offset;
      uint32_t kept = mpLiterals[mNextLiteral].kept;
      uint32_t declared = mpLiterals[mNextLiteral].declared;
      if (!addItem(zImapItemKind::String, mpBytes + offset, kept, declared)) break;
      (*mppItems)[mItemCount - 1].cut = kept < declared;
      ++mNextLiteral;
      mAt = offset + kept;
    } else if (isAtomByte(c)) {
      const char* start = mpBytes + mAt;
      uint32_t length = readAtom(!inCode);
      if (mMalformed) break;
      bool digits = length <= 19;
      for (uint32_t i = 0; digits && i < length; ++i) digits = isDigit(start[i]);
      if (digits) {
        uint64_t value = 0;
        for (uint32_t i = 0; i < length; ++i) value = value * 10 + unsigned(start[i] - '0');
        if (!addItem(zImapItemKind::Number, start, length, value)) break;
      } else if (equalWord(start, length, "NIL")) {
        if (!addItem(zImapItemKind::Nil, start, 0, 0)) break;
      } else if (!addItem(zImapItemKind::Atom, start, length, 0)) {
        break;
      }
    } else {
      // A control byte, or a "]" outside a code.
      fault();
      break;
    }
  }
  // Lists the response left open end where it ended; a whole one must have closed them.
  if (openList != 0 && !mCut && !mItemsFull) fault();
  while (openList != 0) {
    zImapItem& list = (*mppItems)[openList - 1];
    uint32_t parent = static_cast<uint32_t>(list.number);
    list.number = 0;
    list.length = mItemCount - openList;
    openList = parent;
  }
  return mFailed ? 0 : 1;
}

int zResponseParser::parse(zImapResponse* response, zImapItem** items, uint32_t* itemCapacity) {
  mppItems = items;
  mpItemCapacity = itemCapacity;
  zImapResponse& r = *response;
  uint32_t codeBegin = 0, codeEnd = 0, dataBegin = 0, dataEnd = 0;

  auto readText = [&]() {
    // resp-text: an optional code in brackets, then text to the end of the line.
    if (!atEnd() && peek() == ' ') ++mAt;
    if (!atEnd() && peek() == '[') {
      ++mAt;
      r.code = mpBytes + mAt;
      r.codeLength = readAtom(false);
      if (r.codeLength == 0) fault();
      if (!atEnd() && peek() == ' ') {
        ++mAt;
        r.codeArgument = mpBytes + mAt;
        codeBegin = mItemCount;
        if (!readItems(true)) return 0;
        codeEnd = mItemCount;
        r.codeArgumentLength = static_cast<uint32_t>(mpBytes + mAt - r.codeArgument);
      }
      if (!atEnd() && peek() == ']') {
        ++mAt;
      } else {
        fault();
      }
      if (!atEnd() && peek() == ' ') ++mAt;
    }
    r.text = mpBytes + mAt;
    r.textLength = segmentEnd() - mAt;
    mAt = segmentEnd();
    return 1;
  };

  const char* first = mpBytes;
  if (mLength == 0) {
    r.kind = zImapKind::Untagged;
    fault();
  } else if (first[0] == '+') {
    r.kind = zImapKind::Continuation;
    mAt = 1;
    if (!atEnd() && peek() == ' ') ++mAt;
    r.text = mpBytes + mAt;
    r.textLength = segmentEnd() - mAt;
    mAt = segmentEnd();
  } else if (first[0] == '*') {
    r.kind = zImapKind::Untagged;
    mAt = 1;
    if (atEnd() || peek() != ' ') fault();
    skipBlanks();
    const char* word = mpBytes + mAt;
    uint32_t wordLength = readAtom(false);
    bool digits = wordLength > 0;
    for (uint32_t i = 0; digits && i < wordLength; ++i) digits = isDigit(word[i]);
    if (digits) {
      uint64_t value = 0;
      for (uint32_t i = 0; i < wordLength && value <= UINT32_MAX; ++i) {
        value = value * 10 + unsigned(word[i] - '0');
      }
      if (value > UINT32_MAX) {
        fault();
      } else {
        r.hasNumber = 1;
        r.number = static_cast<uint32_t>(value);
      }
      skipBlanks();
      word = mpBytes + mAt;
      wordLength = readAtom(false);
    }
    static const struct {
      const char* word;
      zImapStatus status;
    } statuses[] = {{"OK", zImapStatus::Ok},   {"NO", zImapStatus::No},
                    {"BAD", zImapStatus::Bad}, {"BYE", zImapStatus::Bye},
                    {"PREAUTH", zImapStatus::Preauth}};
    if (!r.hasNumber) {
      for (const auto& s : statuses) {
        if (equalWord(word, wordLength, s.word)) r.status = s.status;
      }
    }
    if (wordLength == 0) fault();
    if (r.status != zImapStatus::None) {
      if (!readText()) return 0;
    } else {
      r.keyword = word;
      r.keywordLength = wordLength;
      dataBegin = mItemCount;
      if (!readItems(false)) return 0;
      dataEnd = mItemCount;
    }
  } else {
    r.kind = zImapKind::Tagged;
    r.tag = mpBytes;
    while (!atEnd() && isTagByte(peek())) ++mAt;
    r.tagLength = mAt;
    if (r.tagLength == 0 || atEnd() || peek() != ' ') fault();
    skipBlanks();
    const char* word = mpBytes + mAt;
    uint32_t wordLength = readAtom(false);
    if (equalWord(word, wordLength, "OK")) {
      r.status = zImapStatus::Ok;
    } else if (equalWord(word, wordLength, "NO")) {
      r.status = zImapStatus::No;
    } else if (equalWord(word, wordLength, "BAD")) {
      r.status = zImapStatus::Bad;
    } else {
      fault();
    }
    if (!readText()) return 0;
  }
  // What is left is literals no item announced: a line that ended in "{n}" after its text.
  if (mNextLiteral < mLiteralCount && !mItemsFull) fault();

  zImapItem* base = *items;
  r.codeItems = zImapList(base + codeBegin, base + codeEnd);
  r.data = zImapList(base + dataBegin, base + dataEnd);
  if (mMalformed) r.malformed = 1;
  if (mItemsFull) r.cut = 1;
  return mFailed ? 0 : 1;
}

}  // namespace

// ---- Framing ----

zImapReader::zImapReader()
    : zImapReader(IMAP_MAX_LINE_BYTES, IMAP_MAX_LITERAL_BYTES, IMAP_MAX_RESPONSE_BYTES) {}

zImapReader::zImapReader(uint32_t lineBudget, uint32_t literalBudget, uint32_t responseBudget)
    : mLineBudget(lineBudget > 0 ? lineBudget : 1),
      mLiteralBudget(literalBudget > 0 ? literalBudget : 1),
      mResponseBudget(responseBudget > 0 ? responseBudget : 1),
      mpBytes(nullptr),
      mLength(0),
      mCapacity(0),
      mpLiterals(nullptr),
      mLiteralCount(0),
      mLiteralCapacity(0),
      mpItems(nullptr),
      mItemCapacity(0),
      mFailed(0) {
  clearResponse();
}

zImapReader::~zImapReader() {
  delete[] mpBytes;
  delete[] mpLiterals;
  delete[] mpItems;
}

void zImapReader::clearResponse() {
  mLength = 0;
  mLiteralCount = 0;
  mLineBytes = 0;
  mTailLength = 0;
  mPendingCR = 0;
  mLiteralLeft = 0;
  mLiteralKeep = 0;
  mInLiteral = 0;
  mResponseCut = 0;
  mDropped = 0;
  mReady = 0;
  mReading = 0;
  mResponse = zImapResponse();
  mResponse.kind = zImapKind::Untagged;
}

void zImapReader::next() {
  if (mCapacity > KEPT_BLOCK_BYTES) {
    delete[] mpBytes;
    mpBytes = nullptr;
    mCapacity = 0;
  }
  if (mItemCapacity * sizeof(zImapItem) > KEPT_BLOCK_BYTES) {
    delete[] mpItems;
    mpItems = nullptr;
    mItemCapacity = 0;
  }
  if (mLiteralCapacity * sizeof(zLiteral) > KEPT_BLOCK_BYTES) {
    delete[] mpLiterals;
    mpLiterals = nullptr;
    mLiteralCapacity = 0;
  }
  clearResponse();
}

void zImapReader::reset() {
  delete[] mpBytes;
  delete[] mpLiterals;
  delete[] mpItems;
  mpBytes = nullptr;
  mpLiterals = nullptr;
  mpItems = nullptr;
  mCapacity = mLiteralCapacity = mItemCapacity = 0;
  mFailed = 0;
  clearResponse();
}

void zImapReader::cutResponse() {
  mResponseCut = 1;
  mResponse.cut = 1;
}

void zImapReader::keep(const char* data, uint32_t length, uint32_t room) {
  uint32_t kept = length < room ? length : room;
  if (kept > 0) {
    if (!grow(&mpBytes, &mCapacity, mLength, mLength + kept)) {
      mFailed = 1;
      return;
    }
    std::memcpy(mpBytes + mLength, data, kept);
    mLength += kept;
  }
  mDropped += length - kept;
}

void zImapReader::addLineBytes(const char* data, uint32_t length) {
  if (length == 0) return;
  // The tail: the line's last bytes, wherever keeping stopped.
  if (length >= sizeof mTail) {
    std::memcpy(mTail, data + length - sizeof mTail, sizeof mTail);
    mTailLength = sizeof mTail;
  } else {
    uint32_t keepOld = sizeof mTail - length;
    if (keepOld > mTailLength) keepOld = mTailLength;
    std::memmove(mTail, mTail + mTailLength - keepOld, keepOld);
    std::memcpy(mTail + keepOld, data, length);
    mTailLength = keepOld + length;
  }
  if (mResponseCut) {
    mDropped += length;
  } else {
    uint64_t lineRoom = mLineBytes < mLineBudget ? mLineBudget - mLineBytes : 0;
    uint32_t responseRoom = mResponseBudget - mLength;
    uint32_t room = lineRoom < responseRoom ? static_cast<uint32_t>(lineRoom) : responseRoom;
    keep(data, length, room);
    if (length > room) cutResponse();
  }
  mLineBytes += length;
}

uint32_t zImapReader::feedLine(const char* data, uint32_t length) {
  if (mPendingCR) {
    // A CR ended the last block: it ends the line if an LF follows, else it is the line's.
    mPendingCR = 0;
    if (data[0] != '\n') addLineBytes("\r", 1);
  }
  const char* lf = static_cast<const char*>(std::memchr(data, '\n', length));
  if (lf == nullptr) {
    uint32_t n = length;
    if (data[n - 1] == '\r') {
      --n;
      mPendingCR = 1;
    }
    addLineBytes(data, n);
    return length;
  }
  uint32_t n = static_cast<uint32_t>(lf - data);
  addLineBytes(data, n > 0 && data[n - 1] == '\r' ? n - 1 : n);
  if (mFailed) return length;
  endLine();
  return n + 1;
}

void zImapReader::endLine() {
  uint32_t literalLength = 0;
  if (!literalMarker(mTail, mTailLength, &literalLength)) {
    finish();
    return;
  }
  mInLiteral = 1;
  mLiteralLeft = literalLength;
  mLiteralKeep = 0;
  if (!mResponseCut) {
    uint32_t room = mResponseBudget - mLength;
    uint32_t keep = literalLength < mLiteralBudget ? literalLength : mLiteralBudget;
    if (keep > room) keep = room;
    mLiteralKeep = keep;
    if (keep < literalLength) mResponse.cut = 1;
    if (!grow(&mpLiterals, &mLiteralCapacity, mLiteralCount, mLiteralCount + 1)) {
      mFailed = 1;
      return;
    }
    zLiteral& literal = mpLiterals[mLiteralCount++];
    literal.offset = mLength;
    literal.kept = keep;
    literal.declared = literalLength;
  }
  if (literalLength == 0) beginLine();
}

void zImapReader::beginLine() {
  mInLiteral = 0;
  mLineBytes = 0;
  mTailLength = 0;
}

uint32_t zImapReader::feedLiteral(const char* data, uint32_t length) {
  uint32_t n = mLiteralLeft < length ? static_cast<uint32_t>(mLiteralLeft) : length;
  uint32_t kept = n < mLiteralKeep ? n : mLiteralKeep;
  keep(data, kept, kept);
  if (mFailed) return length;
  mLiteralKeep -= kept;
  mDropped += n - kept;
  mLiteralLeft -= n;
  if (mLiteralLeft == 0) beginLine();
  return n;
}

void zImapReader::finish() {
  static char none[1] = "";
  zResponseParser parser(mpBytes != nullptr ? mpBytes : none, mLength, mpLiterals, mLiteralCount,
                         mResponse.cut);
  if (!parser.parse(&mResponse, &mpItems, &mItemCapacity)) {
    mFailed = 1;
    return;
  }
  mReady = 1;
  mReading = 0;
}

uint32_t zImapReader::feed(const char* data, uint32_t length) {
  if (mFailed) return length;
  if (mReady || data == nullptr) return 0;
  uint32_t at = 0;
  while (at < length && !mReady && !mFailed) {
    mReading = 1;
    at += mInLiteral ? feedLiteral(data + at, length - at) : feedLine(data + at, length - at);
  }
  if (mFailed) {
    clearResponse();
    return length;
  }
  return at;
}
