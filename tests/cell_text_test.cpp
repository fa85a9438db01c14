// What the drawing of a cell's text relies on, the same on the stand-in and under Wine: which
// font gives a character beyond the Basic Multilingual Plane a glyph of its own, and what
// Uniscribe refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/winapi.h"
#include "tests/support/wide_units.h"
#include "toolkit/scoped_gdi.h"

namespace {

const WCHAR kParty[] = WIDE("\U0001F389");

HFONT makeFont(const char* face) {
  LOGFONTA font = {};
  font.lfHeight = -13;
  font.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(font.lfFaceName, face);
  return CreateFontIndirectA(&font);
}

// Whether the font selected into dc shapes the pair into glyphs other than its default one.
bool shapes(HDC dc, const WCHAR* pair) {
  SCRIPT_CACHE cache = nullptr;
  SCRIPT_FONTPROPERTIES properties = {};
  properties.cBytes = sizeof properties;
  SCRIPT_ANALYSIS analysis = {};
  WORD glyphs[4], clusters[2];
  SCRIPT_VISATTR attributes[4];
  int count = 0;
  EXPECT_EQ(ScriptGetFontProperties(dc, &cache, &properties), S_OK);
  EXPECT_EQ(ScriptShape(dc, &cache, pair, 2, 4, &analysis, glyphs, clusters, attributes, &count), S_OK);
  ScriptFreeCache(&cache);
  EXPECT_EQ(count, 1) << "one glyph for the pair";
  return count == 1 && glyphs[0] != properties.wgDefault;
}

}  // namespace

TEST(CellText, OnlyAFontHoldingTheCharacterShapesIt) {
  ScopedWindowDc dc(nullptr);
  OwnedGdiObject<HFONT> arial(makeFont("Arial"));
  OwnedGdiObject<HFONT> symbola(makeFont("Symbola"));
  {
    ScopedSelectObject selected(dc, arial);
    EXPECT_FALSE(shapes(dc, kParty));
  }
  ScopedSelectObject selected(dc, symbola);
  EXPECT_TRUE(shapes(dc, kParty));
}

TEST(CellText, UniscribeRefusals) {
  ScopedWindowDc dc(nullptr);
  SCRIPT_STRING_ANALYSIS analysis = nullptr;
  EXPECT_EQ(ScriptStringAnalyse(dc, kParty, 0, 16, -1, SSA_GLYPHS, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                &analysis),
            E_INVALIDARG)
      << "no text";
  EXPECT_EQ(analysis, nullptr);
  SCRIPT_CACHE cache = nullptr;
  SCRIPT_FONTPROPERTIES properties = {};
  properties.cBytes = sizeof properties - 1;
  EXPECT_EQ(ScriptGetFontProperties(dc, &cache, &properties), E_INVALIDARG) << "a size not its own";
  ScriptFreeCache(&cache);

  ASSERT_EQ(ScriptStringAnalyse(dc, kParty, 2, 2 * 3 / 2 + 16, -1, SSA_GLYPHS | SSA_FALLBACK, 0, nullptr, nullptr,
                                nullptr, nullptr, nullptr, &analysis),
            S_OK);
  ASSERT_NE(ScriptString_pSize(analysis), nullptr);
  EXPECT_GT(ScriptString_pSize(analysis)->cx, 0);
  EXPECT_EQ(ScriptStringFree(&analysis), S_OK);
}
