// Stand-in Uniscribe: the string analysis and its output, shaping into glyphs, and the
// enumeration of the installed font families. A character beyond the Basic Multilingual
// Plane is drawn whole from the selected font, or as one box when that font lacks it: as
// Wine 8's, this Uniscribe finds no fallback font for it.
#include <cstring>
#include <new>
#include <string>

#include "standin/window_state.h"

// Turns a UTF-16 text into an analysis that can be measured, drawn and freed, and separately into
// glyph numbers. ScriptStringAnalyse allocates this record with the text's own units and a UTF-8
// copy in which boxes replace missing characters; ScriptStringOut passes both to recordText, and
// ScriptStringFree ends the record's life. ScriptShape needs no analysis but walks the text with
// the same nextCharacter, so both count a surrogate pair as one character.
struct zStandinScriptString {
  HDC dc;
  std::u16string units;
  std::string shown;
  SIZE size;
};

namespace {

// The character at units[*at], a pair taken whole; *at moves past it.
uint32_t nextCharacter(const char16_t* units, int length, int* at) {
  char16_t unit = units[(*at)++];
  // The length test comes before the second read, so a high surrogate ending the text is returned
  // alone, as is any unpaired one. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
  if (unit >= 0xD800 && unit <= 0xDBFF && *at < length && units[*at] >= 0xDC00 && units[*at] <= 0xDFFF)
    return 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (units[(*at)++] - 0xDC00);
  return unit;
}

int characterCount(const char16_t* units, int length) {
  int count = 0;
  for (int at = 0; at < length; ++count) nextCharacter(units, length, &at);
  return count;
}

}  // namespace

HRESULT ScriptStringAnalyse(HDC dc, const void* text, int length, int glyphs, int charset, DWORD flags, int,
                            SCRIPT_CONTROL*, SCRIPT_STATE*, const int*, SCRIPT_TABDEF*, const BYTE*,
                            SCRIPT_STRING_ANALYSIS* analysis) {
  // The result is nulled before the other checks, so every later refusal leaves the caller a null
  // analysis.
  if (analysis == nullptr) return E_INVALIDARG;
  *analysis = nullptr;
  if (text == nullptr || length < 1 || charset != -1) return E_INVALIDARG;
  if ((flags & SSA_GLYPHS) && dc == nullptr) return E_PENDING;
  const char16_t* units = static_cast<const char16_t*>(text);
  // Room is counted in characters, not units: a letter and a pair are three units but need only
  // two glyphs.
  if (glyphs < characterCount(units, length)) return E_OUTOFMEMORY;
  TEXTMETRICA metrics;
  if (!GetTextMetricsA(dc, &metrics)) return E_INVALIDARG;
  zStandinScriptString* made = new (std::nothrow) zStandinScriptString;
  if (made == nullptr) return E_OUTOFMEMORY;
  made->dc = dc;
  made->units.assign(units, static_cast<size_t>(length));
  std::u16string shown;
  for (int at = 0; at < length;) {
    int start = at;
    uint32_t character = nextCharacter(units, length, &at);
    if (standin::selectedFontHas(dc, character))
      shown.append(units + start, static_cast<size_t>(at - start));
    else
      shown.push_back(standin::kMissingGlyph);
  }
  made->shown = standin::utf8Text(shown);
  // The width counts units: three units at an average width of 8 give 24, even when two of them
  // form a pair.
  made->size.cx = length * metrics.tmAveCharWidth;
  made->size.cy = metrics.tmHeight;
  *analysis = made;
  return S_OK;
}

HRESULT ScriptStringOut(SCRIPT_STRING_ANALYSIS analysis, int x, int y, UINT options, const RECT* rect, int, int,
                        BOOL) {
  // Masking out the two accepted options leaves zero unless some other bit is set.
  if (analysis == nullptr || (options & ~static_cast<UINT>(ETO_CLIPPED | ETO_OPAQUE)) != 0) return E_INVALIDARG;
  standin::recordText(analysis->dc, x, y, options, rect, analysis->units, analysis->shown);
  return S_OK;
}

