// What the main window asks to be painted and what it paints: the region a tick, a status
// change and new mail invalidate (read back with GetUpdateRect, on both builds), the lines a
// paint draws with a thousand summaries held (the stand-in's recording), and the fonts, rows
// and cells at the window's DPI, followed through WM_DPICHANGED.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "tests/support/app_fixture.h"
#include "tests/support/message_pump.h"
#include "toolkit/dpi.h"
#ifdef _WIN32
#include "tests/support/windows_program.h"
#else
#include "standin/recorder.h"
#endif

namespace {

class MainWindowPaint : public zAppFixture {
 protected:
  void SetUp() override {
#ifndef _WIN32
    standin::resetRecordings();
#endif
    zAppFixture::SetUp();
  }

  // Paints what waits (after what the system still sends), so that the next step's region
  // is read alone.
  void paintNow() {
    pumpFor(50);
    UpdateWindow(mWindow->mHwnd);
  }
  bool updateRect(RECT* rect) { return GetUpdateRect(mWindow->mHwnd, rect, FALSE) != 0; }
  RECT client() {
    RECT r;
    GetClientRect(mWindow->mHwnd, &r);
    return r;
  }

  void addSummaries(zMailServer* mailbox, int n) {
    for (int i = 0; i < n; ++i) {
      char header[96];
      std::snprintf(header, sizeof header, "From: Sender %d\r\nSubject: Number %d\r\n", i, i);
      mailbox->addMessageHeader(header);
    }
    mailbox->mNewCount = n;
  }

  // The font's height as the system measures it, in pixels.
  LONG fontHeight() {
    HDC dc = GetDC(mWindow->mHwnd);
    HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(mWindow->mFont));
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(mWindow->mHwnd, dc);
    return metrics.tmHeight;
  }

  // The DPI changes as on a move to a monitor of that scale, with the window's size scaled.
  RECT changeDpi(UINT dpi) {
    RECT r;
    GetWindowRect(mWindow->mHwnd, &r);
    UINT old = mWindow->mDpi;
    RECT suggested = {r.left, r.top, r.left + MulDiv(r.right - r.left, static_cast<int>(dpi), static_cast<int>(old)),
                      r.top + MulDiv(r.bottom - r.top, static_cast<int>(dpi), static_cast<int>(old))};
    mWindow->sendMessage(WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    return suggested;
  }

#ifndef _WIN32
  std::vector<standin::PaintedCell> paintedTexts() {
    std::vector<standin::PaintedCell> texts;
    for (const standin::PaintedCell& cell : standin::lastPaint(mWindow->mHwnd))
      if (!cell.fill) texts.push_back(cell);
    return texts;
  }
#endif
};

void expectRect(const RECT& actual, const RECT& expected) {
  EXPECT_EQ(actual.left, expected.left);
  EXPECT_EQ(actual.top, expected.top);
  EXPECT_EQ(actual.right, expected.right);
  EXPECT_EQ(actual.bottom, expected.bottom);
}

}  // namespace

// The clock changes only the countdowns: every fifth tick invalidates their column over the
// rows and nothing else; a status change its own row; new mail its row and the unread block.
TEST_F(MainWindowPaint, InvalidatesOnlyWhatChanged) {
  zMailServer* first = addMailbox("ann", "one.example");
  zMailServer* second = addMailbox("bob", "two.example");
  mWindow->setBounds(100, 100, 500, 300);
  paintNow();
  RECT update;
  ASSERT_FALSE(updateRect(&update));
  int h = mWindow->mRowHeight;
  LONG right = client().right;

  timerTicks(4);
  EXPECT_FALSE(updateRect(&update)) << "no tick but the fifth repaints";
  timerTicks(1);
  ASSERT_TRUE(updateRect(&update));
  expectRect(update, RECT{mWindow->scaled(CELL_ACCOUNT_RIGHT), 0, mWindow->scaled(CELL_NEXT_CHECK_RIGHT), 2 * h});
#ifndef _WIN32
  paintNow();
  std::vector<standin::PaintedCell> cells = paintedTexts();
  ASSERT_EQ(cells.size(), 2u) << "the countdowns alone are drawn";
  EXPECT_EQ(cells[0].text, "0:15:00");
  EXPECT_EQ(cells[1].rect.top, h);
#endif
  paintNow();

  second->setStatus(STATUS_CONNECTING);
  ASSERT_TRUE(updateRect(&update));
  expectRect(update, RECT{0, h, right, 2 * h});
  paintNow();

  // A summary arrives with the end of the check: the row and everything below the rows.
  first->addMessageHeader("From: Carol\r\nSubject: Lunch\r\n");
  first->mNewCount = 1;
  first->setStatus(STATUS_CLOSED);
  ASSERT_TRUE(updateRect(&update));
  expectRect(update, RECT{0, 0, right, client().bottom});
  paintNow();
  // The next status change finds the block as painted.
  first->setStatus(STATUS_CONNECTING);
  ASSERT_TRUE(updateRect(&update));
  expectRect(update, RECT{0, 0, right, h});
}

