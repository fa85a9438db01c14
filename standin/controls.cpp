// The stand-in's standard controls, each with its own window procedure answering as
// Windows' controls do: static texts and icons, edits, buttons of every kind the program
// uses, list boxes (owner-drawn rows included), combo boxes, and the common controls'
// header, which exists only once the common controls are initialised.
#include "standin/controls.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

namespace standin {

namespace {

const int kScrollBarWidth = 16;
// Stands in for a control that has no font, and is the row height an owner-drawn list offers its
// parent before the parent answers WM_MEASUREITEM.
const int kSystemFontHeight = 16;

// Sends WM_COMMAND with the control's id in the low word and the notification code in the high
// word. The send is synchronous, so the parent's handler runs, and may change the control, before
// this returns. Without a living parent it does nothing.
void notifyParent(HWND control, WORD code) {
  if (!IsWindow(control->parent)) return;
  SendMessageA(control->parent, WM_COMMAND,
               static_cast<WPARAM>(MAKELONG(static_cast<WORD>(control->id), code)),
               reinterpret_cast<LPARAM>(control));
}

// Paints the control: asks its parent for the colours with colourMessage (none for the
// header), fills the client area with the brush, then draws what content() draws.
void paint(HWND window, UINT colourMessage, const std::function<void(HDC, const RECT&)>& content) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  ControlData* data = controlData(window);
  // The font goes in before the parent is asked for colours, so the parent gets a context already
  // set up and may still change it.
  if (data->font != nullptr) SelectObject(dc, data->font);
  RECT client;
  GetClientRect(window, &client);
  if (colourMessage != 0) {
    // The parent answers with a background brush and may set the text and back colours on the same
    // context. An answer of 0, or no parent, falls back to the default brush for that message.
    // Brush and back colour are kept in the control's data as they were for this painting.
    LRESULT answer = IsWindow(window->parent)
                         ? SendMessageA(window->parent, colourMessage, reinterpret_cast<WPARAM>(dc),
                                        reinterpret_cast<LPARAM>(window))
                         : 0;
    data->brush = reinterpret_cast<HBRUSH>(answer);
    data->backColour = dc->backColour;
    FillRect(dc, &client, answer != 0 ? data->brush
                                      : reinterpret_cast<HBRUSH>(defaultControlColour(colourMessage, dc)));
  }
  // The content goes over the filled background. A caller that passed 0 as colourMessage gets no
  // fill, and the stored brush stays as it was.
  content(dc, client);
  EndPaint(window, &ps);
}

// One text cell per line of the text.
void drawLines(HDC dc, const RECT& client, const std::u16string& text, int lineHeight) {
  // The loop body runs before its test, so an empty text still draws one empty cell. Lines that
  // would begin at or below the bottom edge are left out.
  int y = client.top;
  size_t at = 0;
  do {
    size_t end = text.find_first_of(u"\r\n", at);
    std::u16string line = text.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
    RECT cell = {client.left, y, client.right, y + lineHeight};
    drawControlText(dc, client.left, y, ETO_CLIPPED, &cell, line);
    y += lineHeight;
    if (end == std::u16string::npos) break;
    // A CR LF pair counts as one break, a lone CR or LF as one too. For "a\r\nb" the break is at
    // 1, so the next line starts at 3. A text ending in a break leaves at equal to the size, which
    // the loop condition lets through to draw the last empty line.
    at = end + (text.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
  } while (at <= text.size() && y < client.bottom);
}

// Measures through a window context, since text metrics belong to the font selected into one. A
// height that is not positive falls back to the system font's, so callers may divide by the
// result.
int lineHeightOf(HWND window) {
  ControlData* data = controlData(window);
  if (data->font == nullptr) return kSystemFontHeight;
  HDC dc = GetDC(window);
  SelectObject(dc, data->font);
  TEXTMETRICA metrics;
  GetTextMetricsA(dc, &metrics);
  ReleaseDC(window, dc);
  return metrics.tmHeight > 0 ? metrics.tmHeight : kSystemFontHeight;
}

// What every control answers alike: its state, its font, being enabled.
bool commonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // True means the message is answered and *result is the answer, so the caller returns it at
  // once. False leaves *result untouched and the message to the control's own procedure.
  switch (message) {
    case WM_NCCREATE:
      // The state is made with the window's first message of creation, before the other cases here
      // reach for it through controlData.
      window->state.reset(new ControlData);
      *result = DefWindowProcA(window, message, wParam, lParam);
      return true;
    case WM_SETFONT:
      controlData(window)->font = reinterpret_cast<HFONT>(wParam);
      // The low word of lParam is the sender's redraw flag. Without it the new font shows only at
      // the next repaint.
      if (LOWORD(lParam) != 0) InvalidateRect(window, nullptr, TRUE);
      *result = 0;
      return true;
    case WM_GETFONT:
      *result = reinterpret_cast<LRESULT>(controlData(window)->font);
      return true;
    case WM_ENABLE:
      InvalidateRect(window, nullptr, TRUE);
      *result = 0;
      return true;
    default:
      return false;
  }
}

// ---- Static ----

LRESULT CALLBACK staticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (commonMessage(window, message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_SETTEXT:
      result = DefWindowProcW(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, TRUE);
      return result;
    case WM_PAINT:
      paint(window, WM_CTLCOLORSTATIC, [window](HDC dc, const RECT& client) {
        // The low five bits hold the static's type as a number, not as flags, so they are compared
        // whole. An icon gets its background filled and no text.
        if ((window->style & 0x1F) != SS_ICON) drawLines(dc, client, window->title, lineHeightOf(window));
      });
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- Edit ----

bool isMultiline(HWND window) { return (window->style & ES_MULTILINE) != 0; }

LRESULT CALLBACK editProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (commonMessage(window, message, wParam, lParam, &result)) return result;
  ControlData* data = controlData(window);
  switch (message) {
    case WM_SETTEXT:
      // Not cut by the typing limit; a single-line edit tells its parent of the change.
      DefWindowProcW(window, message, wParam, lParam);
      // The text is already stored when the parent hears of it, so a handler for EN_UPDATE or
      // EN_CHANGE reads the new text. A multi-line edit is repainted without either notice.
      InvalidateRect(window, nullptr, TRUE);
      if (!isMultiline(window)) {
        notifyParent(window, EN_UPDATE);
        notifyParent(window, EN_CHANGE);
      }
      return TRUE;
    case EM_LIMITTEXT:
      // A limit of 0 asks for the largest one, which differs between single-line and multi-line
      // edits. The limit is applied by typeInto; text set by WM_SETTEXT passes it by.
      data->limit = wParam != 0 ? wParam : (isMultiline(window) ? 0xFFFFFFFFu : 0x7FFFFFFEu);
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(data->limit);
    case EM_SETREADONLY:
      // The style bit is the only record of the read-only state: painting picks its colour message
      // from it and typeInto refuses text because of it.
      window->style = wParam ? (window->style | ES_READONLY) : (window->style & ~static_cast<DWORD>(ES_READONLY));
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    case EM_SETPASSWORDCHAR:
      // Only whether a password character is set is kept, not which one. Whatever the sender
      // chose, the text is shown as asterisks and EM_GETPASSWORDCHAR answers '*'.
      window->style = wParam ? (window->style | ES_PASSWORD) : (window->style & ~static_cast<DWORD>(ES_PASSWORD));
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case EM_GETPASSWORDCHAR:
      return (window->style & ES_PASSWORD) ? '*' : 0;
    case WM_PAINT: {
      // A read-only or disabled edit asks for its colours as a static does, so the parent's
      // WM_CTLCOLORSTATIC handler decides its look.
      bool grey = (window->style & ES_READONLY) || (window->style & WS_DISABLED);
      paint(window, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, [window](HDC dc, const RECT& client) {
        drawLines(dc, client, shownText(window), lineHeightOf(window));
      });
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- Button ----

bool isCheckable(HWND window) {
  // The type is a number and not a set of flags, hence the comparison with each kind. Push buttons
  // and group boxes fall outside and report BST_UNCHECKED.
  DWORD type = buttonType(window);
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
         type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE;
}

// Changes the state and the picture only, without telling the parent; BN_CLICKED comes from the
// mouse handling. An unchanged state causes no repaint.
void setCheck(HWND window, int check) {
  ControlData* data = controlData(window);
  if (data->check == check) return;
  data->check = check;
  InvalidateRect(window, nullptr, TRUE);
}

// Checking an auto radio button clears the other auto radio buttons of its group: from the
// control with WS_GROUP at or before it (the parent's first control starts a group) to the
// control before the next one with WS_GROUP.
void clearRadioGroup(HWND button) {
  // Take siblings A (WS_GROUP), B, C and a push button with WS_GROUP. Checking C walks first back
  // to A and last forward to the push button, so A and B are cleared and the push button is not
  // touched.
  std::vector<HWND> siblings = childrenOf(button->parent);
  auto at = std::find(siblings.begin(), siblings.end(), button);
  if (at == siblings.end()) return;
  auto first = at;
  while (first != siblings.begin() && !((*first)->style & WS_GROUP)) --first;
  // The search for the end begins after the button, since a WS_GROUP of its own starts its group
  // and must not end it.
  auto last = at + 1;
  while (last != siblings.end() && !((*last)->style & WS_GROUP)) ++last;
  for (auto it = first; it != last; ++it)
    if (*it != button && (*it)->className == "Button" && buttonType(*it) == BS_AUTORADIOBUTTON)
      setCheck(*it, BST_UNCHECKED);
}

// A click is two messages: the press sets pressed and takes the focus, and the release changes the
// check and notifies the parent. BM_CLICK goes through the same two, so a click by program and one
// by mouse have the same effects.
LRESULT CALLBACK buttonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (commonMessage(window, message, wParam, lParam, &result)) return result;
  ControlData* data = controlData(window);
  DWORD type = buttonType(window);
  switch (message) {
    case WM_LBUTTONDOWN:
      if (type == BS_GROUPBOX) return 0;
      data->pressed = true;
      SetFocus(window);  // a button takes the focus when it is pressed
      return 0;
    case WM_LBUTTONUP:
      // A release without a press on this button is not a click.
      if (!data->pressed) return 0;
      data->pressed = false;
      // The auto kinds change themselves before BN_CLICKED goes out, so the parent's handler reads
      // the new state. The plain kinds only notify and leave the change to the parent. A
      // three-state box goes 0, 1, 2 and back to 0.
      if (type == BS_AUTOCHECKBOX) setCheck(window, data->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      if (type == BS_AUTO3STATE) setCheck(window, (data->check + 1) % 3);
      if (type == BS_AUTORADIOBUTTON) {
        setCheck(window, BST_CHECKED);
        clearRadioGroup(window);
      }
      notifyParent(window, BN_CLICKED);
      return 0;
    case BM_CLICK:
      // The two messages below are sent straight to the procedure, which does not look at
      // WS_DISABLED itself, so a disabled button has to be turned away here.
      if (window->style & WS_DISABLED) return 0;
      SendMessageA(window, WM_LBUTTONDOWN, 0, 0);
      SendMessageA(window, WM_LBUTTONUP, 0, 0);
      return 0;
    case BM_GETCHECK:
      return isCheckable(window) ? data->check : BST_UNCHECKED;
    case BM_SETCHECK: {
      if (!isCheckable(window)) return 0;
      // A value above what the type can show is lowered to its highest: BST_INDETERMINATE becomes
      // BST_CHECKED on a two-state box. Setting a radio button this way does not clear the others
      // of its group; only a click does.
      int most = (type == BS_3STATE || type == BS_AUTO3STATE) ? BST_INDETERMINATE : BST_CHECKED;
      int check = static_cast<int>(wParam);
      setCheck(window, check > most ? most : check);
      return 0;
    }
    case BM_GETSTATE:
      // The check state fills the low bits, and 0x0004 is the pushed bit beside them.
      return data->check | (data->pressed ? 0x0004 : 0);
    case WM_SETTEXT:
      result = DefWindowProcW(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, TRUE);
      return result;
    case WM_PAINT: {
      bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
      paint(window, push ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC, [window](HDC dc, const RECT& client) {
        drawLines(dc, client, window->title, lineHeightOf(window));
      });
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- List box and combo box items ----

bool isOwnerDrawn(HWND window) {
  return (window->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}

// Tells how an item's value is to be read. With strings it is a pointer to text, which is copied;
// an owner-drawn list without LBS_HASSTRINGS keeps the value itself as the item's data. A combo
// box counts as having strings.
bool hasStrings(HWND window) {
  if (window->className == "ComboBox") return true;
  return !isOwnerDrawn(window) || (window->style & LBS_HASSTRINGS);
}

int itemCount(HWND window) { return static_cast<int>(controlData(window)->items.size()); }

int clientHeight(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  return client.bottom;
}

// Rounds up, so a row cut off by the bottom edge counts: a height of 50 with rows of 16 gives (50
// + 15) / 16 = 4. Scrolling counts whole rows instead, 3 in this case.
int visibleRows(HWND window) {
  int rowHeight = controlData(window)->rowHeight;
  return rowHeight > 0 ? (clientHeight(window) + rowHeight - 1) / rowHeight : 0;
}

// Must run after each change of the item count or the row height, since it also brings topRow back
// into range.
void updateScrollBar(HWND window) {
  ControlData* data = controlData(window);
  // As a list box does, the scroll bar and its WS_VSCROLL come and go with the need.
  bool needed = data->wantsScrollBar && itemCount(window) * data->rowHeight > clientHeight(window);
  // With LBS_DISABLENOSCROLL a list that wants a scroll bar keeps it even when all its rows fit.
  window->scrollBarShown = needed || (data->wantsScrollBar && (window->style & LBS_DISABLENOSCROLL));
  window->style = window->scrollBarShown ? (window->style | WS_VSCROLL) : (window->style & ~WS_VSCROLL);
  int fullRows = data->rowHeight > 0 ? clientHeight(window) / data->rowHeight : 0;
  // The last allowed top row leaves the final page full: 10 items with 3 whole rows give 7. A list
  // lower than one row counts as showing one, so its last item can still come to the top.
  int mostTop = std::max(0, itemCount(window) - std::max(1, fullRows));
  data->topRow = std::min(data->topRow, mostTop);
}

// Shared by list boxes and combo boxes, so the caller passes the error value of its own kind. An
// index of -1 appends; one equal to the count does the same. Returns the index the item got.
LRESULT insertItem(HWND window, int index, LPARAM value, LRESULT failure) {
  ControlData* data = controlData(window);
  int count = itemCount(window);
  if (index == -1) index = count;
  if (index < 0 || index > count) return failure;
  ListItem item;
  if (hasStrings(window))
    item.text = value != 0 ? wideText(reinterpret_cast<LPCWSTR>(value)) : u"";
  else
    item.data = static_cast<ULONG_PTR>(value);
  // items and rowCells run in parallel, one entry per row. Each insertion and deletion has to be
  // made in both, or drawn cells would belong to the wrong row.
  data->items.insert(data->items.begin() + index, item);
  data->rowCells.insert(data->rowCells.begin() + index, std::vector<PaintedCell>());
  // Selection and caret stay with their items: inserting at 0 moves a selection of 2 to 3. No
  // selection (-1) is below every valid index and stays. The first item of an empty list leaves
  // the caret at 0.
  if (data->selection >= index) ++data->selection;
  if (data->caret >= index && count > 0) ++data->caret;
  updateScrollBar(window);
  InvalidateRect(window, nullptr, TRUE);
  return index;
}

// Letter case aside for the ASCII letters, unit by unit beyond them.
int compareItemTexts(const std::u16string& a, const std::u16string& b) {
  auto folded = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (folded(a[i]) != folded(b[i])) return folded(a[i]) < folded(b[i]) ? -1 : 1;
  // When one text is the beginning of the other, the shorter comes first.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Finds the first item greater than the text, so an equal text goes behind those already there.
// The order holds only while the items are sorted; an item put in by index may stand out of order,
// and the scan then stops at the first greater one it meets.
int sortedPlace(HWND window, LPARAM value) {
  std::u16string text = value != 0 ? wideText(reinterpret_cast<LPCWSTR>(value)) : u"";
  const std::vector<ListItem>& items = controlData(window)->items;
  int at = 0;
  while (at < static_cast<int>(items.size()) && compareItemTexts(items[static_cast<size_t>(at)].text, text) <= 0) ++at;
  return at;
}

// Returns the number of items left, or the caller's error value for an index out of range.
LRESULT deleteItem(HWND window, int index, LRESULT failure) {
  ControlData* data = controlData(window);
  if (index < 0 || index >= itemCount(window)) return failure;
  data->items.erase(data->items.begin() + index);
  data->rowCells.erase(data->rowCells.begin() + index);
  // Deleting the selected item leaves nothing selected rather than choosing a neighbour. A
  // selection further down moves up with its item.
  if (data->selection == index) data->selection = -1;
  else if (data->selection > index) --data->selection;
  // With three items and the caret on 2, deleting item 2 leaves a count of 2, so the caret goes to
  // 1. It does not drop below 0, even when the list becomes empty.
  if (data->caret > index || data->caret >= itemCount(window)) data->caret = std::max(0, data->caret - 1);
  updateScrollBar(window);
  InvalidateRect(window, nullptr, TRUE);
  return itemCount(window);
}

void resetItems(HWND window) {
  ControlData* data = controlData(window);
  data->items.clear();
  data->rowCells.clear();
  data->selection = -1;
  data->caret = 0;
  data->topRow = 0;
  updateScrollBar(window);
  InvalidateRect(window, nullptr, TRUE);
}

// The caller's buffer must hold the text and its NUL, a length it can ask for first; the returned
// length leaves the NUL out. For a list without strings the item's data value is copied instead
// and its size returned.
LRESULT itemText(HWND window, int index, LPARAM buffer, LRESULT failure) {
  ControlData* data = controlData(window);
  if (index < 0 || index >= itemCount(window) || buffer == 0) return failure;
  const ListItem& item = data->items[static_cast<size_t>(index)];
  if (!hasStrings(window)) {
    std::memcpy(reinterpret_cast<void*>(buffer), &item.data, sizeof item.data);
    return sizeof item.data;
  }
  std::memcpy(reinterpret_cast<WCHAR*>(buffer), item.text.c_str(), (item.text.size() + 1) * sizeof(WCHAR));
  return static_cast<LRESULT>(item.text.size());
}

// ---- List box drawing ----

RECT rowRect(HWND window, int row) {
  // In client coordinates, relative to the top row: with rows of 16 and topRow 3, row 5 begins at
  // 32. A row above the top row gets a negative top.
  ControlData* data = controlData(window);
  RECT client;
  GetClientRect(window, &client);
  int top = (row - data->topRow) * data->rowHeight;
  return RECT{0, top, client.right, top + data->rowHeight};
}

// The focus state needs all three: the list has the focus, the caret is not hidden for the moment,
// and this is the caret's row. Hiding the caret is how the callers get a row drawn without its
// focus rectangle.
UINT rowState(HWND window, int row) {
  ControlData* data = controlData(window);
  UINT state = row == data->selection ? ODS_SELECTED : 0;
  if (data->focused && !data->caretHidden && row == data->caret) state |= ODS_FOCUS;
  if (window->style & WS_DISABLED) state |= ODS_DISABLED;
  return state;
}

// Sends WM_DRAWITEM for one row; the cells drawn become the row's (the whole row) or are
// added to what it shows (a selection or focus change drawn over it).
void drawRow(HWND window, HDC dc, int row, UINT action) {
  ControlData* data = controlData(window);
  DRAWITEMSTRUCT item;
  std::memset(&item, 0, sizeof item);
  item.CtlType = ODT_LISTBOX;
  item.CtlID = static_cast<UINT>(window->id);
  item.itemID = static_cast<UINT>(row);
  item.itemAction = action;
  item.itemState = rowState(window, row);
  item.hwndItem = window;
  item.hDC = dc;
  item.rcItem = rowRect(window, row);
  item.itemData = data->items[static_cast<size_t>(row)].data;
  // What the parent draws is added to window->painting. The count before the message marks where
  // this row's cells begin, so they can be picked out afterwards.
  size_t before = window->painting.size();
  SendMessageA(window->parent, WM_DRAWITEM, static_cast<WPARAM>(window->id), reinterpret_cast<LPARAM>(&item));
  if (row >= itemCount(window)) return;  // the parent changed the list meanwhile
  std::vector<PaintedCell> drawn(window->painting.begin() + static_cast<long>(before), window->painting.end());
  // Taken only after the message, since a parent that changes the list in its handler may move the
  // vector's storage.
  std::vector<PaintedCell>& cells = data->rowCells[static_cast<size_t>(row)];
  if (action & ODA_DRAWENTIRE) cells.clear();
  cells.insert(cells.end(), drawn.begin(), drawn.end());
}

// A row drawn at once, outside WM_PAINT, as a list box redraws a changed selection; nothing
// when the list is not on the screen or waits for a whole repaint anyway.
void redrawRow(HWND window, int row, UINT action) {
  // A row of -1 is allowed and does nothing, so select may pass an old or new selection that does
  // not exist.
  if (row < 0 || row >= itemCount(window) || !isShown(window) || window->invalid) return;
  ControlData* data = controlData(window);
  if (row < data->topRow || row >= data->topRow + visibleRows(window)) return;
  // Only owner-drawn rows are drawn singly; a list that draws its own texts is repainted whole.
  if (!isOwnerDrawn(window)) {
    InvalidateRect(window, nullptr, TRUE);
    return;
  }
  HDC dc = GetDC(window);
  dc->painting = true;
  if (data->font != nullptr) SelectObject(dc, data->font);
  // Emptied first so that it holds this row's cells alone. They are then added to what the window
  // already shows, not put in its place.
  window->painting.clear();
  drawRow(window, dc, row, action);
  window->painted.insert(window->painted.end(), window->painting.begin(), window->painting.end());
  window->painting.clear();
  ReleaseDC(window, dc);
}

void scrollIntoView(HWND window, int row) {
  ControlData* data = controlData(window);
  int fullRows = std::max(1, data->rowHeight > 0 ? clientHeight(window) / data->rowHeight : 1);
  int top = data->topRow;
  if (row < top) top = row;
  // Scrolls no further than needed: with 3 whole rows from 0, row 5 makes the top row 3, and rows
  // 3 to 5 show. A row already fully in view changes nothing and causes no repaint.
  if (row >= top + fullRows) top = row - fullRows + 1;
  if (top != data->topRow) {
    data->topRow = top;
    InvalidateRect(window, nullptr, TRUE);
  }
}

// Moves the selection (and the caret with it) to row, or clears it for -1, redrawing the
// rows that change as a list box does: the focus rectangle taken off, the selection
// changed, the focus rectangle put on the new caret row. A click moves the caret even onto
// the row that has it.
void select(HWND window, int row, bool click) {
  ControlData* data = controlData(window);
  int oldSelection = data->selection;
  // Clearing the selection with -1 leaves the caret where it is.
  bool moveCaret = row >= 0 && (row != data->caret || click);
  if (moveCaret && data->focused) {
    // The caret is hidden before its old row is redrawn, so that row's state lacks ODS_FOCUS and
    // the parent takes the rectangle off. It stays hidden while the selection is redrawn and is
    // shown again last, on the new row.
    data->caretHidden = true;
    redrawRow(window, data->caret, ODA_FOCUS);
  }
  if (row >= 0) data->caret = row;
  // Set before the redraws, because rowState reads it: the old row must already count as
  // unselected and the new one as selected.
  data->selection = row;
  if (oldSelection != row) {
    redrawRow(window, oldSelection, ODA_SELECT);
    // Scrolling comes before the new row is drawn, since it decides where that row lies.
    if (row >= 0) scrollIntoView(window, row);
    redrawRow(window, row, ODA_SELECT);
  }
  if (data->caretHidden) {
    data->caretHidden = false;
    redrawRow(window, data->caret, ODA_FOCUS);
  }
}

void paintList(HWND window) {
  paint(window, WM_CTLCOLORLISTBOX, [window](HDC dc, const RECT& client) {
    ControlData* data = controlData(window);
    // The count is read again for each row, as an owner drawing its rows may change the list
    // meanwhile.
    for (int row = data->topRow; row < itemCount(window); ++row) {
      RECT cell = rowRect(window, row);
      if (cell.top >= client.bottom) break;
      if (isOwnerDrawn(window)) {
        // The rows are drawn whole without the focus, which is drawn over its row after.
        data->caretHidden = true;
        drawRow(window, dc, row, ODA_DRAWENTIRE);
        data->caretHidden = false;
        continue;
      }
      // The parent's colours are saved and put back after each row, so the highlight of the
      // selected row does not run on into the next.
      COLORREF text = dc->textColour, back = dc->backColour;
      if (row == data->selection) {
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 120, 215));
      }
      const std::u16string& line = data->items[static_cast<size_t>(row)].text;
      drawControlText(dc, cell.left, cell.top, ETO_CLIPPED | ETO_OPAQUE, &cell, line);
      SetTextColor(dc, text);
      SetBkColor(dc, back);
    }
    // A second pass, after the rows are drawn whole, puts the focus on the caret's row if that row
    // is in view. Its cells are added to the row's and do not replace them.
    if (isOwnerDrawn(window) && data->focused && data->caret >= data->topRow && data->caret < itemCount(window) &&
        rowRect(window, data->caret).top < client.bottom)
      drawRow(window, dc, data->caret, ODA_FOCUS);
  });
}

LRESULT CALLBACK listBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // WM_SETFONT is kept back from the common handling, since a new font here may also change the
  // row height and with it the scroll bar.
  if (message != WM_SETFONT && commonMessage(window, message, wParam, lParam, &result)) return result;
  ControlData* data = controlData(window);
  // Cast through the signed type so that -1 sent as wParam arrives as -1, which means "append" or
  // "no selection" below.
  int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  switch (message) {
    case WM_CREATE:
      // Remembered here because updateScrollBar takes WS_VSCROLL off the style while the items
      // fit, after which the style no longer tells what was asked for.
      data->wantsScrollBar = (window->style & WS_VSCROLL) != 0;
      if (window->style & LBS_OWNERDRAWFIXED) {
        // Measured once, before the list gets its font: the system font's height.
        MEASUREITEMSTRUCT measure = {ODT_LISTBOX, static_cast<UINT>(window->id), 0, 0,
                                     static_cast<UINT>(kSystemFontHeight), 0};
        if (IsWindow(window->parent))
          SendMessageA(window->parent, WM_MEASUREITEM, static_cast<WPARAM>(window->id),
                       reinterpret_cast<LPARAM>(&measure));
        // A parent answering 0 gets rows of 1, which keeps the height usable as a divisor.
        data->rowHeight = measure.itemHeight != 0 ? static_cast<int>(measure.itemHeight) : 1;
      }
      updateScrollBar(window);
      return 0;
    case WM_SETFONT:
      // The font has to be stored before lineHeightOf can measure it. Owner-drawn rows keep the
      // height their parent gave.
      commonMessage(window, message, wParam, lParam, &result);
      if (!isOwnerDrawn(window)) data->rowHeight = lineHeightOf(window);
      updateScrollBar(window);
      return 0;
    case LB_ADDSTRING: {
      // Sorting needs texts to compare, so a list without strings appends even with LBS_SORT.
      int at = (window->style & LBS_SORT) && hasStrings(window) ? sortedPlace(window, lParam) : -1;
      return insertItem(window, at, lParam, LB_ERR);
    }
    case LB_INSERTSTRING:
      return insertItem(window, index, lParam, LB_ERR);
    case LB_DELETESTRING:
      return deleteItem(window, index, LB_ERR);
    case LB_RESETCONTENT:
      resetItems(window);
      return 0;
    case LB_SETCURSEL:
      if (window->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) return LB_ERR;
      if (index < -1 || index >= itemCount(window)) return LB_ERR;
      select(window, index, false);
      // Clearing the selection succeeds but still answers LB_ERR, as Windows does. The parent is
      // not notified of a selection set by message.
      return index == -1 ? LB_ERR : index;
    case LB_GETCURSEL:
      return data->selection;
    case LB_GETCOUNT:
      return itemCount(window);
    case LB_GETTEXT:
      return itemText(window, index, lParam, LB_ERR);
    case LB_GETTEXTLEN:
      if (index < 0 || index >= itemCount(window)) return LB_ERR;
      return hasStrings(window) ? static_cast<LRESULT>(data->items[static_cast<size_t>(index)].text.size())
                                : static_cast<LRESULT>(sizeof(ULONG_PTR));
    case LB_GETITEMDATA:
      if (index < 0 || index >= itemCount(window)) return LB_ERR;
      return static_cast<LRESULT>(data->items[static_cast<size_t>(index)].data);
    case LB_SETITEMDATA:
      if (index < 0 || index >= itemCount(window)) return LB_ERR;
      data->items[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(lParam);
      return TRUE;
    case LB_GETTOPINDEX:
      return data->topRow;
    case LB_GETITEMHEIGHT:
      return data->rowHeight;
    case WM_LBUTTONDOWN: {
      // Read as a signed 16-bit number, since a mouse position may lie above the client area.
      int y = static_cast<int16_t>(HIWORD(lParam));
      // With rows of 16 and topRow 3, a press at y = 40 is on row 3 + 2 = 5.
      int row = data->topRow + (data->rowHeight > 0 ? y / data->rowHeight : 0);
      // The focus comes first, so that select already sees the list as focused and moves the focus
      // rectangle. A press below the last item takes the focus but selects nothing.
      if (!data->focused) SetFocus(window);
      data->pressed = true;
      if (row >= 0 && row < itemCount(window)) select(window, row, true);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Set before the redraw, since the row's state depends on it: gaining the focus draws the
      // rectangle on the caret's row, losing it takes it off.
      data->focused = message == WM_SETFOCUS;
      redrawRow(window, data->caret, ODA_FOCUS);
      return 0;
    case WM_LBUTTONUP:
      if (!data->pressed) return 0;
      data->pressed = false;
      // Sent on release, even when the click fell on the row already selected, but only to a
      // parent that asked with LBS_NOTIFY and only if the list has items.
      if ((window->style & LBS_NOTIFY) && itemCount(window) > 0) notifyParent(window, LBN_SELCHANGE);
      return 0;
    case WM_PAINT:
      paintList(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Shares the list box's item functions but has no rows to draw, no caret and no scrolling of its
// own: it paints just the selected item's text. The selection is therefore set directly and not
// through select.
LRESULT CALLBACK comboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (commonMessage(window, message, wParam, lParam, &result)) return result;
  ControlData* data = controlData(window);
  int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  switch (message) {
    case CB_ADDSTRING:
      return insertItem(window, (window->style & CBS_SORT) ? sortedPlace(window, lParam) : -1, lParam, CB_ERR);
    case CB_INSERTSTRING:
      return insertItem(window, index, lParam, CB_ERR);
    case CB_DELETESTRING:
      return deleteItem(window, index, CB_ERR);
    case CB_RESETCONTENT:
      resetItems(window);
      return CB_OKAY;
    case CB_SETCURSEL:
      if (index < -1 || index >= itemCount(window)) return CB_ERR;
      data->selection = index;
      InvalidateRect(window, nullptr, TRUE);
      // As in the list box, clearing with -1 succeeds and yet answers the error value.
      return index == -1 ? CB_ERR : index;
    case CB_GETCURSEL:
      return data->selection;
    case CB_GETCOUNT:
      return itemCount(window);
    case CB_GETLBTEXT:
      return itemText(window, index, lParam, CB_ERR);
    case CB_GETLBTEXTLEN:
      if (index < 0 || index >= itemCount(window)) return CB_ERR;
      return static_cast<LRESULT>(data->items[static_cast<size_t>(index)].text.size());
    case CB_GETITEMDATA:
      if (index < 0 || index >= itemCount(window)) return CB_ERR;
      return static_cast<LRESULT>(data->items[static_cast<size_t>(index)].data);
    case CB_SETITEMDATA:
      if (index < 0 || index >= itemCount(window)) return CB_ERR;
      data->items[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(lParam);
      return TRUE;
    case WM_PAINT:
      paint(window, WM_CTLCOLOREDIT, [window](HDC dc, const RECT& client) {
        drawLines(dc, client, shownText(window), lineHeightOf(window));
      });
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- Header ----

LRESULT notifyHeader(HWND header, UINT code, int column, HDITEMA* item) {
  // Without a parent the answer is 0, which the callers take as consent. Otherwise the parent's
  // own answer is returned, and since it gets a pointer to the caller's item, it may alter the
  // values the caller goes on to use.
  if (!IsWindow(header->parent)) return 0;
  NMHEADERA notice;
  std::memset(&notice, 0, sizeof notice);
  notice.hdr.hwndFrom = header;
  notice.hdr.idFrom = static_cast<UINT_PTR>(header->id);
  notice.hdr.code = code;
  notice.iItem = column;
  notice.iButton = 0;
  notice.pitem = item;
  return SendMessageA(header->parent, WM_NOTIFY, static_cast<WPARAM>(header->id), reinterpret_cast<LPARAM>(&notice));
}

// A column's text as the header holds it: an A item's through the ANSI code page.
std::u16string columnText(const HDITEMA& item) { return ansiText(item.pszText != nullptr ? item.pszText : ""); }
std::u16string columnText(const HDITEMW& item) { return item.pszText != nullptr ? wideText(item.pszText) : u""; }

template <typename Item>
void applyColumn(HeaderColumn* column, const Item& item) {
  // Only the fields named in the mask are taken, so a change of width leaves text, format and data
  // alone. A negative width becomes 0.
  if (item.mask & HDI_WIDTH) column->width = item.cxy < 0 ? 0 : item.cxy;
  if (item.mask & HDI_TEXT) column->text = columnText(item);
  if (item.mask & HDI_FORMAT) column->format = item.fmt;
  if (item.mask & HDI_LPARAM) column->data = item.lParam;
}

template <typename Item>
LRESULT insertColumn(HWND window, int index, const Item* item) {
  std::vector<HeaderColumn>& columns = controlData(window)->columns;
  // An index past the end appends instead of failing; only a negative one or a missing item is
  // refused. The index really used is returned.
  if (item == nullptr || index < 0) return -1;
  if (index > static_cast<int>(columns.size())) index = static_cast<int>(columns.size());
  HeaderColumn column;
  applyColumn(&column, *item);
  columns.insert(columns.begin() + index, column);
  InvalidateRect(window, nullptr, TRUE);
  return index;
}

// The caller has made sure that cchTextMax is above 0. The text is cut to leave room for the NUL:
// with cchTextMax 4, "Subject" becomes "Sub". The size counts bytes here and UTF-16 units in the
// other overload.
void copyColumnText(const std::u16string& text, HDITEMA* item) {
  std::string bytes = ansiBytes(text);
  size_t size = std::min(bytes.size(), static_cast<size_t>(item->cchTextMax - 1));
  std::memcpy(item->pszText, bytes.data(), size);
  item->pszText[size] = '\0';
}

void copyColumnText(const std::u16string& text, HDITEMW* item) {
  size_t size = std::min(text.size(), static_cast<size_t>(item->cchTextMax - 1));
  std::memcpy(item->pszText, text.data(), size * sizeof(WCHAR));
  item->pszText[size] = 0;
}

template <typename Item>
LRESULT getColumn(HWND window, int index, Item* item) {
  std::vector<HeaderColumn>& columns = controlData(window)->columns;
  if (item == nullptr || index < 0 || index >= static_cast<int>(columns.size())) return FALSE;
  const HeaderColumn& column = columns[static_cast<size_t>(index)];
  if (item->mask & HDI_WIDTH) item->cxy = column.width;
  if (item->mask & HDI_FORMAT) item->fmt = column.format;
  if (item->mask & HDI_LPARAM) item->lParam = column.data;
  // The text is written into the caller's own buffer. Without a buffer or room it is skipped,
  // while the other fields are still filled and the call succeeds.
  if ((item->mask & HDI_TEXT) && item->pszText != nullptr && item->cchTextMax > 0) copyColumnText(column.text, item);
  return TRUE;
}

// A change to a column as the header makes one: the parent may refuse it when asked.
bool changeColumn(HWND header, int index, HDITEMA* item) {
  // Asked before anything changes, so a nonzero answer leaves the column as it was. The item is
  // applied afterwards, with whatever the parent altered in it, and the second notice goes out
  // once the column has its new values. The index must already be checked by the caller.
  if (notifyHeader(header, HDN_ITEMCHANGINGA, index, item) != 0) return false;
  applyColumn(&controlData(header)->columns[static_cast<size_t>(index)], *item);
  notifyHeader(header, HDN_ITEMCHANGEDA, index, item);
  InvalidateRect(header, nullptr, TRUE);
  return true;
}

// The column whose right divider is within a few pixels of x, or -1.
int dividerAt(HWND header, int x) {
  const std::vector<HeaderColumn>& columns = controlData(header)->columns;
  int right = 0, found = -1;
  for (size_t i = 0; i < columns.size(); ++i) {
    right += columns[i].width;
    // The search goes on after a match, so the last of several close dividers wins. With widths
    // 100 and 0 both dividers lie at 100 and the second column is found, which lets a column of no
    // width be pulled open again.
    if (x >= right - 4 && x <= right + 4) found = static_cast<int>(i);
  }
  return found;
}

int rightOf(HWND header, int column) {
  int right = 0;
  for (int i = 0; i <= column; ++i) right += controlData(header)->columns[static_cast<size_t>(i)].width;
  return right;
}

// A divider dragged with the mouse, as the header tracks it: HDN_BEGINTRACKA (which the
// parent may refuse), HDN_TRACKA at each move, HDN_ENDTRACKA, then the column changes.
LRESULT trackDivider(HWND header, UINT message, LPARAM lParam) {
  // The drag lives in three fields between messages: the column tracked, and the mouse position
  // and width at the press. A tracking value of -1 means no drag, and moves and releases are then
  // ignored.
  ControlData* data = controlData(header);
  int x = static_cast<int16_t>(LOWORD(lParam));
  HDITEMA item;
  std::memset(&item, 0, sizeof item);
  item.mask = HDI_WIDTH;
  if (message == WM_LBUTTONDOWN) {
    int column = (header->style & HDS_NOSIZING) ? -1 : dividerAt(header, x);
    if (column < 0) return 0;
    item.cxy = data->columns[static_cast<size_t>(column)].width;
    // A refused start returns before tracking is set, so the moves and the release that follow
    // find no drag.
    if (notifyHeader(header, HDN_BEGINTRACKA, column, &item) != 0) return 0;
    data->tracking = column;
    data->trackX = x;
    data->trackWidth = item.cxy;
    return 0;
  }
  int column = data->tracking;
  if (column < 0 || column >= static_cast<int>(data->columns.size())) return 0;
  // Measured from the press and not from the last move: a width of 80 pressed at x = 100 becomes
  // 110 at x = 130. At x = 10 it would be -10 and is held at 0.
  item.cxy = std::max(0, data->trackWidth + x - data->trackX);
  if (message == WM_MOUSEMOVE) {
    notifyHeader(header, HDN_TRACKA, column, &item);
    return 0;
  }
  // The drag is over before the parent hears of its end, so mouse messages arising in its handler
  // do not continue it.
  data->tracking = -1;
  notifyHeader(header, HDN_ENDTRACKA, column, &item);
  // The parent may have destroyed the header or removed columns in its handler, so both are
  // checked again. The mask is set anew, as the item was in the parent's hands.
  if (IsWindow(header) && column < static_cast<int>(controlData(header)->columns.size())) {
    item.mask = HDI_WIDTH;
    changeColumn(header, column, &item);
  }
  if (IsWindow(header) && IsWindow(header->parent)) {
    NMHDR released = {header, static_cast<UINT_PTR>(header->id), NM_RELEASEDCAPTURE};
    SendMessageA(header->parent, WM_NOTIFY, static_cast<WPARAM>(header->id), reinterpret_cast<LPARAM>(&released));
  }
  return 0;
}

LRESULT CALLBACK headerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (commonMessage(window, message, wParam, lParam, &result)) return result;
  std::vector<HeaderColumn>& columns = controlData(window)->columns;
  int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  HDITEMA* item = reinterpret_cast<HDITEMA*>(lParam);
  // Not asked for on insertion, where an index equal to the count or beyond is allowed.
  bool valid = index >= 0 && index < static_cast<int>(columns.size());
  switch (message) {
    case HDM_GETITEMCOUNT:
      return static_cast<LRESULT>(columns.size());
    case HDM_INSERTITEMA:
      return insertColumn(window, index, item);
    case HDM_INSERTITEMW:
      return insertColumn(window, index, reinterpret_cast<const HDITEMW*>(lParam));
    case HDM_DELETEITEM:
      if (!valid) return FALSE;
      columns.erase(columns.begin() + index);
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    case HDM_GETITEMA:
      return getColumn(window, index, item);
    case HDM_GETITEMW:
      return getColumn(window, index, reinterpret_cast<HDITEMW*>(lParam));
    case HDM_SETITEMA:
      if (item == nullptr || !valid) return FALSE;
      return changeColumn(window, index, item) ? TRUE : FALSE;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      return trackDivider(window, message, lParam);
    case WM_PAINT:
      paint(window, 0, [window](HDC dc, const RECT& client) {
        int x = client.left;
        for (const HeaderColumn& column : controlData(window)->columns) {
          RECT cell = {x, client.top, x + column.width, client.bottom};
          // The text starts 3 pixels inside the column but is clipped to the column's whole cell,
          // so a long title does not run into the next one.
          drawControlText(dc, x + 3, client.top, ETO_CLIPPED, &cell, column.text);
          x += column.width;
        }
      });
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

// Never null: a window that is gone or has no control state gets one shared placeholder, so
// callers need no check. IsWindow is asked first, as the handle is followed only if it is still a
// window. A pointer taken before a message to the parent may be stale after it.
ControlData* controlData(HWND window) {
  static ControlData none;
  ControlData* data = IsWindow(window) ? dynamic_cast<ControlData*>(window->state.get()) : nullptr;
  return data != nullptr ? data : &none;
}

// What a user would see, which is not always the stored text: one asterisk per UTF-16 unit for a
// password edit, the selected item or nothing for a combo box, otherwise the title.
std::u16string shownText(HWND control) {
  if (control->className == "Edit" && (control->style & ES_PASSWORD))
    return std::u16string(control->title.size(), u'*');
  if (control->className == "ComboBox") {
    ControlData* data = controlData(control);
    return data->selection >= 0 ? data->items[static_cast<size_t>(data->selection)].text : u"";
  }
  return control->title;
}

// Replaces the whole text as if the user had typed it anew, taking UTF-8. Returns false with the
// edit unchanged if the window is no edit, is read-only, or is for numbers and the text has
// another character in it.
bool typeInto(HWND edit, const std::string& typed) {
  if (edit->className != "Edit" || (edit->style & ES_READONLY)) return false;
  std::u16string text = utf8Units(typed);
  // What a single-line edit takes from a pasted text ends at its first line break.
  if (!isMultiline(edit)) text = text.substr(0, text.find_first_of(u"\r\n"));
  if (edit->style & ES_NUMBER)
    for (char16_t c : text)
      if (c < '0' || c > '9') return false;
  for (char16_t& c : text) {
    // Only ASCII letters change case; other characters stay as typed.
    if (c >= 0x80) continue;
    if (edit->style & ES_UPPERCASE) c = static_cast<char16_t>(std::toupper(static_cast<unsigned char>(c)));
    if (edit->style & ES_LOWERCASE) c = static_cast<char16_t>(std::tolower(static_cast<unsigned char>(c)));
  }
  // The limit counts UTF-16 units and cuts the text without failing. The title is then written
  // directly, since WM_SETTEXT would ignore the limit and give a multi-line edit no notices.
  size_t limit = controlData(edit)->limit;
  if (text.size() > limit) text.resize(limit);
  edit->title = text;
  InvalidateRect(edit, nullptr, TRUE);
  notifyParent(edit, EN_UPDATE);
  notifyParent(edit, EN_CHANGE);
  return true;
}

bool clickRow(HWND list, int row) {
  if (row < 0 || row >= itemCount(list)) return false;
  if (list->className == "ComboBox") {
    controlData(list)->selection = row;
    InvalidateRect(list, nullptr, TRUE);
    notifyParent(list, CBN_SELCHANGE);
    return true;
  }
  // The row is scrolled into view first, so the position computed from rowRect lies in the client
  // area. One pixel inside the row's corner is enough for the list to find the same row again from
  // the mouse position.
  scrollIntoView(list, row);
  RECT cell = rowRect(list, row);
  LPARAM at = MAKELONG(1, static_cast<WORD>(cell.top + 1));
  SendMessageA(list, WM_LBUTTONDOWN, 0x0001, at);
  SendMessageA(list, WM_LBUTTONUP, 0, at);
  return true;
}

bool dragHeaderDivider(HWND header, int column, int width) {
  ControlData* data = controlData(header);
  if (column < 0 || column >= static_cast<int>(data->columns.size()) || width < 0) return false;
  int from = rightOf(header, column);
  if (dividerAt(header, from) != column) return false;  // another divider lies on it
  // The mouse moves by the difference in width: a divider at 150 of a column 50 wide, to become
  // 80, goes to 180.
  int to = from + width - data->columns[static_cast<size_t>(column)].width;
  SendMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(static_cast<WORD>(from), 2));
  // The press records the column only if the header allows sizing and the parent agreed, so
  // tracking tells whether the drag began.
  if (!IsWindow(header) || controlData(header)->tracking != column) return false;  // refused
  SendMessageA(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(static_cast<WORD>(to), 2));
  SendMessageA(header, WM_LBUTTONUP, 0, MAKELONG(static_cast<WORD>(to), 2));
  // True means the drag was carried through; the parent may still have refused the final change of
  // width.
  return true;
}

// Picks the messages whose lParam or answer concerns an item's text and so depends on the
// character set. A list without strings is left out, because its lParam is a plain value that must
// not be converted.
bool isItemTextMessage(HWND control, UINT message) {
  bool list = control->className == "ListBox", combo = control->className == "ComboBox";
  switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_GETTEXT:
    case LB_GETTEXTLEN:
      return list && hasStrings(control);
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_GETLBTEXT:
    case CB_GETLBTEXTLEN:
      return combo;
    default:
      return false;
  }
}

LRESULT sendItemTextFromAnsi(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != LB_GETTEXT && message != LB_GETTEXTLEN && message != CB_GETLBTEXT && message != CB_GETLBTEXTLEN) {
    // The converted text lives until this function returns, which is enough, as the control copies
    // it into its item. A null pointer is passed on as null.
    std::u16string text = ansiText(lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
    return control->proc(control, message, wParam, lParam != 0 ? reinterpret_cast<LPARAM>(text.c_str()) : 0);
  }
  // Reading: the item in the control's UTF-16, given in the ANSI code page. The length an A
  // caller is told is that of the bytes it will get.
  bool list = control->className == "ListBox";
  // The length is asked for first to size the buffer, with one unit more for the NUL. A negative
  // answer is the control's error for a bad index and goes back unchanged.
  LRESULT units = control->proc(control, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, wParam, 0);
  if (units < 0) return units;
  std::vector<WCHAR> text(static_cast<size_t>(units) + 1, 0);
  control->proc(control, list ? LB_GETTEXT : CB_GETLBTEXT, wParam, reinterpret_cast<LPARAM>(text.data()));
  std::string bytes = ansiBytes(std::u16string(text.data(), static_cast<size_t>(units)));
  if (message == LB_GETTEXTLEN || message == CB_GETLBTEXTLEN) return static_cast<LRESULT>(bytes.size());
  if (lParam == 0) return list ? LB_ERR : CB_ERR;
  std::memcpy(reinterpret_cast<char*>(lParam), bytes.c_str(), bytes.size() + 1);
  return static_cast<LRESULT>(bytes.size());
}

// Every standard control takes its texts as UTF-16, as Windows' do.
void addControlClasses(const std::function<void(const char*, WNDPROC, int, bool)>& add) {
  add("Static", staticProc, 0, true);
  add("Edit", editProc, 0, true);
  add("Button", buttonProc, 0, true);
  add("ListBox", listBoxProc, 0, true);
  add("ComboBox", comboBoxProc, 0, true);
}

void registerHeaderClass() { registerSystemClass(WC_HEADERA, headerProc, 0); }

}  // namespace standin

void InitCommonControls(void) { standin::registerHeaderClass(); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
  // The size must match exactly, or nothing is registered. Of the class flags only
  // ICC_LISTVIEW_CLASSES has an effect, since the header belongs to that set; others are accepted
  // and still answer TRUE.
  if (controls == nullptr || controls->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  if (controls->dwICC & ICC_LISTVIEW_CLASSES) standin::registerHeaderClass();
  return TRUE;
}
