// The preview of a message: its MIME structure read down to the first text part, that part
// decoded.
#include "core/mime_preview.h"

#include <new>

#include "core/charsets.h"
#include "core/header_parser.h"
#include "core/html_text.h"
#include "core/transfer_encodings.h"
#include "core/wide_text.h"

namespace {

struct zSpan {
  const char* p = nullptr;
  int32_t n = 0;
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSpace(char c) { return isBlank(c) || c == '\r' || c == '\n'; }

bool sameWord(zSpan a, const char* word) {
  int32_t i = 0;
  for (; i < a.n && word[i] != 0; ++i)
    if (lower(a.p[i]) != word[i]) return false;
  return i == a.n && word[i] == 0;
}

// The end of the line at p[at] (its CR LF or LF included).
int32_t lineEnd(zSpan text, int32_t at) {
  while (at < text.n && text.p[at] != '\n') ++at;
  return at < text.n ? at + 1 : at;
}

// An entity's header (up to the empty line) and its body (after it); without an empty line
// all of it is header.
void splitEntity(zSpan entity, zSpan* header, zSpan* body) {
  zHeaderCursor cursor = {entity.p, entity.p, entity.p + entity.n};
  int32_t start = static_cast<int32_t>(bodyStart(&cursor) - entity.p);
  *header = zSpan{entity.p, start};
  *body = zSpan{entity.p + start, entity.n - start};
}

// The value of the first field named name in a header, its folded lines included; empty
// when there is none.
zSpan fieldValue(zSpan header, const char* name) {
  zHeaderCursor cursor = {header.p, header.p, header.p + header.n};
  int32_t length = 0;
  const char* value = findFieldValue(&cursor, name, &length);
  return value != nullptr ? zSpan{value, length} : zSpan{};
}

// A structured field's value read as "token; name=value; name="quoted value"".
struct zFieldReader {
  zSpan value;
  int32_t at = 0;

