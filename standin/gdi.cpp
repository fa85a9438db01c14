// Stand-in drawing: device contexts, fonts with fixed metrics, the stock and system-colour
// brushes, and text output, fills, inversions and focus rectangles recorded as cells of the
// window's paint. As Windows does, it refuses a device context it did not hand out or already
// took back and an object already deleted, and it defers the deletion of a selected object.
#include <cstddef>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "standin/window_state.h"

struct zStandinGdiObject {
  bool font;
  LOGFONTA logFont;
  COLORREF brushColour;
};

namespace {

zStandinGdiObject* stockObject(int index) {
  static zStandinGdiObject white = {false, {}, RGB(255, 255, 255)};
  static zStandinGdiObject lightGrey = {false, {}, RGB(192, 192, 192)};
  static zStandinGdiObject systemFont = [] {
    zStandinGdiObject font = {true, {}, 0};
    font.logFont.lfHeight = 16;
    std::strcpy(font.logFont.lfFaceName, "System");
    return font;
  }();
  switch (index) {
    case WHITE_BRUSH: return &white;
    case LTGRAY_BRUSH: return &lightGrey;
    default: return &systemFont;
  }
}

// The system colours' brushes, which belong to the system as the stock objects do.
zStandinGdiObject* systemBrush(bool window) {
  static zStandinGdiObject windowColour = {false, {}, RGB(255, 255, 255)};
  static zStandinGdiObject faceColour = {false, {}, RGB(240, 240, 240)};
  return window ? &windowColour : &faceColour;
}

bool isStock(HGDIOBJ object) {
  return object == stockObject(WHITE_BRUSH) || object == stockObject(LTGRAY_BRUSH) ||
         object == stockObject(-1) || object == systemBrush(true) || object == systemBrush(false);
}

// The device contexts handed out and not yet released, the objects created and not yet
// deleted, and those deleted while selected. Windows defers such a deletion: DeleteObject
// succeeds, and the object goes once no live context holds it. Any thread may draw, so one
// lock guards them all; they outlive every static that might still draw at exit.
struct Handles {
  std::mutex lock;
  std::set<HDC> dcs;
  std::set<HGDIOBJ> objects;
  std::set<HGDIOBJ> deletedWhileSelected;
};

Handles& handles() {
  static Handles* all = new Handles;
  return *all;
}

bool isSelected(const Handles& all, HGDIOBJ object) {
  for (HDC dc : all.dcs)
    if (dc->font == object) return true;
  return false;
}

// Ends a deferred deletion once no live context holds the object. The lock is held.
void deleteIfReleased(Handles* all, HGDIOBJ object) {
  if (all->deletedWhileSelected.count(object) == 0 || isSelected(*all, object)) return;
  all->deletedWhileSelected.erase(object);
  all->objects.erase(object);
  delete object;
}

HDC newDc(HWND window) {
  HDC dc = new zStandinDc;
  dc->window = window;
  dc->font = stockObject(-1);
  Handles& all = handles();
  std::lock_guard<std::mutex> hold(all.lock);
  all.dcs.insert(dc);
  return dc;
}

// Frees dc if it is live; false for one never handed out or already taken back.
bool freeDc(HDC dc) {
  Handles& all = handles();
  std::lock_guard<std::mutex> hold(all.lock);
  if (all.dcs.erase(dc) == 0) return false;
  HGDIOBJ font = dc->font;
  delete dc;
  deleteIfReleased(&all, font);
  return true;
}

void record(HDC dc, const standin::PaintedCell& cell) {
  if (dc->painting && IsWindow(dc->window)) dc->window->painting.push_back(cell);
}

void recordRect(HDC dc, const RECT* rect, standin::CellKind kind, COLORREF colour) {
  standin::PaintedCell cell;
  cell.fill = kind == standin::CellKind::Fill;
  cell.rect = *rect;
  cell.textColour = 0;
  cell.backColour = colour;
  cell.options = 0;
  cell.x = rect->left;
  cell.y = rect->top;
  cell.kind = kind;
  record(dc, cell);
}

}  // namespace

