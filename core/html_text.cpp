// The text of an HTML body.
#include "core/html_text.h"

namespace {

struct zEntity {
  const char* name;
  uint16_t codePoint;
};

// Names are compared with letter case, so "&AMP;" finds no entry and stays as written. readEntity
// collects letters only, so an entry whose name has a digit could never match.
const zEntity kEntities[] = {
    {"amp", '&'},      {"lt", '<'},        {"gt", '>'},        {"quot", '"'},
    {"apos", '\''},    {"nbsp", 0x00A0},   {"copy", 0x00A9},   {"reg", 0x00AE},
    {"trade", 0x2122}, {"hellip", 0x2026}, {"mdash", 0x2014},  {"ndash", 0x2013},
    {"lsquo", 0x2018}, {"rsquo", 0x2019},  {"ldquo", 0x201C},  {"rdquo", 0x201D},
    {"laquo", 0x00AB}, {"raquo", 0x00BB},  {"euro", 0x20AC},   {"pound", 0x00A3},
    {"bull", 0x2022},  {"middot", 0x00B7}, {"deg", 0x00B0},    {"shy", 0x00AD},
    {"zwnj", 0x200C},  {"zwj", 0x200D},
};

const int32_t kNameMax = 16;

WCHAR lower(WCHAR c) { return c >= 'A' && c <= 'Z' ? static_cast<WCHAR>(c - 'A' + 'a') : c; }

bool isSpace(WCHAR c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Whether html[at..] begins with word (lower case ASCII), letter case aside.
bool startsWith(const WCHAR* html, int32_t at, int32_t length, const char* word) {
  for (int32_t i = 0; word[i] != 0; ++i)
    if (at + i >= length || lower(html[at + i]) != static_cast<WCHAR>(word[i])) return false;
  return true;
}

// Returns length, not -1, when word is missing, so callers treat an unclosed comment or script as
// running to the end of html.
int32_t find(const WCHAR* html, int32_t from, int32_t length, const char* word) {
  for (int32_t i = from; i < length; ++i)
    if (startsWith(html, i, length, word)) return i;
  return length;
}

// The tags at which a line of text begins.
bool breaksLine(const WCHAR* name, int32_t n) {
  static const char* const kBreaking[] = {"p", "div", "tr", "li", "h1", "h2", "h3", "h4",
                                          "h5", "h6", "table", "ul", "ol", "blockquote", "hr"};
  for (const char* tag : kBreaking) {
    int32_t i = 0;
    while (i < n && tag[i] != 0 && lower(name[i]) == static_cast<WCHAR>(tag[i])) ++i;
    // Both names must end together: "pre" stops after one letter of "p" with i at 1 and n at 3, so
    // it breaks no line.
    if (i == n && tag[i] == 0) return true;
  }
  return false;
}

// The end of the entity at html[at] ('&') and its character; 0 for none.
uint32_t readEntity(const WCHAR* html, int32_t at, int32_t length, int32_t* end) {
  int32_t i = at + 1;
  uint32_t value = 0;
  if (i < length && html[i] == '#') {
    ++i;
    bool hex = i < length && (html[i] == 'x' || html[i] == 'X');
    if (hex) ++i;
    int32_t digits = 0;
    // Eight digits, even hexadecimal ones, fit in 32 bits, so value can't overflow. A ninth digit
    // stands where ';' must be, and the entity is refused.
    for (; i < length && digits < 8; ++i, ++digits) {
      WCHAR c = html[i];
      int d = c >= '0' && c <= '9' ? c - '0' : hex && lower(c) >= 'a' && lower(c) <= 'f' ? lower(c) - 'a' + 10 : -1;
      if (d < 0) break;
      value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    }
    if (digits == 0 || i >= length || html[i] != ';') return 0;
    *end = i + 1;
    bool scalar = value != 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
    // Zero, surrogates and values past 0x10FFFF still count as read: "&#xD800;" gives the
    // replacement character, not 0, so the caller skips the whole entity.
    return scalar ? value : REPLACEMENT_CHARACTER;
  }
  char name[kNameMax + 1];
  int32_t n = 0;
  while (i < length && n < kNameMax && ((html[i] >= 'a' && html[i] <= 'z') || (html[i] >= 'A' && html[i] <= 'Z')))
    name[n++] = static_cast<char>(html[i++]);
  name[n] = 0;
  if (n == 0 || i >= length || html[i] != ';') return 0;
  for (const zEntity& entity : kEntities) {
    int32_t k = 0;
    while (name[k] != 0 && name[k] == entity.name[k]) ++k;
    if (name[k] == 0 && entity.name[k] == 0) {
      *end = i + 1;
      return entity.codePoint;
    }
  }
  return 0;
}

// Text written so far: whether a space or line break is owed before the next character.
struct zHtmlWriter {
  zWideText* text;
  bool atLineStart = true;
  // Blanks are only noted here and written by the next put, which makes a run one space and drops
  // blanks at the start or end of a line.
  bool spaceOwed = false;
  bool wrote = false;
  // Line ends written since the last character; put sets it back to 0.
  int32_t breaks = 0;

  void put(uint32_t c) {
    if (spaceOwed && !atLineStart) text->put(' ');
    spaceOwed = false;
    text->put(c);
    atLineStart = false;
    wrote = true;
    breaks = 0;
  }
  // A block begins on a line of its own; a break tag ends the line, up to one empty line.
  void lineBreak(bool breakTag) {
    spaceOwed = false;
    // Nothing breaks before the first character. In "</p><p>" the second tag finds the line
    // already begun and adds nothing, while "a<br><br><br>b" stops at two line ends, which is one
    // empty line.
    if (!wrote || breaks >= 2 || (!breakTag && atLineStart)) return;
    text->put('\r');
    text->put('\n');
    atLineStart = true;
    ++breaks;
  }
};

}  // namespace

// One pass from left to right: each turn takes a comment, a tag, a blank, an entity or one plain
// unit, and moves at past it. The writer decides which spaces and line ends reach text.
void appendHtmlText(zWideText* text, const WCHAR* html, int32_t length) {
  zHtmlWriter out{text};
  int32_t at = 0;
  while (at < length && !text->mFull) {
    WCHAR c = html[at];
    if (c == '<') {
      if (startsWith(html, at, length, "<!--")) {
        int32_t close = find(html, at + 4, length, "-->");
        // Without a "-->" close is length, so at passes the end and the loop stops.
        at = close + 3;
        continue;
      }
      int32_t nameStart = at + 1;
      // Closing tags take the same path, so "</p>" ends a line just as "<p>" begins one.
      if (nameStart < length && html[nameStart] == '/') ++nameStart;
      int32_t nameEnd = nameStart;
      while (nameEnd < length && ((html[nameEnd] >= 'a' && html[nameEnd] <= 'z') ||
                                  (html[nameEnd] >= 'A' && html[nameEnd] <= 'Z') ||
                                  (html[nameEnd] >= '0' && html[nameEnd] <= '9')))
        ++nameEnd;
      // Not a tag: a '<' in the text.
      if (nameEnd == nameStart && !(nameStart < length && (html[nameStart] == '!' || html[nameStart] == '?'))) {
        // In "a < b" no name follows, so the '<' is written and reading goes on right after it.
        out.put(c);
        ++at;
        continue;
      }
      // The tag's end, past quoted attribute values.
      int32_t end = nameEnd;
      WCHAR quote = 0;
      // A '>' inside quotes doesn't end the tag: title="x>y" is skipped whole.
      while (end < length && (quote != 0 || html[end] != '>')) {
        if (quote != 0 && html[end] == quote) quote = 0;
        else if (quote == 0 && (html[end] == '"' || html[end] == '\'')) quote = html[end];
        ++end;
      }
      int32_t nameLength = nameEnd - nameStart;
      // A '<' as the last unit has already gone out as text, so at + 1 is within html here.
      bool opening = html[at + 1] != '/';
      bool script = nameLength == 6 && startsWith(html, nameStart, length, "script");
      bool style = nameLength == 5 && startsWith(html, nameStart, length, "style");
      bool title = nameLength == 5 && startsWith(html, nameStart, length, "title");
      if (opening && (script || style || title)) {
        // The content is skipped unparsed, so a '<' or a quote in a script can't be taken for
        // markup.
        end = find(html, end, length, script ? "</script" : style ? "</style" : "</title");
        while (end < length && html[end] != '>') ++end;
      }
      bool breakTag = nameLength == 2 && startsWith(html, nameStart, length, "br");
      if (breakTag || breaksLine(html + nameStart, nameLength)) out.lineBreak(breakTag);
      at = end + 1;
      continue;
    }
    if (isSpace(c)) {
      out.spaceOwed = true;
      ++at;
      continue;
    }
    if (c == '&') {
      int32_t end = at + 1;
      uint32_t value = readEntity(html, at, length, &end);
      if (value != 0) {
        // Goes through put rather than spaceOwed, so "&nbsp;&nbsp;" stays two spaces where typed
        // blanks would become one.
        out.put(value == 0x00A0 ? ' ' : value);
        at = end;
        continue;
      }
    }
    // An '&' that begins no known entity also lands here; the letters after it follow as ordinary
    // text.
    out.put(c);
    ++at;
  }
}