  void skipSpace() {
    while (at < value.n && (isSpace(value.p[at]) || value.p[at] == ';')) ++at;
  }
  zSpan token() {
    while (at < value.n && isSpace(value.p[at])) ++at;
    int32_t start = at;
    while (at < value.n && !isSpace(value.p[at]) && value.p[at] != ';' && value.p[at] != '=') ++at;
    return zSpan{value.p + start, at - start};
  }
  // The next parameter; false at the end.
  bool parameter(zSpan* name, zSpan* parameterValue) {
    skipSpace();
    if (at >= value.n) return false;
    *name = token();
    while (at < value.n && isSpace(value.p[at])) ++at;
    *parameterValue = zSpan{value.p + at, 0};
    if (at >= value.n || value.p[at] != '=') return true;
    ++at;
    while (at < value.n && isSpace(value.p[at])) ++at;
    if (at < value.n && value.p[at] == '"') {
      int32_t start = ++at;
      while (at < value.n && value.p[at] != '"') at += value.p[at] == '\\' && at + 1 < value.n ? 2 : 1;
      *parameterValue = zSpan{value.p + start, at - start};
      if (at < value.n) ++at;
      return true;
    }
    *parameterValue = token();
    return true;
  }
};

struct zContentType {
  zSpan type;       // "text/plain"; empty without Content-Type
  zSpan charset;
  zSpan boundary;
};

zContentType readContentType(zSpan header) {
  zContentType result;
  zFieldReader reader{fieldValue(header, "content-type")};
  result.type = reader.token();
  zSpan name;
  zSpan value;
  while (reader.parameter(&name, &value)) {
    if (sameWord(name, "charset")) result.charset = value;
    if (sameWord(name, "boundary")) result.boundary = value;
  }
  return result;
}

bool typeIs(zSpan type, const char* prefix) {
  int32_t i = 0;
  for (; prefix[i] != 0; ++i)
    if (i >= type.n || lower(type.p[i]) != prefix[i]) return false;
  return true;
}

// The text part chosen for the preview.
struct zTextPart {
  zSpan header;
  zSpan body;
  zSpan charset;
  bool html = false;
  bool found = false;
};

// Whether the line at text[at] is the delimiter "--boundary" (or its closing form).
bool isDelimiter(zSpan text, int32_t at, zSpan boundary, bool* closing) {
  if (at + 2 + boundary.n > text.n || text.p[at] != '-' || text.p[at + 1] != '-') return false;
  for (int32_t i = 0; i < boundary.n; ++i)
    if (text.p[at + 2 + i] != boundary.p[i]) return false;
  int32_t after = at + 2 + boundary.n;
  *closing = after + 1 < text.n && text.p[after] == '-' && text.p[after + 1] == '-';
  if (*closing) after += 2;
  while (after < text.n && isBlank(text.p[after])) ++after;
  return after >= text.n || text.p[after] == '\r' || text.p[after] == '\n';
}

void findTextPart(zSpan entity, int32_t depth, zTextPart* plain, zTextPart* html);

// Each part of a multipart body in turn, until the plain text is found; a body cut off
// before its closing delimiter ends with its last part.
void findInParts(zSpan body, zSpan boundary, int32_t depth, zTextPart* plain, zTextPart* html) {
  int32_t partStart = -1;
  for (int32_t at = 0; at < body.n && !plain->found; at = lineEnd(body, at)) {
    bool closing = false;
    if (!isDelimiter(body, at, boundary, &closing)) continue;
    if (partStart >= 0) {
      // The line break before the delimiter belongs to it.
      int32_t end = at;
      if (end > partStart && body.p[end - 1] == '\n') --end;
      if (end > partStart && body.p[end - 1] == '\r') --end;
      findTextPart(zSpan{body.p + partStart, end - partStart}, depth + 1, plain, html);
    }
    if (closing) return;
    partStart = lineEnd(body, at);
  }
  if (partStart >= 0 && !plain->found)
    findTextPart(zSpan{body.p + partStart, body.n - partStart}, depth + 1, plain, html);
}

void findTextPart(zSpan entity, int32_t depth, zTextPart* plain, zTextPart* html) {
  zSpan header;
  zSpan body;
  splitEntity(entity, &header, &body);
  zContentType type = readContentType(header);
  zFieldReader disposition{fieldValue(header, "content-disposition")};
  if (sameWord(disposition.token(), "attachment")) return;
  if (typeIs(type.type, "multipart/")) {
    if (type.boundary.n > 0 && depth < MULTIPART_DEPTH_MAX) findInParts(body, type.boundary, depth, plain, html);
    return;
  }
  bool isPlain = type.type.n == 0 || sameWord(type.type, "text/plain");
  bool isHtml = sameWord(type.type, "text/html");
  zTextPart* part = isPlain ? plain : isHtml && !html->found ? html : nullptr;
  if (part == nullptr) return;
  part->header = header;
  part->body = body;
  part->charset = type.charset;
  part->html = isHtml;
  part->found = true;
}

// The part's bytes after its transfer encoding, each line ending in CR LF, into a block the
// caller frees; null without memory.
char* decodeTransfer(const zTextPart& part, int32_t* length) {
  zFieldReader encoding{fieldValue(part.header, "content-transfer-encoding")};
  zSpan name = encoding.token();
  char* decoded = new (std::nothrow) char[static_cast<size_t>(part.body.n) + 1];
  char* lines = new (std::nothrow) char[static_cast<size_t>(part.body.n) * 2 + 2];
  if (decoded == nullptr || lines == nullptr) {
    delete[] decoded;
    delete[] lines;
    return nullptr;
  }
  int32_t n = part.body.n;
  if (sameWord(name, "base64")) {
    decodeBase64(part.body.p, part.body.n, decoded, &n, zEncodedForm::Body);
  } else if (sameWord(name, "quoted-printable")) {
    decodeQuotedPrintable(part.body.p, part.body.n, decoded, &n, zEncodedForm::Body);
  } else {
    for (int32_t i = 0; i < n; ++i) decoded[i] = part.body.p[i];
  }
  int32_t m = 0;
  for (int32_t i = 0; i < n; ++i) {
    char c = decoded[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < n && decoded[i + 1] == '\n') ++i;
      lines[m++] = '\r';
      lines[m++] = '\n';
    } else {
      lines[m++] = c;
    }
  }
  delete[] decoded;
  *length = m;
  return lines;
}

void appendPart(zWideText* text, const zTextPart& part) {
  int32_t length = 0;
  char* bytes = decodeTransfer(part, &length);
  if (bytes == nullptr) return;
  UINT codePage = part.charset.n > 0 ? charsetCodePage(part.charset.p, part.charset.n) : 0;
  if (codePage == 0) codePage = CODE_PAGE_UNLABELLED;
  if (!part.html) {
    appendCharsetText(text, codePage, bytes, length, zCharsetRead::Truncated);
  } else {
    // Every charset read here gives at most one UTF-16 unit per byte.
    WCHAR* units = new (std::nothrow) WCHAR[static_cast<size_t>(length) + 1];
    if (units != nullptr) {
      zWideText html(units, length + 1);
      appendCharsetText(&html, codePage, bytes, length, zCharsetRead::Truncated);
      appendHtmlText(text, units, html.mLength);
      delete[] units;
    }
  }
  delete[] bytes;
}

}  // namespace

int32_t decodeMessagePreview(const char* message, int32_t length, WCHAR* out, int32_t capacity) {
  zWideText text(out, capacity);
  if (message != nullptr && length > 0) {
    zTextPart plain;
    zTextPart html;
    findTextPart(zSpan{message, length}, 0, &plain, &html);
    if (plain.found) appendPart(&text, plain);
    else if (html.found) appendPart(&text, html);
  }
  replaceUnshown(text.mpOut, text.mLength, zShownText::Lines);
  return text.finish();
}
