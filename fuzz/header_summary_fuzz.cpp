// Fuzz target: the summary lines of fetched header texts, judged by a reference written from
// the rules: the last "From" and "Subject" lines before a line that starts with ".", values
// cut to 1000 bytes, newest summary first, every text kept in the order fetched.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/boc.h"
#include "core/mail_server.h"

namespace {

// Aborting is what makes the fuzzer record the input as a crash, so a broken rule must end here
// and not in a return value.
void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "header summary target: %s\n", what);
  std::abort();
}

// Only name is lowered, so wanted must be given in lower case. Lengths must match exactly: "FROM"
// matches "from", but "From " with a blank before the colon does not.
bool sameName(const std::string& name, const char* wanted) {
  if (name.size() != std::strlen(wanted)) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != wanted[i]) return false;
  return true;
}

std::pair<std::string, std::string> referenceSummary(const std::string& text) {
  std::string sender = "Unknown", subject = "None";
  size_t at = 0;
  // at is at the start of a line on every pass, so a "." inside a line does not stop the reading.
  // Runs of line breaks are skipped whole, so an empty line does not stop it either.
  while (at < text.size() && text[at] != '.') {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end;
    while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
    // Folded lines are dropped, not joined to the value before. A text that begins with a line
    // break gives an empty line here; its line[0] is NUL, and the missing colon then skips it.
    if (line[0] == ' ' || line[0] == '\t') continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // For "Subject:  Hi" the colon is at 7 and the value at 10. Nothing but blanks after the colon
    // gives an empty value, which still replaces the default or an earlier value.
    size_t value = line.find_first_not_of(' ', colon + 1);
    std::string v = value == std::string::npos ? std::string() : line.substr(value);
    std::string name = line.substr(0, colon);
    if (sameName(name, "from")) sender = v;
    else if (sameName(name, "subject")) subject = v;
  }
  return {sender.substr(0, 1000), subject.substr(0, 1000)};
}

std::string summaryLine(zMailServer* mailbox, int32_t index) {
  int32_t length = 0;
  const char* line = mailbox->getSummaryLine(index, &length);
  require(line != nullptr, "a summary line is missing");
  return std::string(line, static_cast<size_t>(length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zBOC controller(nullptr);
  // Header texts, separated by NUL bytes.
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> texts;
  // With <=, an empty input still gives one empty text, and a trailing NUL gives an empty last
  // one. Texts after the eighth are ignored.
  for (size_t at = 0; at <= input.size() && texts.size() < 8;) {
    size_t end = input.find('\0', at);
    if (end == std::string::npos) end = input.size();
    texts.push_back(input.substr(at, end - at));
    at = end + 1;
  }
  zMailServer mailbox;
  for (const std::string& text : texts) {
    mailbox.addMessageHeader(text.c_str());
    std::pair<std::string, std::string> expected = referenceSummary(text);
    require(summaryLine(&mailbox, 0) == " From: " + expected.first, "the sender line differs from the reference");
    require(summaryLine(&mailbox, 1) == " Subject: " + expected.second, "the subject line differs from the reference");
  }
  require(mailbox.mMessages.mCount == static_cast<int32_t>(texts.size()), "a header text was not kept");
  for (size_t i = 0; i < texts.size(); ++i) {
    // Messages are indexed oldest first, the reverse of the summary lines.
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
