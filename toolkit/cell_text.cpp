// A cell's text: GDI for the Basic Multilingual Plane, Uniscribe for each character beyond
// it, from a font found to hold it.
#include "toolkit/cell_text.h"

#include "toolkit/scoped_gdi.h"

namespace {

bool isHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(WCHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool isPairAt(const WCHAR* text, int32_t length, int32_t at) {
  return at + 1 < length && isHighSurrogate(text[at]) && isLowSurrogate(text[at + 1]);
}

uint32_t codePointOf(const WCHAR* pair) {
  return 0x10000 + ((static_cast<uint32_t>(pair[0]) - 0xD800) << 10) + (static_cast<uint32_t>(pair[1]) - 0xDC00);
}

// Whether the font selected into dc has a glyph for the character written as pair.
bool selectedFontHas(HDC dc, const WCHAR* pair) {
  SCRIPT_CACHE cache = nullptr;
  SCRIPT_FONTPROPERTIES properties = {};
  properties.cBytes = sizeof properties;
  SCRIPT_ANALYSIS analysis = {};
  WORD glyphs[4];
  WORD clusters[2];
  SCRIPT_VISATTR attributes[4];
  int count = 0;
  bool has = SUCCEEDED(ScriptGetFontProperties(dc, &cache, &properties)) &&
             SUCCEEDED(ScriptShape(dc, &cache, pair, 2, 4, &analysis, glyphs, clusters, attributes, &count)) &&
             count > 0;
  for (int i = 0; has && i < count; ++i) has = glyphs[i] != properties.wgDefault;
  ScriptFreeCache(&cache);
  return has;
}

// The fonts found so far to hold characters the selected fonts lacked, each at the height and
// weight it was made for, and the characters no installed font holds: a repaint looks for a
// font once, not per paint.
struct FoundFont {
  LONG height;
  LONG weight;
  HFONT font;
};
const int kFoundFonts = 4;
const int kMissingCharacters = 32;
struct FoundFonts {
  FoundFont fonts[kFoundFonts];
  int nextFont;
  uint32_t missing[kMissingCharacters];
  int nextMissing;
};
FoundFonts gFound = {};

struct FontSearch {
  HDC dc;
  const WCHAR* pair;
  LONG height;
  LONG weight;
  HFONT found;
};

int CALLBACK tryFamily(const LOGFONTW* family, const TEXTMETRICW*, DWORD, LPARAM parameter) {
  FontSearch* search = reinterpret_cast<FontSearch*>(parameter);
  // A vertical font's name starts with '@'.
  if (family->lfFaceName[0] == '@') return 1;
  LOGFONTW wanted = {};
  wanted.lfHeight = search->height;
  wanted.lfWeight = search->weight;
  wanted.lfCharSet = DEFAULT_CHARSET;
  for (int i = 0; i < LF_FACESIZE - 1 && family->lfFaceName[i] != 0; ++i) wanted.lfFaceName[i] = family->lfFaceName[i];
  HFONT candidate = CreateFontIndirectW(&wanted);
  if (candidate == nullptr) return 1;
  bool has = false;
  {
    ScopedSelectObject selected(search->dc, candidate);
    has = selectedFontHas(search->dc, search->pair);
  }
  if (!has) {
    DeleteObject(candidate);
    return 1;
  }
  search->found = candidate;
  return 0;
}

// A font of the selected font's size that holds the character written as pair, or null when
// none does.
HFONT fontHolding(HDC dc, const WCHAR* pair) {
  TEXTMETRICW metrics;
  if (!GetTextMetricsW(dc, &metrics)) return nullptr;
  LONG height = -(metrics.tmHeight - metrics.tmInternalLeading);
  for (const FoundFont& found : gFound.fonts) {
    if (found.font == nullptr || found.height != height || found.weight != metrics.tmWeight) continue;
    ScopedSelectObject selected(dc, found.font);
    if (selectedFontHas(dc, pair)) return found.font;
  }
  uint32_t character = codePointOf(pair);
  for (uint32_t missing : gFound.missing)
    if (missing == character) return nullptr;
  FontSearch search = {dc, pair, height, metrics.tmWeight, nullptr};
  LOGFONTW every = {};
  every.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(dc, &every, tryFamily, reinterpret_cast<LPARAM>(&search), 0);
  if (search.found == nullptr) {
    gFound.missing[gFound.nextMissing] = character;
    gFound.nextMissing = (gFound.nextMissing + 1) % kMissingCharacters;
    return nullptr;
  }
  FoundFont& slot = gFound.fonts[gFound.nextFont];
  gFound.nextFont = (gFound.nextFont + 1) % kFoundFonts;
  if (slot.font != nullptr) DeleteObject(slot.font);
  slot = FoundFont{height, metrics.tmWeight, search.found};
  return search.found;
}

// Draws the character written as pair through Uniscribe in the font selected into dc; its
// width, or -1 when Uniscribe could not analyse it.
int drawThroughUniscribe(HDC dc, int x, const RECT& cell, UINT options, const WCHAR* pair) {
  SCRIPT_STRING_ANALYSIS analysis = nullptr;
  if (FAILED(ScriptStringAnalyse(dc, pair, 2, 2 * 3 / 2 + 16, -1, SSA_GLYPHS | SSA_FALLBACK, 0, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, &analysis)))
    return -1;
  ScriptStringOut(analysis, x, cell.top, options, &cell, 0, 0, FALSE);
  const SIZE* size = ScriptString_pSize(analysis);
  int width = size != nullptr ? static_cast<int>(size->cx) : 0;
  ScriptStringFree(&analysis);
  return width;
}

// The character beyond the plane: from the selected font when it has it, else from a font
// that does; with none, Uniscribe's own fallback may still find one.
int drawBeyondThePlane(HDC dc, int x, const RECT& cell, UINT options, const WCHAR* pair) {
  HFONT holding = selectedFontHas(dc, pair) ? nullptr : fontHolding(dc, pair);
  if (holding == nullptr) return drawThroughUniscribe(dc, x, cell, options, pair);
  ScopedSelectObject selected(dc, holding);
  return drawThroughUniscribe(dc, x, cell, options, pair);
}

}  // namespace

void drawCellText(HDC dc, int x, const RECT& cell, const WCHAR* text, int32_t length) {
  // The first part drawn fills the cell.
  UINT options = ETO_CLIPPED | ETO_OPAQUE;
  int32_t start = 0;
  do {
    int width = -1;
    int32_t end = start;
    if (isPairAt(text, length, start)) {
      end = start + 2;
      width = drawBeyondThePlane(dc, x, cell, options, text + start);
    }
    if (width < 0) {
      end = start < length ? start + 1 : length;
      while (end < length && !isPairAt(text, length, end)) ++end;
      ExtTextOutW(dc, x, cell.top, options, &cell, text + start, static_cast<UINT>(end - start), nullptr);
      SIZE size = {0, 0};
      if (end < length) GetTextExtentPoint32W(dc, text + start, end - start, &size);
      width = static_cast<int>(size.cx);
    }
    x += width;
    options = ETO_CLIPPED;
    start = end;
  } while (start < length && x < cell.right);
}
