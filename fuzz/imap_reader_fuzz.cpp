// Fuzz target: the IMAP reader against a small reference of where responses end, read whole
// and in blocks of other sizes, with what it holds checked against its budgets.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/imap_reader.h"
#include "tests/support/imap_transcript.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "imap reader target: %s\n", what);
  std::abort();
}

// The reference: a line ends at LF (a CR before it is not the line's); a line that ends in
// "{n}" or "{n+}", n of 1 to 10 digits and at most 2^32-1, is followed by n bytes of literal
// and then more of the same response; any other line ends its response.
bool announcesLiteral(const std::string& line, uint64_t* length) {
  size_t end = line.size();
  if (end == 0 || line[end - 1] != '}') return false;
  --end;
  if (end > 0 && line[end - 1] == '+') --end;
  size_t start = end;
  while (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9') --start;
  if (start == 0 || line[start - 1] != '{' || end == start || end - start > 10) return false;
  *length = std::strtoull(line.substr(start, end - start).c_str(), nullptr, 10);
  return *length <= UINT32_MAX;
}

struct zFrames {
  std::vector<size_t> ends;
  int reading = 0;
};

zFrames referenceFrames(const std::string& input) {
  zFrames frames;
  size_t at = 0;
  while (at < input.size()) {
    size_t lf = input.find('\n', at);
    if (lf == std::string::npos) {
      frames.reading = 1;
      break;
    }
    std::string line = input.substr(at, lf - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = lf + 1;
    uint64_t literal = 0;
    if (announcesLiteral(line, &literal)) {
      if (literal >= input.size() - at) {
        frames.reading = 1;
        break;
      }
      at += static_cast<size_t>(literal);
      continue;
    }
    frames.ends.push_back(at);
  }
  return frames;
}

struct zBudgets {
  uint32_t line, literal, response;
};

}  // namespace

// The first byte picks the budgets (bits 0-1) and the block sizes (the rest); the input after
// it is what the server sends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const zBudgets budgets[] = {
      {IMAP_MAX_LINE_BYTES, IMAP_MAX_LITERAL_BYTES, IMAP_MAX_RESPONSE_BYTES},
      {64, 32, 128},
      {16, 8, 40},
      {8, 4, 16},
  };
  const zBudgets& budget = budgets[data[0] & 3];
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<size_t> blocks;
  for (unsigned seed = data[0] >> 2, i = 0; i < 4; ++i) blocks.push_back(1 + ((seed * 7 + i * 13) % 23));

  zImapReader wholeReader(budget.line, budget.literal, budget.response);
  zImapTranscript whole = readImapTranscript(wholeReader, input, {});
  zImapReader splitReader(budget.line, budget.literal, budget.response);
  zImapTranscript split = readImapTranscript(splitReader, input, blocks);
  zFrames frames = referenceFrames(input);

  require(whole.failed == 0 && split.failed == 0, "the reader failed without an allocation failing");
  require(whole.outsideHeld == 0 && split.outsideHeld == 0, "a response points outside the bytes held");
  require(whole.mostHeld <= budget.response && split.mostHeld <= budget.response,
          "a response held more than its budget");
  require(whole.ends == frames.ends, "responses end where the reference does not end them");
  require(whole.reading == frames.reading, "an unended response is not reported as the reference has it");
  require(split.responses == whole.responses && split.ends == whole.ends && split.reading == whole.reading,
          "blocks of other sizes read otherwise");
  if (input.size() <= 2048) {
    zImapReader byteReader(budget.line, budget.literal, budget.response);
    zImapTranscript bytes = readImapTranscript(byteReader, input, {1});
    require(bytes.responses == whole.responses && bytes.reading == whole.reading,
            "bytes one at a time read otherwise");
  }
  return 0;
}
