// Fuzz target: the text buffer's editing operations against a small model of its rules,
// with the line positions asked between edits so that the cursor is exercised too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text_buffer.h"

namespace {

// Aborting makes libFuzzer report the input as a crash and keep it, so a broken rule is not passed
// over.
void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "text buffer target: %s\n", what);
  std::abort();
}

// The model: the bytes of the text. Its lines are those of the text up to its first NUL; a
// line ends at CR LF, a lone CR or a lone LF, and the text after the last line end is the
// last line, empty or not, for the count.
struct zModel {
  // Leaves out the closing NUL that the buffer's mLen counts. insertBytes and changeBytes can put
  // NULs inside it; what follows the first one belongs to no line but is still compared.
  std::string bytes;

  std::vector<int32_t> lineStarts() const {
    std::string text = bytes.substr(0, bytes.find('\0'));
    std::vector<int32_t> starts{0};
    for (size_t i = 0; i < text.size(); ++i) {
      // Steps onto the LF of a CR LF so that the pair ends one line, not two: "a\r\nb" gives
      // starts 0 and 3.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (text[i] == '\r' || text[i] == '\n') starts.push_back(static_cast<int32_t>(i + 1));
    }
    return starts;
  }
  // Where lineOffset finds a line: a last line without a line end is followed by an empty
  // one at the text's end.
  int32_t lineStart(int32_t line) const {
    std::vector<int32_t> starts = lineStarts();
    int32_t end = static_cast<int32_t>(bytes.substr(0, bytes.find('\0')).size());
    if (starts.back() < end) starts.push_back(end);
    return line >= 0 && line < static_cast<int32_t>(starts.size()) ? starts[static_cast<size_t>(line)] : -1;
  }
  int32_t lineLength(int32_t start) const {
    // The explicit length 3 keeps the NUL among the stop characters; without it the set would end
    // before the NUL.
    size_t end = bytes.find_first_of(std::string("\r\n\0", 3), static_cast<size_t>(start));
    return static_cast<int32_t>((end == std::string::npos ? bytes.size() : end) - static_cast<size_t>(start));
  }
  // A line stopped by a NUL or by the end of the text has no line end to add.
  int32_t lineLengthWithEnd(int32_t start) const {
    int32_t length = lineLength(start);
    size_t end = static_cast<size_t>(start + length);
    if (end < bytes.size() && bytes[end] == '\r') {
      ++length;
      if (end + 1 < bytes.size() && bytes[end + 1] == '\n') ++length;
    } else if (end < bytes.size() && bytes[end] == '\n') {
      ++length;
    }
    return length;
  }

  int insertBytes(int32_t line, int32_t column, const std::string& data) {
    // Empty data is refused before the padding, so a column past the line's end adds no spaces by
    // itself.
    if (data.empty()) return 0;
    if (column < 0) column = 0;
    int32_t start = lineStart(line);
    if (start < 0) return 0;
    int32_t length = lineLength(start);
    // Fills the gap up to the column with spaces: "X" at column 4 of "ab" gives "ab  X".
    if (length < column) bytes.insert(static_cast<size_t>(start + length), static_cast<size_t>(column - length), ' ');
    bytes.insert(static_cast<size_t>(start + column), data);
    return 1;
  }
  int changeBytes(int32_t line, int32_t column, const std::string& data) {
    int32_t start = lineStart(line);
    // This test comes before the one for empty data, so a missing line answers -1 even when there
    // is nothing to write; insertBytes answers 0 for both.
    if (start < 0) return -1;
    if (data.empty()) return 0;
    if (column < 0) column = 0;
    int32_t length = lineLength(start);
    if (column < length) {
      // Overwrites up to the line's end and inserts the rest before the line end, so the next line
      // is never overwritten: "XYZ" at column 2 of "abcd\r\n" gives "abXYZ\r\n".
      size_t inPlace = std::min(static_cast<size_t>(length - column), data.size());
      bytes.replace(static_cast<size_t>(start + column), inPlace, data, 0, inPlace);
      bytes.insert(static_cast<size_t>(start + length), data.substr(inPlace));
      return 1;
    }
    bytes.insert(static_cast<size_t>(start + length), static_cast<size_t>(column - length), ' ');
    bytes.insert(static_cast<size_t>(start + column), data);
    return 1;
  }
  void removeFrom(int32_t offset, int32_t n) {
    // An offset past the end would make erase throw; a count that is too large is cut by erase
    // itself.
    if (offset < 0 || n <= 0 || offset >= static_cast<int32_t>(bytes.size())) return;
    bytes.erase(static_cast<size_t>(offset), static_cast<size_t>(n));
  }
  void deleteChars(int32_t line, int32_t column, int32_t n) {
    if (n <= 0) return;
    if (column < 0) column = 0;
    int32_t start = lineStart(line);
    // Neither the column nor the count is held to the line, so a deletion can take line ends and
    // join lines: column 2 and count 2 in "ab\r\ncd" leave "abcd".
    if (start >= 0) removeFrom(start + column, n);
  }
  void insertLine(int32_t line, const std::string& text) {
    int32_t start = lineStart(line);
    if (start >= 0) bytes.insert(static_cast<size_t>(start), text.substr(0, text.find('\0')) + "\r\n");
  }
  // Goes after all the bytes, even past an inner NUL, and continues a last line that has no end:
  // "ab" with "cd" appended is "abcd\r\n".
  void appendLine(const std::string& text) { bytes += text.substr(0, text.find('\0')) + "\r\n"; }
  void deleteLine(int32_t line) {
    int32_t start = lineStart(line);
    if (start >= 0) deleteChars(line, 0, lineLengthWithEnd(start));
  }
};