#ifndef _WIN32
// With a thousand summaries held, a paint draws the lines that fit the client area and no
// more; a paint of a band of the block draws the lines of that band, the right ones.
TEST_F(MainWindowPaint, DrawsOnlyTheLinesInTheClientArea) {
  zMailServer* mailbox = addMailbox("ann", "one.example");
  addSummaries(mailbox, 1000);
  mWindow->setBounds(100, 100, 500, 300);
  mWindow->invalidate();
  paintNow();
  int h = mWindow->mRowHeight;
  LONG bottom = client().bottom;
  std::vector<standin::PaintedCell> cells = paintedTexts();
  ASSERT_FALSE(cells.empty());
  for (const standin::PaintedCell& cell : cells) EXPECT_LT(cell.rect.top, bottom) << cell.text;
  // The row, the heading, then each line that begins inside the client area.
  size_t visibleLines = static_cast<size_t>((bottom - 2 * h + h - 1) / h);
  ASSERT_EQ(cells.size(), 4u + 1u + visibleLines);
  EXPECT_EQ(cells[4].text, "Unread messages in mailbox ann@one.example");
  EXPECT_EQ(cells[5].text, " From: Sender 999");
  EXPECT_EQ(cells[6].text, " Subject: Number 999");

  // Lines 10 to 13 of the block (the 6th and 7th newest summaries) alone.
  RECT band = {0, 2 * h + 10 * h, 40, 2 * h + 14 * h};
  InvalidateRect(mWindow->mHwnd, &band, FALSE);
  paintNow();
  cells = paintedTexts();
  std::vector<std::string> texts;
  for (const standin::PaintedCell& cell : cells) texts.push_back(cell.text);
  EXPECT_EQ(texts, (std::vector<std::string>{" From: Sender 994", " Subject: Number 994", " From: Sender 993",
                                             " Subject: Number 993"}));
  EXPECT_EQ(cells[0].rect.top, band.top);
}

// A long status, the row's last cell, shows whole in a window wide enough for it: its cell
// runs on to the window's edge.
TEST_F(MainWindowPaint, ALongStatusRunsOnToTheWindowsEdge) {
  zMailServer* mailbox = addMailbox("ann", "one.example");
  mailbox->setStatus(STATUS_WAITING_FOR_MAIL);
  mailbox->mLastContact = 1798200000;
  mWindow->setBounds(100, 100, 720, 300);
  mWindow->invalidate();
  paintNow();
  std::vector<standin::PaintedCell> cells = paintedTexts();
  ASSERT_GE(cells.size(), 4u);
  EXPECT_EQ(cells[3].text.rfind("Waiting for new mail (last contact ", 0), 0u) << cells[3].text;
  EXPECT_EQ(cells[3].rect.right, client().right);
  EXPECT_GT(client().right, CELL_STATUS_RIGHT);
}

