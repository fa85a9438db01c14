// The toolkit's drawing guards, seen through the Windows API alone: what each leaves behind
// when its scope ends, and the rules of contexts and objects they rest on. The same tests run
// natively over the stand-in and under Wine, so the stand-in's answers are checked against
// Windows' own.
#include <gtest/gtest.h>

#include <cstring>

#include "toolkit/scoped_gdi.h"
#include "toolkit/window.h"

namespace {

class ScopedGdi : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mWindow.createWindow("guards", 0, 0, 200, 100, WS_POPUP, nullptr), 1);
  }

  // A font of the given cell height, which a test deletes or hands to a guard.
  static HFONT makeFont(LONG height) {
    LOGFONTA font;
    std::memset(&font, 0, sizeof font);
    font.lfHeight = height;
    font.lfWeight = FW_NORMAL;
    std::strcpy(font.lfFaceName, "Arial");
    return CreateFontIndirectA(&font);
  }

  static LONG cellHeight(HDC dc) {
    TEXTMETRICA metrics;
    std::memset(&metrics, 0, sizeof metrics);
    EXPECT_TRUE(GetTextMetricsA(dc, &metrics));
    return metrics.tmHeight;
  }

  zWindow mWindow;
};

TEST_F(ScopedGdi, AWindowDcIsReleasedOnceAtTheEndOfItsScope) {
  HDC seen = nullptr;
  {
    ScopedWindowDc dc(mWindow.mHwnd);
    ASSERT_NE(static_cast<HDC>(dc), nullptr);
    seen = dc;
  }
  EXPECT_EQ(ReleaseDC(mWindow.mHwnd, seen), 0) << "the guard had released it already";
}

// The metrics of the context tell which font is selected into it.
TEST_F(ScopedGdi, ASelectedFontIsSelectedOutAtTheEndOfItsScope) {
  HFONT large = makeFont(40);
  ASSERT_NE(large, nullptr);
  ScopedWindowDc dc(mWindow.mHwnd);
  const LONG before = cellHeight(dc);
  ASSERT_LT(before, 40);
  {
    ScopedSelectObject selected(dc, large);
    EXPECT_GE(cellHeight(dc), 40);
  }
  EXPECT_EQ(cellHeight(dc), before);
  EXPECT_TRUE(DeleteObject(large));
}

TEST_F(ScopedGdi, AnOwnedObjectIsDeletedOnResetAndAtTheEnd) {
  HFONT first = makeFont(20);
  HFONT second = makeFont(30);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  {
    OwnedGdiObject<HFONT> font(first);
    EXPECT_EQ(static_cast<HFONT>(font), first);
    font.reset(second);
    EXPECT_EQ(static_cast<HFONT>(font), second);
    EXPECT_FALSE(DeleteObject(first)) << "reset deleted the font it held";
  }
  EXPECT_FALSE(DeleteObject(second)) << "the end of the scope deleted the font";
}

// Windows defers the deletion of a selected object rather than refusing it: the context
// goes on drawing with it until it is selected out, and then it is gone.
TEST_F(ScopedGdi, AFontDeletedWhileSelectedLastsUntilItIsSelectedOut) {
  HFONT large = makeFont(40);
  ASSERT_NE(large, nullptr);
  ScopedWindowDc dc(mWindow.mHwnd);
  HGDIOBJ old = SelectObject(dc, large);
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(DeleteObject(large));
  EXPECT_GE(cellHeight(dc), 40);
  EXPECT_EQ(SelectObject(dc, old), static_cast<HGDIOBJ>(large));
  EXPECT_LT(cellHeight(dc), 40);
  EXPECT_FALSE(DeleteObject(large)) << "it went when it was selected out";
}

}  // namespace