// Cuts the input into arguments. Past the end, byte gives 0 and bytes gives what is left, so an
// operation cut short still runs; at never passes size, which keeps size - at from wrapping.
struct zReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  std::string bytes(size_t n) {
    n = std::min(n, size - at);
    std::string text(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return text;
  }
};

void compare(zBuffer* buffer, const zModel& model) {
  require(buffer->mpData != nullptr && buffer->mLen == static_cast<int32_t>(model.bytes.size()) + 1,
          "the length differs from the model");
  // Built from a length, not as a C string, so that bytes after an inner NUL are compared too.
  require(std::string(buffer->mpData, model.bytes.size()) == model.bytes && buffer->mpData[model.bytes.size()] == '\0',
          "the text differs from the model");
  // Uses lineStarts, not lineStart: the extra empty line found after an unended last line is not
  // counted.
  require(buffer->lineCount() == static_cast<int32_t>(model.lineStarts().size()), "the line count differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zReader in{data, size};
  zBuffer buffer;
  zModel model;
  size_t first = in.byte() % 32;
  model.bytes = in.bytes(first);
  // init is given a C string, so the model must start from the same text, cut at its first NUL.
  model.bytes = model.bytes.substr(0, model.bytes.find('\0'));
  buffer.init(model.bytes.c_str());
  compare(&buffer, model);
  while (in.more()) {
    uint8_t op = in.byte();
    // Lines run from -1 to 8 and columns from -2 to 37, so negative and missing positions are
    // tried as well.
    int32_t line = static_cast<int32_t>(in.byte() % 10) - 1;
    int32_t column = static_cast<int32_t>(in.byte() % 40) - 2;
    // The top bit decides whether a text of up to 23 bytes follows. It does not affect op % 8, so
    // each operation also meets an empty text.
    std::string text = (op & 0x80) != 0 ? in.bytes(in.byte() % 24) : std::string();
    switch (op % 8) {
      case 0:
        require(buffer.insertBytes(line, column, text.data(), static_cast<int32_t>(text.size())) ==
                    model.insertBytes(line, column, text),
                "insertBytes answered unlike the model");
        break;
      case 1:
        require(buffer.changeBytes(line, column, text.data(), static_cast<int32_t>(text.size())) ==
                    model.changeBytes(line, column, text),
                "changeBytes answered unlike the model");
        break;
      case 2: {
        int32_t n = static_cast<int32_t>(in.byte() % 40);
        buffer.deleteChars(line, column, n);
        model.deleteChars(line, column, n);
        break;
      }
      case 3:
        buffer.insertLine(line, text.c_str());
        model.insertLine(line, text);
        break;
      case 4:
        buffer.appendLine(text.c_str());
        model.appendLine(text);
        break;
      case 5:
        buffer.deleteLine(line);
        model.deleteLine(line);
        break;
      case 6: {
        int32_t n = static_cast<int32_t>(in.byte() % 12);
        require(buffer.insertRepeated(line, column, 'x', n) == (n > 0 ? model.insertBytes(line, column, std::string(static_cast<size_t>(n), 'x')) : 0),
                "insertRepeated answered unlike the model");
        break;
      }
      default: {
        // Positions only: the cursor walks where the next edit will start.
        require(buffer.lineOffset(line) == model.lineStart(line), "lineOffset differs from the model");
        int32_t length = 0;
        // Must follow the lineOffset call above, as the result is judged as the line after the one
        // just asked for. When that line is negative or missing, nextLine still runs but its
        // answer is not judged.
        const char* next = buffer.nextLine(&length);
        int32_t after = line >= 0 ? model.lineStart(line + 1) : -1;
        if (line >= 0 && model.lineStart(line) >= 0) {
          require((next == nullptr) == (after < 0), "nextLine found a line the model has not");
          if (next != nullptr) {
            require(next - buffer.mpData == after, "nextLine stands elsewhere than the model's line");
            require(length == model.lineLength(after), "nextLine's length differs from the model");
          }
        }
        break;
      }
    }
    compare(&buffer, model);
    // Asked after each operation, so that a position kept from before the edit would show as a
    // wrong offset.
    require(buffer.lineOffset(line) == model.lineStart(line), "lineOffset differs from the model");
  }
  return 0;
}
