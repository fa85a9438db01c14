// The tests' JSON reader: a recursive descent over the text, strict about what it takes.
#include "tests/support/json_reader.h"

#include <cstdlib>
#include <cstring>

namespace {

// The methods share one cursor, mAt, and move it past what they accept. A false result ends the
// whole parse, so neither the cursor nor a half-filled value is put back. The text is held by
// reference and must outlive the parser.
class zJsonParser {
 public:
  explicit zJsonParser(const std::string& text) : mText(text), mAt(0) {}

  // Expects a fresh zJsonValue: null sets nothing and false sets only the kind, both relying on
  // the defaults. The first character picks the branch, and whatever fits none is left to
  // number().
  bool value(zJsonValue* out) {
    blanks();
    if (mAt >= mText.size()) return false;
    char c = mText[mAt];
    if (c == '{') return object(out);
    if (c == '[') return array(out);
    if (c == '"') {
      out->kind = zJsonValue::STRING;
      return string(&out->text);
    }
    if (word("true")) {
      out->kind = zJsonValue::BOOLEAN;
      out->flag = true;
      return true;
    }
    if (word("false")) {
      out->kind = zJsonValue::BOOLEAN;
      return true;
    }
    if (word("null")) return true;
    return number(out);
  }

  bool atEnd() {
    blanks();
    return mAt == mText.size();
  }

 private:
  void blanks() {
    while (mAt < mText.size() && std::strchr(" \t\r\n", mText[mAt]) != nullptr) ++mAt;
  }

  // The cursor moves only on a full match; near the end of the text compare sees fewer characters
  // and fails. What follows the word is not looked at, so in truex the x is left for the caller to
  // refuse.
  bool word(const char* w) {
    size_t n = std::strlen(w);
    if (mText.compare(mAt, n, w) != 0) return false;
    mAt += n;
    return true;
  }

  // Blanks are skipped even when c is not found.
  bool take(char c) {
    blanks();
    if (mAt < mText.size() && mText[mAt] == c) {
      ++mAt;
      return true;
    }
    return false;
  }

  bool number(zJsonValue* out) {
    const char* start = mText.c_str() + mAt;
    char* end = nullptr;
    out->number = std::strtod(start, &end);
    if (end == start) return false;
    out->kind = zJsonValue::NUMBER;
    mAt += static_cast<size_t>(end - start);
    return true;
  }

  bool string(std::string* out) {
    if (!take('"')) return false;
    while (mAt < mText.size()) {
      unsigned char c = static_cast<unsigned char>(mText[mAt++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c >= 0x80) {
        // Text is UTF-8: a reader refuses anything else.
        size_t length = utf8Length(mAt - 1);
        if (length == 0) return false;
        // mAt is already one past the lead byte, hence the -1 here and the shorter step after it.
        out->append(mText, mAt - 1, length);
        mAt += length - 1;
        continue;
      }
      if (c != '\\') {
        out->push_back(static_cast<char>(c));
        continue;
      }
      if (mAt >= mText.size()) return false;
      char e = mText[mAt++];
      // strchr also finds the terminator, so a NUL byte after the backslash needs its own test.
      // The two literals run in the same order: n is at index 5 in both, giving a line feed.
      const char* plain = std::strchr("\"\\/bfnrt", e);
      if (plain != nullptr && e != '\0') {
        out->push_back("\"\\/\b\f\n\r\t"[plain - "\"\\/bfnrt"]);
      } else if (e == 'u') {
        long code = 0;
        if (!hex4(&code)) return false;
        // A character past U+FFFF comes as a surrogate pair; a lone half is no character.
        if (code >= 0xDC00 && code <= 0xDFFF) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
          long low = 0;
          if (!word("\\u") || !hex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(code, out);
      } else {
        return false;
      }
    }
    return false;
  }

  bool hex4(long* code) {
    if (mAt + 4 > mText.size()) return false;
    std::string digits = mText.substr(mAt, 4);
    // strtol alone would also take a sign, leading blanks or 0x, so the digits are checked first.
    if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    *code = std::strtol(digits.c_str(), nullptr, 16);
    mAt += 4;
    return true;
  }

  // Relies on string() to pass no surrogate and nothing past U+10FFFF. U+00E9 becomes C3 A9.
  static void appendUtf8(long code, std::string* out) {
    if (code < 0x80) {
      out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (code >> 6)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (code >> 12)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (code >> 18)));
      out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  // The length of the well-formed UTF-8 sequence of more than one byte at text[at], or 0.
  size_t utf8Length(size_t at) const {
    unsigned char lead = static_cast<unsigned char>(mText[at]);
    // 80 to BF only continue a sequence, C0 and C1 could only start overlong forms, and F5 upwards
    // would pass U+10FFFF.
    size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > mText.size()) return 0;
    unsigned char second = static_cast<unsigned char>(mText[at + 1]);
    // The bounds of the second byte rule out overlong forms, surrogates and past U+10FFFF.
    unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) return 0;
    for (size_t i = 2; i < length; ++i)
      if ((static_cast<unsigned char>(mText[at + i]) & 0xC0) != 0x80) return 0;
    return length;
  }

  // A comma must be followed by another value, so [1,] fails when value() meets the bracket. The
  // pointer to the last item stays good during the recursion, which fills that item and leaves
  // this vector alone.
  bool array(zJsonValue* out) {
    out->kind = zJsonValue::ARRAY;
    take('[');
    if (take(']')) return true;
    do {
      out->items.emplace_back();
      if (!value(&out->items.back())) return false;
    } while (take(','));
    return take(']');
  }

  bool object(zJsonValue* out) {
    out->kind = zJsonValue::OBJECT;
    take('{');
    if (take('}')) return true;
    do {
      std::string name;
      blanks();
      // A repeated name is refused, and this is tested before fields[name] below creates the
      // entry: {"a":1,"a":2} fails at the second a.
      if (!string(&name) || !take(':') || out->fields.count(name) != 0) return false;
      if (!value(&out->fields[name])) return false;
    } while (take(','));
    return take('}');
  }

  const std::string& mText;
  size_t mAt;
};

}  // namespace

// The shared null value lets lookups be chained through absent fields without a check at each
// step. An absent field and one holding null look alike here; fields.count tells them apart.
const zJsonValue& zJsonValue::operator[](const std::string& name) const {
  static const zJsonValue none;
  auto found = fields.find(name);
  return found != fields.end() ? found->second : none;
}

// The value is reset first because the parser relies on the defaults. atEnd() refuses trailing
// text: in "1 2" the cursor stops at the 2. After a false result *value may be partly filled.
bool parseJson(const std::string& text, zJsonValue* value) {
  zJsonParser parser(text);
  *value = zJsonValue();
  return parser.value(value) && parser.atEnd();
}
