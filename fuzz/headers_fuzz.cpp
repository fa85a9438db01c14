// Fuzz target: fetched header texts, as the mailbox summarises them and as the viewer reads
// them, each judged by a reference written from the rules. Summaries: the first "From" and
// "Subject" fields of the header block as the viewer finds them, unfolded onto one line and
// cut to 1000 bytes, newest first, every text kept in the order fetched. The reader: the first line of a name in the header
// block, its value as the viewer and as a field reads it, within the text, and where the body
// begins; over the whole text and over a cursor that ends halfway.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/mail_server.h"
#include "tests/support/recording_controller.h"
#include "core/header_parser.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "header summary target: %s\n", what);
  std::abort();
}

bool sameName(const std::string& name, const char* wanted) {
  if (name.size() != std::strlen(wanted)) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != wanted[i]) return false;
  return true;
}

// The start of the next unfolded line: past the line end (one CR, then one LF), and on while
// the line reached begins with a blank or a tab.
size_t unfoldedLineAfter(const std::string& text, size_t at) {
  do {
    size_t end = text.find_first_of("\r\n", at);
    at = end == std::string::npos ? text.size() : end;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
  } while (at < text.size() && (text[at] == ' ' || text[at] == '\t'));
  return at;
}

bool endsHeaderBlock(const std::string& text, size_t at) {
  return at >= text.size() || text[at] == '\r' || text[at] == '\n';
}

// The first line of the header block named name, or npos. A name runs to the first colon or
// the text's end.
size_t referenceLine(const std::string& text, const std::string& name) {
  for (size_t at = 0; !endsHeaderBlock(text, at); at = unfoldedLineAfter(text, at)) {
    size_t colon = text.find(':', at);
    size_t nameLength = (colon == std::string::npos ? text.size() : colon) - at;
    if (nameLength != name.size()) continue;
    std::string lower = text.substr(at, nameLength);
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (sameName(lower, name.c_str())) return at;
  }
  return std::string::npos;
}

// The viewer's reading of one name: the value's offset and length, or -1 when the header
// block has no line of that name. The value begins two characters after the name, but never
// past the text's end.
std::pair<long, long> referenceValue(const std::string& text, const std::string& name) {
  size_t at = referenceLine(text, name);
  if (at == std::string::npos) return {-1, 0};
  long value = static_cast<long>(std::min(at + name.size() + 2, text.size()));
  long length = static_cast<long>(unfoldedLineAfter(text, at)) - value - 2;
  return {value, length > 0 ? length : 0};
}

size_t referenceBody(const std::string& text) {
  size_t at = 0;
  while (!endsHeaderBlock(text, at)) at = unfoldedLineAfter(text, at);
  while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
  return at;
}

// A summary's value: the viewer's line of that name, when it has a colon; from after the
// colon, the blanks and line breaks there skipped, to the end of its last folded line, the
// line breaks taken out, cut to 1000 bytes.
std::string referenceSummaryValue(const std::string& text, const std::string& name, const std::string& missing) {
  size_t at = referenceLine(text, name);
  if (at == std::string::npos) return missing;
  size_t colon = at + name.size();
  if (colon >= text.size() || text[colon] != ':') return missing;
  size_t end = unfoldedLineAfter(text, at);
  if (end > colon + 1 && text[end - 1] == '\n') --end;
  if (end > colon + 1 && text[end - 1] == '\r') --end;
  size_t value = colon + 1;
  while (value < end && std::strchr(" \t\r\n", text[value]) != nullptr) ++value;
  std::string v;
  for (size_t i = value; i < end && v.size() < 1000; ++i)
    if (text[i] != '\r' && text[i] != '\n') v.push_back(text[i]);
  return v;
}

std::pair<std::string, std::string> referenceSummary(const std::string& text) {
  return {referenceSummaryValue(text, "from", "Unknown"), referenceSummaryValue(text, "subject", "None")};
}

