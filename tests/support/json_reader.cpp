// The tests' JSON reader: a recursive descent over the text, strict about what it takes.
#include "tests/support/json_reader.h"

#include <cstdlib>
#include <cstring>

namespace {

class zJsonParser {
 public:
  explicit zJsonParser(const std::string& text) : mText(text), mAt(0) {}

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

  bool word(const char* w) {
    size_t n = std::strlen(w);
    if (mText.compare(mAt, n, w) != 0) return false;
    mAt += n;
    return true;
  }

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
      if (c != '\\') {
        out->push_back(static_cast<char>(c));
        continue;
      }
      if (mAt >= mText.size()) return false;
      char e = mText[mAt++];
      const char* plain = std::strchr("\"\\/bfnrt", e);
      if (plain != nullptr && e != '\0') {
        out->push_back("\"\\/\b\f\n\r\t"[plain - "\"\\/bfnrt"]);
      } else if (e == 'u' && mAt + 4 <= mText.size()) {
        long code = std::strtol(mText.substr(mAt, 4).c_str(), nullptr, 16);
        mAt += 4;
        if (code > 0xFF) return false;
        out->push_back(static_cast<char>(code));
      } else {
        return false;
      }
    }
    return false;
  }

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
      if (!string(&name) || !take(':') || out->fields.count(name) != 0) return false;
      if (!value(&out->fields[name])) return false;
    } while (take(','));
    return take('}');
  }

  const std::string& mText;
  size_t mAt;
};

}  // namespace

const zJsonValue& zJsonValue::operator[](const std::string& name) const {
  static const zJsonValue none;
  auto found = fields.find(name);
  return found != fields.end() ? found->second : none;
}

bool parseJson(const std::string& text, zJsonValue* value) {
  zJsonParser parser(text);
  *value = zJsonValue();
  return parser.value(value) && parser.atEnd();
}
