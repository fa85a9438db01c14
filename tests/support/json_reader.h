// A small JSON reader for tests that check a program's JSON output: objects, arrays,
// strings, numbers, true, false and null. Strings read as UTF-8: a \u escape becomes its
// character's UTF-8 bytes, and a string that is not well-formed UTF-8 is refused.
#pragma once

#include <map>
#include <string>
#include <vector>

struct zJsonValue {
  enum Kind { NUL, BOOLEAN, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
  bool flag = false;
  double number = 0;
  std::string text;
  std::vector<zJsonValue> items;
  std::map<std::string, zJsonValue> fields;

  // The field of an object; a null value when there is none.
  const zJsonValue& operator[](const std::string& name) const;
};

// True when text is exactly one JSON value (blanks around it allowed), stored in *value.
bool parseJson(const std::string& text, zJsonValue* value);