// The reader over text, or over the first end bytes of it with a cursor that ends there, as
// the preview reads the header of one part of a message: judged against the reference's
// reading of those bytes alone.
void judgeReader(const std::string& text, size_t end) {
  const char* start = text.c_str();
  const char* stop = end < text.size() ? start + end : nullptr;
  const std::string seen = text.substr(0, end);
  const char* const names[] = {"to", "from", "subject", "date", "x"};
  for (const char* name : names) {
    zHeaderCursor cursor{start, start, stop};
    const char* value = findHeaderValue(&cursor, name);
    std::pair<long, long> expected = referenceValue(seen, name);
    if (expected.first < 0) {
      require(value == nullptr, "the viewer found a header line the reference has not");
      continue;
    }
    require(value != nullptr && value - start == expected.first, "the viewer's value starts elsewhere");
    int32_t length = headerValueLength(&cursor);
    require(length == expected.second, "the viewer's value length differs from the reference");
    require(value + length <= start + seen.size(), "the viewer's value runs past the text");
    cursor = zHeaderCursor{start, start, stop};
    value = findFieldValue(&cursor, name, &length);
    std::string field = referenceSummaryValue(seen, name, "(none)");
    std::string read = value != nullptr ? std::string(value, static_cast<size_t>(length)) : "(none)";
    read.erase(std::remove_if(read.begin(), read.end(), [](char c) { return c == '\r' || c == '\n'; }), read.end());
    require(read.substr(0, 1000) == field, "a field's value differs from the reference");
    require(value == nullptr || value + length <= start + seen.size(), "a field's value runs past the text");
  }
  zHeaderCursor cursor{start, start, stop};
  require(bodyStart(&cursor) - start == static_cast<long>(referenceBody(seen)), "the body starts elsewhere");
  // Walking the unfolded lines always comes to the end.
  zHeaderCursor walk{start, start, stop};
  for (size_t steps = 0; walk.mpPosition != start + seen.size(); ++steps) {
    require(steps <= seen.size(), "the unfolded lines do not come to the text's end");
    size_t at = static_cast<size_t>(walk.mpPosition - start);
    require(nextHeaderLine(&walk) - start == static_cast<long>(unfoldedLineAfter(seen, at)),
            "the next unfolded line differs from the reference");
  }
}

void judgeViewer(const std::string& text) {
  judgeReader(text, text.size());
  judgeReader(text, text.size() / 2);
}

std::string summaryLine(zMailServer* mailbox, int32_t index) {
  int32_t length = 0;
  const char* line = mailbox->getSummaryLine(index, &length);
  require(line != nullptr, "a summary line is missing");
  return std::string(line, static_cast<size_t>(length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zRecordingController controller;
  // Header texts, separated by NUL bytes.
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> texts;
  for (size_t at = 0; at <= input.size() && texts.size() < 8;) {
    size_t end = input.find('\0', at);
    if (end == std::string::npos) end = input.size();
    texts.push_back(input.substr(at, end - at));
    at = end + 1;
  }
  zMailServer mailbox;
  for (const std::string& text : texts) {
    judgeViewer(text);
    mailbox.addMessageHeader(text.c_str());
    std::pair<std::string, std::string> expected = referenceSummary(text);
    require(summaryLine(&mailbox, 0) == " From: " + expected.first, "the sender line differs from the reference");
    require(summaryLine(&mailbox, 1) == " Subject: " + expected.second, "the subject line differs from the reference");
  }
  require(mailbox.mMessages.mCount == static_cast<int32_t>(texts.size()), "a header text was not kept");
  for (size_t i = 0; i < texts.size(); ++i) {
    zMailMessage* message = mailbox.mMessages.at(static_cast<int32_t>(i));
    require(message != nullptr && texts[i] == message->mText.mpChars, "a header text differs from the one fetched");
  }
  // The pairs of lines, newest first, then the empty line after the last.
  for (size_t i = 0; i < texts.size(); ++i) {
    std::pair<std::string, std::string> expected = referenceSummary(texts[texts.size() - 1 - i]);
    require(summaryLine(&mailbox, static_cast<int32_t>(2 * i)) == " From: " + expected.first, "an older sender line differs");
  }
  require(summaryLine(&mailbox, static_cast<int32_t>(2 * texts.size())).empty(), "the summaries do not end");
  return 0;
}