// The pointer leads into the analysis itself, so it must not be used after ScriptStringFree.
const SIZE* ScriptString_pSize(SCRIPT_STRING_ANALYSIS analysis) {
  return analysis != nullptr ? &analysis->size : nullptr;
}

HRESULT ScriptStringFree(SCRIPT_STRING_ANALYSIS* analysis) {
  if (analysis == nullptr || *analysis == nullptr) return E_INVALIDARG;
  // The caller's pointer is left as it was, as Wine leaves it.
  delete *analysis;
  return S_OK;
}

HRESULT ScriptShape(HDC dc, SCRIPT_CACHE* cache, const WCHAR* text, int length, int maxGlyphs, SCRIPT_ANALYSIS*,
                    WORD* glyphs, WORD* clusters, SCRIPT_VISATTR* attributes, int* glyphCount) {
  if (cache == nullptr || text == nullptr || length < 1 || glyphs == nullptr || clusters == nullptr ||
      attributes == nullptr || glyphCount == nullptr)
    return E_INVALIDARG;
  if (dc == nullptr) return E_PENDING;
  // Checked before any output is written; clusters needs length entries, whatever maxGlyphs is.
  if (maxGlyphs < characterCount(text, length)) return E_OUTOFMEMORY;
  int count = 0;
  for (int at = 0; at < length;) {
    int start = at;
    uint32_t character = nextCharacter(text, length, &at);
    // Both units of a pair get the same glyph index: a letter, a pair and a letter give clusters
    // 0, 1, 1, 2.
    for (int i = start; i < at; ++i) clusters[i] = static_cast<WORD>(count);
    std::memset(&attributes[count], 0, sizeof attributes[count]);
    attributes[count].fClusterStart = 1;
    // A glyph of the font's own numbering; 0 is its default glyph.
    glyphs[count++] = standin::selectedFontHas(dc, character) ? static_cast<WORD>(1 + character % 0xFFFE) : 0;
  }
  *glyphCount = count;
  return S_OK;
}

HRESULT ScriptGetFontProperties(HDC dc, SCRIPT_CACHE* cache, SCRIPT_FONTPROPERTIES* properties) {
  if (cache == nullptr || properties == nullptr || properties->cBytes != sizeof *properties) return E_INVALIDARG;
  if (dc == nullptr) return E_PENDING;
  // The space's number under ScriptShape's formula, 1 + 32 = 33; the two must change together.
  properties->wgBlank = 1 + ' ';
  properties->wgDefault = 0;
  properties->wgInvalid = 0;
  // ScriptShape's numbers end at 0xFFFE, so this value cannot be one of its glyphs.
  properties->wgKashida = 0xFFFF;
  properties->iKashidaWidth = 0;
  return S_OK;
}

HRESULT ScriptFreeCache(SCRIPT_CACHE* cache) {
  if (cache != nullptr) *cache = nullptr;
  return S_OK;
}

int EnumFontFamiliesExW(HDC dc, LOGFONTW* font, FONTENUMPROCW proc, LPARAM parameter, DWORD) {
  if (dc == nullptr || font == nullptr || proc == nullptr) return 0;
  std::string wanted = standin::utf8Text(standin::wideText(font->lfFaceName));
  int answer = 1;
  // A name that matches no family never reaches proc, and the answer stays 1.
  for (int i = 0; i < standin::kFontFamilyCount && answer != 0; ++i) {
    if (!wanted.empty() && wanted != standin::kFontFamilies[i]) continue;
    LOGFONTW family = {};
    family.lfCharSet = font->lfCharSet;
    std::u16string face = standin::utf8Units(standin::kFontFamilies[i]);
    // At most 31 units are copied into the zeroed array, which keeps the name terminated.
    face.copy(family.lfFaceName, LF_FACESIZE - 1);
    TEXTMETRICW metrics = {};
    answer = proc(&family, &metrics, TRUETYPE_FONTTYPE, parameter);
  }
  return answer;
}
