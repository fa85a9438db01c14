// The Messages dialog: one owner-drawn row per fetched header text of a mailbox, in the
// columns of the header control above the rows, and a preview of the selected text.
#include <cstring>
#include <new>

#include "core/charsets.h"
#include "core/header_text.h"
#include "core/limits.h"
#include "core/mail_server.h"
#include "core/mime_preview.h"
#include "core/wide_text.h"
#include "toolkit/cell_text.h"
#include "toolkit/dialog.h"
#include "toolkit/dpi.h"
#include "ui/dialogs.h"
#include "core/header_parser.h"
#include "ui/messages_dialog.h"

int GLBShowHeaders = 0;

const zViewColumn VIEW_COLUMNS[VIEW_COLUMN_COUNT] = {
    {"To", 100}, {"From", 160}, {"Subject", 180}, {"Date", 100}};

namespace {

enum { CMD_SHOW_MESSAGE = 198, CMD_FILL_LIST = 199 };

const COLORREF kRowGrey = RGB(192, 192, 192);
const COLORREF kBlack = RGB(0, 0, 0);

zMailMessages* gMessages = nullptr;

// The stored text of row n, looked up afresh: a check may add entries while the dialog is
// open.
const char* rowText(int32_t row) {
  if (gMessages == nullptr || row < 0 || row >= gMessages->mCount) return nullptr;
  zMailMessage* message = gMessages->at(row);
  return message != nullptr ? message->mText.mpChars : nullptr;
}

void drawRow(HWND dialog, const DRAWITEMSTRUCT* item) {
  if (item->itemID == static_cast<UINT>(-1)) return;
  const char* text = rowText(static_cast<int32_t>(item->itemID));
  if (text == nullptr) return;
  HDC dc = item->hDC;
  RECT row = item->rcItem;
  SetBkColor(dc, kRowGrey);
  SetTextColor(dc, kBlack);
  if (item->itemAction & ODA_DRAWENTIRE) {
    int x = row.left;
    for (int column = 0; column < VIEW_COLUMN_COUNT; ++column) {
      zHeaderCursor cursor = {text, text};
      const char* value = findHeaderValue(&cursor, VIEW_COLUMNS[column].name);
      int32_t length = 0;
      if (value != nullptr) {
        length = headerValueLength(&cursor);
      } else {
        value = "unknown";
        length = 7;
      }
      WCHAR cellText[WORK_AREA_SIZE];
      cellText[0] = ' ';
      int32_t written = 1 + decodeHeaderText(value, length, cellText + 1, WORK_AREA_SIZE - 1);
      RECT cell = {x, row.top, x + getHeaderColumnWidth(dialog, IDC_HEADER, column), row.bottom};
      drawCellText(dc, cell.left + 3, cell, cellText, written);
      x = cell.right;
    }
    if (x < row.right) {
      RECT rest = {x, row.top, row.right, row.bottom};
      FillRect(dc, &rest, reinterpret_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    }
    if (item->itemState & ODS_SELECTED) InvertRect(dc, &row);
    if (item->itemState & ODS_FOCUS) DrawFocusRect(dc, &row);
  } else {
    if (item->itemAction & ODA_SELECT) InvertRect(dc, &row);
    if (item->itemAction & ODA_FOCUS) DrawFocusRect(dc, &row);
  }
}

void showMessage(HWND dialog) {
  LRESULT selected = lbGetCurSel(dialog, IDC_MESSAGE_LIST);
  if (selected == LB_ERR) return;
  const char* text = rowText(static_cast<int32_t>(selected));
  if (text == nullptr) return;
  // A bare line end may become CR LF: twice the bytes is room for every reading.
  int32_t length = static_cast<int32_t>(std::strlen(text));
  int32_t capacity = 2 * length + 1;
  WCHAR* shown = new (std::nothrow) WCHAR[static_cast<size_t>(capacity)];
  if (shown == nullptr) return;
  if (GLBShowHeaders) {
    // The whole text as sent, read as unlabelled text, with what is not shown replaced.
    zWideText whole(shown, capacity);
    appendCharsetText(&whole, CODE_PAGE_UNLABELLED, text, length, zCharsetRead::Lenient);
    replaceUnshown(whole.mpOut, whole.mLength, zShownText::Lines);
    whole.finish();
  } else {
    decodeMessagePreview(text, length, shown, capacity);
  }
  setItemText(dialog, IDC_PREVIEW, shown);
  delete[] shown;
}

void fillList(HWND dialog) {
  lbResetContent(dialog, IDC_MESSAGE_LIST);
  if (gMessages == nullptr) return;
  // The list holds no strings: what it keeps of each row is the text pointer as item data.
  for (int32_t i = 0; i < gMessages->mCount; ++i) lbAddString(dialog, IDC_MESSAGE_LIST, rowText(i));
}

INT_PTR init(HWND dialog, zMailServer* mailbox) {
  applyDialogFont(dialog);
  gMessages = mailbox != nullptr ? &mailbox->mMessages : nullptr;
  // The widths are those of 96 DPI, scaled to the dialog's as its dialog units are.
  UINT dpi = windowDpi(dialog);
  for (int i = 0; i < VIEW_COLUMN_COUNT; ++i)
    insertHeaderColumn(dialog, IDC_HEADER, i, scaledToDpi(VIEW_COLUMNS[i].width, dpi), VIEW_COLUMNS[i].name);
  checkButton(dialog, IDC_SHOW_HEADERS, GLBShowHeaders ? BST_CHECKED : BST_UNCHECKED);
  SendMessageA(dialog, WM_COMMAND, CMD_FILL_LIST, 0);
  SendMessageA(dialog, WM_COMMAND, CMD_SHOW_MESSAGE, 0);
  return TRUE;
}

INT_PTR command(HWND dialog, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case IDCANCEL:
      gMessages = nullptr;
      EndDialog(dialog, 0);
      break;
    case IDC_MESSAGE_LIST:
      if (HIWORD(wParam) == LBN_SELCHANGE) showMessage(dialog);
      break;
    case IDC_SHOW_HEADERS:
      GLBShowHeaders = isButtonChecked(dialog, IDC_SHOW_HEADERS) == BST_CHECKED;
      showMessage(dialog);
      break;
    case CMD_SHOW_MESSAGE:
      showMessage(dialog);
      break;
    case CMD_FILL_LIST:
      fillList(dialog);
      break;
    default:
      break;
  }
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK DlgViewMessages(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR brush = 0;
  if (answerDialogColour(message, wParam, &brush)) return brush;
  switch (message) {
    case WM_INITDIALOG:
      return init(dialog, reinterpret_cast<zMailServer*>(lParam));
    case WM_DRAWITEM:
      drawRow(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* notice = reinterpret_cast<const NMHDR*>(lParam);
      // A divider was dragged and released: the rows are drawn again with the new widths.
      if (notice->idFrom == IDC_HEADER && notice->code == static_cast<UINT>(HDN_ENDTRACKA))
        InvalidateRect(GetDlgItem(dialog, IDC_MESSAGE_LIST), nullptr, FALSE);
      return FALSE;
    }
    case WM_COMMAND:
      return command(dialog, wParam);
    default:
      return FALSE;
  }
}
