// Describing the IMAP reader's responses as text.
#include "tests/support/imap_transcript.h"

#include <cstdio>

namespace {

// Quotes and backslashes are escaped along with control and non-ASCII bytes, so a quote inside the
// data can't pass for the one that closes a String. Reading each byte as unsigned keeps 0xE9 as
// \xE9; a sign-extended char would print more than two digits.
void appendBytes(std::string* out, const char* data, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      *out += hex;
    } else {
      *out += static_cast<char>(c);
    }
  }
}

// Nested lists recurse. The blank goes before each item but the first, so atom A, number 5 and a
// list holding B read A #5 (B).
void appendItems(std::string* out, const zImapList& list) {
  bool first = true;
  for (const zImapItem* item = list.first(); item != nullptr; item = list.next(item)) {
    if (!first) *out += ' ';
    first = false;
    switch (item->kind) {
      case zImapItemKind::Atom:
        appendBytes(out, item->data, item->length);
        break;
      case zImapItemKind::Number:
        *out += '#' + std::to_string(item->number);
        break;
      case zImapItemKind::String:
        *out += '"';
        appendBytes(out, item->data, item->length);
        *out += '"';
        if (item->cut) *out += '~' + std::to_string(item->number);
        break;
      case zImapItemKind::Nil:
        *out += "NIL";
        break;
      case zImapItemKind::List:
        *out += '(';
        appendItems(out, item->items());
        *out += ')';
        break;
    }
  }
}

// Empty text passes without a look at its pointer. The order test comes before the subtraction,
// which would otherwise wrap to a huge unsigned value. With 10 bytes held, offset 6 and length 4
// pass, length 5 does not.
bool inside(const zImapReader& reader, const char* data, uint64_t length) {
  if (length == 0) return true;
  const char* begin = reader.heldBytes();
  if (begin == nullptr || data < begin) return false;
  return static_cast<uint64_t>(data - begin) + length <= reader.heldLength();
}

// A list is judged by its members alone; items of the other kinds must have length 0 or lie in the
// held bytes.
bool listInside(const zImapReader& reader, const zImapList& list) {
  for (const zImapItem* item = list.first(); item != nullptr; item = list.next(item)) {
    if (item->kind == zImapItemKind::List) {
      if (!listInside(reader, item->items())) return false;
    } else if (!inside(reader, item->data, item->length)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Optional parts are written only when present and in a fixed order, so equal responses give equal
// lines: tag A1, status OK and text done read T A1 OK "done".
std::string describeImapResponse(const zImapResponse& r) {
  // The status value is the index here, so the order must match the enumerators, and a new one
  // needs its name added.
  static const char* const statuses[] = {"-", "OK", "NO", "BAD", "BYE", "PREAUTH"};
  std::string out;
  out += r.kind == zImapKind::Tagged ? "T " : r.kind == zImapKind::Untagged ? "U " : "C ";
  if (r.kind == zImapKind::Tagged) {
    appendBytes(&out, r.tag, r.tagLength);
    out += ' ';
  }
  out += statuses[static_cast<int>(r.status)];
  if (r.hasNumber) out += " #" + std::to_string(r.number);
  if (r.keywordLength > 0) {
    out += ' ';
    appendBytes(&out, r.keyword, r.keywordLength);
  }
  if (r.codeLength > 0) {
    out += " [";
    appendBytes(&out, r.code, r.codeLength);
    if (!r.codeItems.empty()) {
      out += ' ';
      appendItems(&out, r.codeItems);
    }
    out += ']';
  }
  if (!r.data.empty()) {
    out += " {";
    appendItems(&out, r.data);
    out += '}';
  }
  if (r.textLength > 0) {
    out += " \"";
    appendBytes(&out, r.text, r.textLength);
    out += '"';
  }
  if (r.cut) out += " cut";
  if (r.malformed) out += " malformed";
  return out;
}

// Call this before next(), while the response is still the current one. The code's argument is
// checked too, although describeImapResponse leaves it out.
int imapResponseInsideHeld(const zImapReader& reader) {
  const zImapResponse& r = reader.response();
  if (!inside(reader, r.tag, r.tagLength) || !inside(reader, r.keyword, r.keywordLength) ||
      !inside(reader, r.code, r.codeLength) ||
      !inside(reader, r.codeArgument, r.codeArgumentLength) ||
      !inside(reader, r.text, r.textLength)) {
    return 0;
  }
  return listInside(reader, r.data) && listInside(reader, r.codeItems) ? 1 : 0;
}

zImapTranscript readImapTranscript(zImapReader& reader, const std::string& input,
                                   const std::vector<size_t>& blockSizes) {
  zImapTranscript transcript;
  size_t at = 0;
  size_t block = 0;
  while (at < input.size() && !reader.failed()) {
    size_t size = input.size() - at;
    if (!blockSizes.empty()) {
      // Sizes repeat in turn: 3 and 0 split 8 bytes into 3, 1, 3, 1. A size of 0 left as it is
      // would never move at forward.
      size_t wanted = blockSizes[block++ % blockSizes.size()];
      if (wanted == 0) wanted = 1;
      if (wanted < size) size = wanted;
    }
    const char* data = input.data() + at;
    uint32_t left = static_cast<uint32_t>(size);
    // One block can end several responses, so whatever feed did not take is offered again.
    while (left > 0) {
      uint32_t taken = reader.feed(data, left);
      data += taken;
      left -= taken;
      if (reader.heldLength() > transcript.mostHeld) transcript.mostHeld = reader.heldLength();
      if (reader.ready()) {
        // The response points into the reader's bytes, so it is checked and turned into a string
        // of its own before next() moves the reader on.
        if (!imapResponseInsideHeld(reader)) transcript.outsideHeld = 1;
        transcript.responses.push_back(describeImapResponse(reader.response()));
        // data has already moved past the bytes taken, so this is the offset just after them.
        transcript.ends.push_back(static_cast<size_t>(data - input.data()));
        reader.next();
      } else if (taken == 0) {
        // With nothing taken and no response ready, another round would offer the same bytes
        // again.
        break;
      }
    }
    at += size;
  }
  transcript.reading = reader.reading();
  transcript.failed = reader.failed();
  return transcript;
}