namespace standin {

const std::vector<PaintedCell>& lastPaint(HWND window) {
  static const std::vector<PaintedCell> none;
  return IsWindow(window) ? window->painted : none;
}

std::vector<PaintedCell> joinedCells(const std::vector<PaintedCell>& cells) {
  std::vector<PaintedCell> joined;
  for (const PaintedCell& cell : cells) {
    bool part = !joined.empty() && cell.kind == CellKind::Text && !cell.fill && joined.back().kind == CellKind::Text &&
                !joined.back().fill && (cell.options & ETO_OPAQUE) == 0 &&
                std::memcmp(&joined.back().rect, &cell.rect, sizeof cell.rect) == 0;
    if (!part) {
      joined.push_back(cell);
      continue;
    }
    joined.back().units += cell.units;
    joined.back().text += cell.text;
  }
  return joined;
}

bool needsPaint(HWND window) { return IsWindow(window) && window->invalid; }

HBRUSH windowBrush() { return reinterpret_cast<HBRUSH>(systemBrush(true)); }
HBRUSH faceBrush() { return reinterpret_cast<HBRUSH>(systemBrush(false)); }

LRESULT defaultControlColour(UINT message, HDC dc) {
  bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  if (dc != nullptr) {
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, window ? RGB(255, 255, 255) : RGB(240, 240, 240));
  }
  return reinterpret_cast<LRESULT>(window ? windowBrush() : faceBrush());
}

}  // namespace standin

HDC GetDC(HWND window) { return newDc(window); }

// 1 when the context was released, 0 when it was not one handed out or already released.
int ReleaseDC(HWND, HDC dc) { return freeDc(dc) ? 1 : 0; }

// As on Windows, the paint's rectangle is what was invalidated since the last paint, within
// the client area, and empty when nothing was.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  HDC dc = newDc(window);
  dc->painting = true;
  std::memset(paint, 0, sizeof *paint);
  paint->hdc = dc;
  if (IsWindow(window)) {
    window->painting.clear();
    GetUpdateRect(window, &paint->rcPaint, FALSE);
  }
  return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (IsWindow(window)) {
    window->painted.swap(window->painting);
    window->painting.clear();
    window->invalid = false;
    window->invalidWhole = true;
    window->invalidRect = RECT{0, 0, 0, 0};
  }
  // Always nonzero, as on Windows; a context already ended is not freed again.
  freeDc(paint->hdc);
  return TRUE;
}

// A rectangle adds to what waits to be painted, which stays one bounding rectangle; a null
// one invalidates the whole client area, an empty one nothing.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL) {
  if (!IsWindow(window)) return FALSE;
  if (rect == nullptr) {
    window->invalidWhole = true;
  } else {
    RECT client, part;
    GetClientRect(window, &client);
    if (!IntersectRect(&part, rect, &client)) return TRUE;
    if (!window->invalid) {
      window->invalidWhole = false;
      window->invalidRect = part;
    } else if (!window->invalidWhole) {
      UnionRect(&window->invalidRect, &window->invalidRect, &part);
    }
  }
  window->invalid = true;
  standin::wakeQueue();
  return TRUE;
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
  if (!IsWindow(window)) return FALSE;
  RECT none = {0, 0, 0, 0};
  if (!window->invalid) {
    if (rect != nullptr) *rect = none;
    return FALSE;
  }
  RECT client;
  GetClientRect(window, &client);
  RECT update = client;
  if (!window->invalidWhole && !IntersectRect(&update, &window->invalidRect, &client)) update = none;
  if (rect != nullptr) *rect = update;
  return update.right > update.left && update.bottom > update.top;
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  RECT r = {a->left > b->left ? a->left : b->left, a->top > b->top ? a->top : b->top,
            a->right < b->right ? a->right : b->right, a->bottom < b->bottom ? a->bottom : b->bottom};
  bool empty = r.left >= r.right || r.top >= r.bottom;
  *out = empty ? RECT{0, 0, 0, 0} : r;
  return empty ? FALSE : TRUE;
}

BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
  bool aEmpty = a->left >= a->right || a->top >= a->bottom;
  bool bEmpty = b->left >= b->right || b->top >= b->bottom;
  if (aEmpty || bEmpty) {
    *out = aEmpty ? (bEmpty ? RECT{0, 0, 0, 0} : *b) : *a;
  } else {
    *out = RECT{a->left < b->left ? a->left : b->left, a->top < b->top ? a->top : b->top,
                a->right > b->right ? a->right : b->right, a->bottom > b->bottom ? a->bottom : b->bottom};
  }
  return out->left < out->right && out->top < out->bottom;
}

// The screen's DPI, on every context: the stand-in has one screen.
int GetDeviceCaps(HDC dc, int index) {
  if (dc == nullptr) return 0;
  return index == LOGPIXELSX || index == LOGPIXELSY ? static_cast<int>(standin::screenDpi()) : 0;
}

BOOL UpdateWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  if (window->invalid && standin::isShown(window)) SendMessageA(window, WM_PAINT, 0, 0);
  return TRUE;
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  LOGFONTA narrow;
  std::memcpy(&narrow, font, offsetof(LOGFONTA, lfFaceName));
  std::string face = standin::utf8Text(standin::wideText(font->lfFaceName));
  std::strncpy(narrow.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  narrow.lfFaceName[LF_FACESIZE - 1] = '\0';
  return CreateFontIndirectA(&narrow);
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  zStandinGdiObject* object = new zStandinGdiObject;
  object->font = true;
  object->logFont = *font;
  object->brushColour = 0;
  Handles& all = handles();
  std::lock_guard<std::mutex> hold(all.lock);
  all.objects.insert(object);
  return object;
}

// The object that was selected, or null when the context or the object is not a live one.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  Handles& all = handles();
  std::lock_guard<std::mutex> hold(all.lock);
  if (all.dcs.count(dc) == 0 || object == nullptr) return nullptr;
  bool live = all.objects.count(object) != 0 && all.deletedWhileSelected.count(object) == 0;
  if (!isStock(object) && !live) return nullptr;
  if (!object->font) return nullptr;
  HGDIOBJ old = dc->font;
  dc->font = object;
  deleteIfReleased(&all, old);
  return old;
}

// FALSE for a stock object and for one not live; an object still selected goes once it is
// selected out or its context is released.
BOOL DeleteObject(HGDIOBJ object) {
  Handles& all = handles();
  std::lock_guard<std::mutex> hold(all.lock);
  if (object == nullptr || isStock(object) || all.objects.count(object) == 0 ||
      all.deletedWhileSelected.count(object) != 0)
    return FALSE;
  all.deletedWhileSelected.insert(object);
  deleteIfReleased(&all, object);
  return TRUE;
}

HGDIOBJ GetStockObject(int index) { return stockObject(index); }