// A character beyond the Basic Multilingual Plane, which GDI would draw as two boxes, is
// drawn whole in its line's cell, from the font that holds it, between the parts GDI draws;
// the first part fills the cell, each part is clipped to it, and none starts past its end.
TEST_F(MainWindowPaint, CharactersBeyondThePlaneDrawnWholeInTheirCell) {
  zMailServer* mailbox = addMailbox("ann", "one.example");
  mailbox->addMessageHeader("From: Zo\xC3\xAB \xF0\x9F\x8E\x89 <zoe@example.org>\r\n"
                            "Subject: Party \xF0\x9F\x8E\x82\xF0\x9F\xA5\xB3 time\r\n");
  mailbox->mNewCount = 1;
  mWindow->setBounds(100, 100, 500, 300);
  mWindow->invalidate();
  paintNow();
  int h = mWindow->mRowHeight;
  std::vector<standin::PaintedCell> joined = standin::joinedCells(paintedTexts());
  ASSERT_EQ(joined.size(), 4u + 3u);
  EXPECT_EQ(joined[5].text, " From: Zo\xC3\xAB \xF0\x9F\x8E\x89 <zoe@example.org>");
  EXPECT_EQ(joined[6].text, " Subject: Party \xF0\x9F\x8E\x82\xF0\x9F\xA5\xB3 time");

  std::vector<standin::PaintedCell> from;
  for (const standin::PaintedCell& cell : paintedTexts())
    if (cell.rect.top == 2 * h) from.push_back(cell);
  ASSERT_EQ(from.size(), 3u) << "GDI, Uniscribe, GDI";
  EXPECT_EQ(from[1].units, u"\U0001F389");
  LONG width = from[0].rect.right;
  for (size_t i = 0; i < from.size(); ++i) {
    EXPECT_EQ(from[i].options, static_cast<UINT>(i == 0 ? ETO_CLIPPED | ETO_OPAQUE : ETO_CLIPPED)) << i;
    EXPECT_EQ(from[i].rect.left, 0) << i;
    EXPECT_EQ(from[i].rect.right, width) << i;
    if (i > 0) EXPECT_GT(from[i].x, from[i - 1].x) << i;
  }

  // Narrower than the line: what would start past the cell's end is not drawn.
  mWindow->setBounds(100, 100, 60, 300);
  mWindow->invalidate();
  paintNow();
  for (const standin::PaintedCell& cell : paintedTexts()) EXPECT_LT(cell.x, cell.rect.right) << cell.text;
}
#endif

// At 144 DPI the font and the rows are half as high again as at 96, at 192 twice as high;
// the window takes the rectangle suggested, the dialogs the new font.
TEST_F(MainWindowPaint, FontsAndRowsFollowTheDpi) {
  addMailbox("ann", "one.example");
  changeDpi(96);
  int rowAt96 = mWindow->mRowHeight;
  LONG fontAt96 = fontHeight();
  ASSERT_GT(rowAt96, 0);
  ASSERT_GT(fontAt96, 0);
  for (UINT dpi : {144u, 192u, 96u}) {
    SCOPED_TRACE(dpi);
    RECT suggested = changeDpi(dpi);
    RECT now;
    GetWindowRect(mWindow->mHwnd, &now);
    expectRect(now, suggested);
    EXPECT_EQ(mWindow->mDpi, dpi);
    EXPECT_NEAR(mWindow->mRowHeight, rowAt96 * static_cast<double>(dpi) / 96, 1.0);
    EXPECT_NEAR(fontHeight(), fontAt96 * static_cast<double>(dpi) / 96, 1.0);
    EXPECT_EQ(dialogFont(), static_cast<HFONT>(mWindow->mFont));
#ifndef _WIN32
    mWindow->invalidate();
    paintNow();
    std::vector<standin::PaintedCell> cells = paintedTexts();
    ASSERT_EQ(cells.size(), 4u);
    const int edges[] = {0, CELL_COUNTS_RIGHT, CELL_ACCOUNT_RIGHT, CELL_NEXT_CHECK_RIGHT, CELL_STATUS_RIGHT};
    // The status, the last cell, runs on to the window's edge where that lies further.
    RECT client;
    GetClientRect(mWindow->mHwnd, &client);
    for (int i = 0; i < 4; ++i) {
      int right = MulDiv(edges[i + 1], static_cast<int>(dpi), 96);
      if (i == 3 && client.right > right) right = client.right;
      EXPECT_EQ(cells[i].rect.left, MulDiv(edges[i], static_cast<int>(dpi), 96));
      EXPECT_EQ(cells[i].rect.right, right);
      EXPECT_EQ(cells[i].rect.bottom, mWindow->mRowHeight);
    }
#endif
  }
}

