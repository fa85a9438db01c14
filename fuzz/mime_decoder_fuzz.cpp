// Fuzz target: the decoder of what the user reads, a header field's value or a message's
// preview, into an area of a size the input chooses, with what must hold of every result.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/header_text.h"
#include "core/mime_preview.h"
#include "platform/winapi.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "mime decoder target: %s\n", what);
  std::abort();
}

const WCHAR kGuard = 0x5A5A;
const size_t kGuardUnits = 16;

// The text ends at its length inside the area, nothing is written past the area, every
// surrogate has its pair, and no control or bidirectional formatting character is left but
// the CR LF pairs and tabs of a preview.
void checkText(const std::vector<WCHAR>& out, int32_t capacity, int32_t length, bool lines) {
  require(length >= 0 && (capacity == 0 ? length == 0 : length < capacity), "the length is outside the area");
  if (capacity > 0) require(out[static_cast<size_t>(length)] == 0, "the text is not terminated at its length");
  for (size_t i = static_cast<size_t>(capacity); i < out.size(); ++i) require(out[i] == kGuard, "written past the area");
  for (int32_t i = 0; i < length; ++i) {
    WCHAR unit = out[static_cast<size_t>(i)];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      require(i + 1 < length && out[static_cast<size_t>(i) + 1] >= 0xDC00 && out[static_cast<size_t>(i) + 1] <= 0xDFFF,
              "a high surrogate without its pair");
      ++i;
      continue;
    }
    require(!(unit >= 0xDC00 && unit <= 0xDFFF), "a low surrogate alone");
    require(!(unit >= 0x202A && unit <= 0x202E) && !(unit >= 0x2066 && unit <= 0x2069),
            "a bidirectional formatting character is shown");
    bool control = unit < 0x20 || (unit >= 0x7F && unit <= 0x9F);
    if (!control) continue;
    bool pair = lines && unit == '\r' && i + 1 < length && out[static_cast<size_t>(i) + 1] == '\n';
    require(pair || (lines && unit == '\t'), "a control character is shown");
    if (pair) ++i;
  }
}

}  // namespace

// The first byte: bit 0 a preview (else a header value), the rest the area's size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool preview = (data[0] & 1) != 0;
  int32_t capacity = (data[0] >> 1) == 127 ? 0 : (data[0] >> 1) * 24 + 1;
  const char* text = reinterpret_cast<const char*>(data + 1);
  int32_t length = static_cast<int32_t>(size - 1);
  std::vector<WCHAR> out(static_cast<size_t>(capacity) + kGuardUnits, kGuard);
  WCHAR* area = capacity > 0 ? out.data() : nullptr;
  int32_t made = preview ? decodeMessagePreview(text, length, area, capacity)
                         : decodeHeaderText(text, length, area, capacity);
  checkText(out, capacity, made, preview);
  return 0;
}