// Fixed metrics: a cell as high as asked (14 when 0), an external leading of one pixel in
// eight, an average width as asked or two fifths of the height. A negative height asks for
// the character height, as on Windows: the cell adds an internal leading of a fifth, and the
// average width is that of the dialog fonts (6 pixels for the 13-pixel cell of 8 points), so
// that dialog units map to pixels at Windows' scale.
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
  if (dc == nullptr || dc->font == nullptr) return FALSE;
  const LOGFONTA& font = dc->font->logFont;
  LONG height = font.lfHeight > 0 ? font.lfHeight : (font.lfHeight < 0 ? -font.lfHeight : 14);
  LONG leading = font.lfHeight < 0 ? (height + 4) / 5 : 0;
  LONG averageWidth = font.lfHeight < 0 ? ((height + leading) * 6 + 6) / 13 : height * 2 / 5;
  height += leading;
  std::memset(metrics, 0, sizeof *metrics);
  metrics->tmHeight = height;
  metrics->tmInternalLeading = leading;
  metrics->tmAscent = height * 4 / 5;
  metrics->tmDescent = height - metrics->tmAscent;
  metrics->tmExternalLeading = height / 8;
  metrics->tmAveCharWidth = font.lfWidth > 0 ? font.lfWidth : averageWidth;
  metrics->tmMaxCharWidth = metrics->tmAveCharWidth * 2;
  metrics->tmWeight = font.lfWeight;
  return TRUE;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) { return GetTextMetricsA(dc, metrics); }

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR, int length, SIZE* size) {
  TEXTMETRICA metrics;
  if (size == nullptr || !GetTextMetricsA(dc, &metrics)) return FALSE;
  size->cx = length * metrics.tmAveCharWidth;
  size->cy = metrics.tmHeight;
  return TRUE;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  COLORREF old = dc->backColour;
  dc->backColour = colour;
  return old;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  COLORREF old = dc->textColour;
  dc->textColour = colour;
  return old;
}

namespace standin {

void recordText(HDC dc, int x, int y, UINT options, const RECT* rect, const std::u16string& units,
                const std::string& shown) {
  PaintedCell cell;
  cell.fill = false;
  cell.rect = rect != nullptr ? *rect : RECT{x, y, x, y};
  cell.units = units;
  cell.text = shown;
  cell.textColour = dc->textColour;
  cell.backColour = dc->backColour;
  cell.options = options;
  cell.x = x;
  cell.y = y;
  record(dc, cell);
}

const char* const kFontFamilies[] = {"Arial", "DejaVu Sans", "MS Shell Dlg", "Symbola"};
const int kFontFamilyCount = sizeof kFontFamilies / sizeof kFontFamilies[0];

bool selectedFontHas(HDC dc, uint32_t codePoint) {
  if (codePoint < 0x10000) return true;
  return dc != nullptr && dc->font != nullptr && std::strcmp(dc->font->logFont.lfFaceName, "Symbola") == 0;
}

void drawControlText(HDC dc, int x, int y, UINT options, const RECT* rect, const std::u16string& text) {
  recordText(dc, x, y, options, rect, text, utf8Text(text));
}

}  // namespace standin

// GDI draws a glyph per UTF-16 unit: each half of a character beyond the Basic Multilingual
// Plane is a box of its own.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length,
                 const int*) {
  if (dc == nullptr) return FALSE;
  std::u16string units = standin::wideText(text, static_cast<int>(length));
  std::u16string shown = units;
  for (char16_t& unit : shown)
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = standin::kMissingGlyph;
  standin::recordText(dc, x, y, options, rect, units, standin::utf8Text(shown));
  return TRUE;
}

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length,
                 const int* widths) {
  std::u16string units = standin::ansiText(text != nullptr ? text : "", static_cast<int>(length));
  return ExtTextOutW(dc, x, y, options, rect, units.c_str(), static_cast<UINT>(units.size()), widths);
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int length) {
  return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(length), nullptr);
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
  return ExtTextOutA(dc, x, y, 0, nullptr, text, static_cast<UINT>(length), nullptr);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (dc == nullptr || rect == nullptr) return 0;
  HGDIOBJ object = reinterpret_cast<HGDIOBJ>(brush);
  recordRect(dc, rect, standin::CellKind::Fill, object != nullptr ? object->brushColour : 0);
  return 1;
}

BOOL InvertRect(HDC dc, const RECT* rect) {
  if (dc == nullptr || rect == nullptr) return FALSE;
  recordRect(dc, rect, standin::CellKind::Invert, 0);
  return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  if (dc == nullptr || rect == nullptr) return FALSE;
  recordRect(dc, rect, standin::CellKind::FocusRect, 0);
  return TRUE;
}