namespace {

const char kHint[] = "Add your first mailbox by Right Clicking anywhere and selecting New Mailbox...";

// The lines of the hint as the window of that width draws them: each with its top, read from
// the stand-in's record of a paint, and under Windows from a paint into a bitmap, where a
// line is a band of rows holding dark pixels and its text is only counted (in dark pixels).
struct zHintLines {
  std::vector<int> tops;
  std::vector<std::string> texts;
  long darkPixels = 0;
};

zHintLines hintLines(zMainWindow* window) {
  zHintLines lines;
  RECT client;
  GetClientRect(window->mHwnd, &client);
#ifdef _WIN32
  BITMAPINFO info = topDownPixels(client.right, client.bottom);
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ was = SelectObject(dc, bitmap);
  RECT all = {0, 0, client.right, client.bottom};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  window->paint(dc);
  GdiFlush();
  const uint32_t* pixels = static_cast<const uint32_t*>(bits);
  int h = window->mRowHeight;
  for (int band = 0; band * h < client.bottom; ++band) {
    long dark = 0;
    for (int y = band * h; y < (band + 1) * h && y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x) dark += (pixels[y * client.right + x] & 0xFF) < 0x60;
    if (dark > 0) lines.tops.push_back(band * h);
    lines.darkPixels += dark;
  }
  SelectObject(dc, was);
  DeleteObject(bitmap);
  DeleteDC(dc);
#else
  window->invalidate();
  UpdateWindow(window->mHwnd);
  for (const standin::PaintedCell& cell : standin::lastPaint(window->mHwnd)) {
    if (cell.fill) continue;
    lines.tops.push_back(cell.y);
    lines.texts.push_back(cell.text);
    EXPECT_LE(static_cast<LONG>(cell.text.size()) * 5, client.right) << cell.text << ": wider than the window";
  }
#endif
  return lines;
}

}  // namespace

// The hint without mailboxes breaks at blanks into the lines the window's width needs, none
// of it cut off: on one line in a wide window, on several in a narrow one, each a row below
// the one before, the same text in all.
TEST_F(MainWindowPaint, HintWrapsToTheWindowsWidth) {
  int h = mWindow->mRowHeight;
  mWindow->setBounds(100, 100, 900, 200);
  zHintLines wide = hintLines(mWindow.get());
  ASSERT_EQ(wide.tops, std::vector<int>{0});
  mWindow->setBounds(100, 100, 180, 200);
  zHintLines narrow = hintLines(mWindow.get());
  ASSERT_GE(narrow.tops.size(), 3u);
  for (size_t i = 0; i < narrow.tops.size(); ++i) EXPECT_EQ(narrow.tops[i], static_cast<int>(i) * h);
#ifdef _WIN32
  // The same glyphs, moved: as many dark pixels within a few per cent.
  EXPECT_NEAR(narrow.darkPixels, wide.darkPixels, 0.05 * wide.darkPixels);
#else
  ASSERT_EQ(wide.texts, std::vector<std::string>{kHint});
  std::string joined;
  for (const std::string& line : narrow.texts) joined += (joined.empty() ? "" : " ") + line;
  EXPECT_EQ(joined, kHint);
#endif
}

#ifndef _WIN32
// The notification area shows the small icon's picture, at the system's small-icon size.
TEST_F(MainWindowPaint, TrayIconAtTheSmallIconSize) {
  EXPECT_EQ(standin::tray().iconSize, 16);
  standin::setScreenDpi(144);
  zAppFixture::SetUp();
  EXPECT_EQ(standin::tray().iconSize, 24);
  mWindow->setTrayIcon(ICON_TRAY_NEW_MAIL);
  EXPECT_EQ(standin::tray().icon, ICON_TRAY_NEW_MAIL);
  EXPECT_EQ(standin::tray().iconSize, GetSystemMetrics(SM_CXSMICON));
  standin::resetRecordings();
}
#endif

// The window starts at the DPI the system gives it, its first size scaled to it.
TEST_F(MainWindowPaint, StartsAtTheSystemDpi) {
#ifndef _WIN32
  standin::setScreenDpi(144);
  zAppFixture::SetUp();
  EXPECT_EQ(mWindow->mDpi, 144u);
#endif
  EXPECT_EQ(mWindow->mDpi, windowDpi(mWindow->mHwnd));
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(static_cast<int>(mWindow->mDpi), GetDeviceCaps(screen, LOGPIXELSX));
  ReleaseDC(nullptr, screen);
  RECT r;
  GetWindowRect(mWindow->mHwnd, &r);
  EXPECT_EQ(r.right - r.left, mWindow->scaled(420));
  EXPECT_EQ(r.bottom - r.top, mWindow->scaled(130));
  int rowAtStart = mWindow->mRowHeight;
  changeDpi(96);
  EXPECT_NEAR(rowAtStart, mWindow->mRowHeight * static_cast<double>(windowDpi(mWindow->mHwnd)) / 96, 1.0);
#ifndef _WIN32
  standin::resetRecordings();
#endif
}
