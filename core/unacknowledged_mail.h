// The store of a mailbox's unacknowledged new mail: how many new messages the user has not
// yet acknowledged and the header texts fetched for them, in a file of their own beside the
// cache ("newmNNNN.tw"), so that an exit, a logoff or a crash does not forget them.
//
// The file is bytes: the line "Tarnwell unacknowledged mail 1", the count as a decimal
// line, then for each header text, oldest first, its length as a decimal line, the text's
// bytes as the server sent them, and a line end. Every line ends in LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class zMailMessages;

// The most the store's reader takes of a file, and the most new messages it counts: past
// them a file is damaged or not the program's, and what lies beyond is not read.
const size_t UNACKNOWLEDGED_FILE_MAX_BYTES = 9u * 1024u * 1024u;
const int32_t UNACKNOWLEDGED_COUNT_MAX = 100000000;
const int32_t UNACKNOWLEDGED_TEXTS_MAX = 100000;

// The file's text for count new messages whose texts are the entries of messages from first
// on; entries whose text was let go are left out.
std::string unacknowledgedText(int32_t count, const zMailMessages& messages, int32_t first);

// Reads a file's bytes, data[0, size) and never past them; each whole text, oldest first,
// is handed to take(text) with a NUL after it (a text holding a NUL is cut there). Returns the count, never below the number of
// texts handed, or -1 when the bytes are not such a file (nothing then handed). A file cut
// short or damaged further on gives what it held before the damage.
template <typename Take>
int32_t readUnacknowledgedText(const char* data, size_t size, Take take);

namespace unacknowledged_detail {
// The decimal line at data[*at, size) without sign or blanks; false, *at unchanged, without
// one, or when it holds more than 9 digits.
bool readNumberLine(const char* data, size_t size, size_t* at, int32_t* value);
extern const char kFirstLine[];
}  // namespace unacknowledged_detail

template <typename Take>
int32_t readUnacknowledgedText(const char* data, size_t size, Take take) {
  using namespace unacknowledged_detail;
  size_t at = 0;
  size_t headLength = std::char_traits<char>::length(kFirstLine);
  if (data == nullptr || size < headLength || std::char_traits<char>::compare(data, kFirstLine, headLength) != 0)
    return -1;
  at = headLength;
  int32_t count = 0;
  if (!readNumberLine(data, size, &at, &count)) return -1;
  if (count > UNACKNOWLEDGED_COUNT_MAX) count = UNACKNOWLEDGED_COUNT_MAX;
  int32_t texts = 0;
  std::string text;
  int32_t length = 0;
  while (texts < count && texts < UNACKNOWLEDGED_TEXTS_MAX && readNumberLine(data, size, &at, &length)) {
    size_t end = at + static_cast<size_t>(length);
    if (end >= size || data[end] != '\n') break;
    if (length > 0) {
      text.assign(data + at, static_cast<size_t>(length));
      take(text.c_str());
      ++texts;
    }
    at = end + 1;
  }
  return count;
}
