// The stand-in's dialog manager: modal dialogs built from the templates of the resource
// script, their default dialog procedure, the nested modal loop that keeps the thread's
// other messages flowing, the dialog-item functions, and the modal moments of the boxes
// and menus the stand-in answers at once.
#include "standin/dialogs.h"

#include <cstring>

#include "standin/controls.h"

namespace standin {

namespace {

// Runs modal dialogs in the place of Windows' dialog manager. DialogBoxParamA reads a template,
// lets createDialog build the hidden window and its controls, sends WM_INITDIALOG, disables the
// owner and stays in runLoop until EndDialog sets the flag in the ModalRun on its stack frame.
// Messages for the dialog enter dialogWindowProc, which asks the dialog procedure first and falls
// back on defaultDialogMessage. DialogData belongs to the dialog window and holds its state, while
// dialogStack lists the open dialogs, innermost last.
const char kDialogClass[] = "#32770";

// Rounds to the nearest integer, halves away from zero, for a positive denominator: 7 * 6 / 4 is
// 10.5 and gives (42 + 2) / 4 = 11, and -7 gives -11. The 64-bit product cannot overflow.
int mulDiv(int value, int numerator, int denominator) {
  long long product = static_cast<long long>(value) * numerator;
  long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// A horizontal unit is a quarter of baseX, a vertical one an eighth of baseY. With a base of 6 by
// 13, the point (7, 7) becomes (11, 11): 42 / 4 rounds up, 91 / 8 rounds down.
RECT toPixels(const DialogData& data, const RECT& units) {
  return RECT{mulDiv(units.left, data.baseX, 4), mulDiv(units.top, data.baseY, 8),
              mulDiv(units.right, data.baseX, 4), mulDiv(units.bottom, data.baseY, 8)};
}

bool menuIsTracked = false;

// The messages whose answer is the dialog procedure's result itself rather than the one it
// left in DWLP_MSGRESULT.
bool answersDirectly(UINT message) {
  // The WM_CTLCOLOR* messages are numbered consecutively, so the range also takes in those for
  // edits, list boxes, buttons and the dialog. Their answer is a brush handle, which must reach
  // the sender unchanged.
  return (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) || message == WM_INITDIALOG ||
         message == 0x0039 /* WM_COMPAREITEM */ || message == 0x002E /* WM_VKEYTOITEM */ ||
         message == 0x002F /* WM_CHARTOITEM */ || message == 0x0037 /* WM_QUERYDRAGICON */;
}

HWND defaultButton(HWND dialog) {
  for (HWND child : childrenOf(dialog))
    if (child->className == "Button" && buttonType(child) == BS_DEFPUSHBUTTON) return child;
  return nullptr;
}

// What the dialog manager does for a message the dialog procedure left alone.
LRESULT defaultDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogData* data = dialogData(dialog);
  switch (message) {
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      // A disabled Cancel button means the dialog may not be cancelled now, so closing only beeps.
      if (cancel != nullptr && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return 0;
      }
      // Posted rather than sent, so WM_CLOSE returns before the dialog procedure sees the command.
      // Without a Cancel button the command still goes out, with a null handle.
      PostMessageA(dialog, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command itself, so they are masked off: 0xF063 still
      // counts as SC_CLOSE, 0xF060.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(dialog, WM_CLOSE, 0, 0);
      return 0;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      LRESULT brush = SendMessageA(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog));
      // The dialog procedure may have destroyed the dialog while answering, and data belongs to
      // the window, so it must not be touched then.
      if (!IsWindow(dialog)) return 1;
      data->brush = reinterpret_cast<HBRUSH>(brush);
      // Read after the send, because the dialog procedure sets the background colour on this same
      // device context while answering.
      data->backColour = dc->backColour;
      RECT client;
      GetClientRect(dialog, &client);
      // With no brush from the dialog procedure the face colour is painted, yet data->brush stays
      // null, so dialogBrush reports the answer and not the brush used.
      FillRect(dc, &client, brush != 0 ? data->brush : faceBrush());
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(dialog, &paint);
      SendMessageA(dialog, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
      EndPaint(dialog, &paint);
      return 0;
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(data != nullptr ? data->font : nullptr);
    // createDialog has already stored the font in DialogData when it sends this, so there is
    // nothing to keep.
    case WM_SETFONT:
      return 0;
    default:
      return DefWindowProcA(dialog, message, wParam, lParam);
  }
}

// The dialog class's window procedure: the dialog procedure first, the dialog manager's
// default when it answers FALSE.
LRESULT CALLBACK dialogWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogData* data = dialogData(dialog);
  // Messages sent while CreateWindowExA is still running arrive before createDialog has attached
  // the data; they get the default handling and the dialog procedure does not see them.
  if (data != nullptr && data->proc != nullptr) {
    INT_PTR answer = data->proc(dialog, message, wParam, lParam);
    if (!IsWindow(dialog)) return answer;
    // A nonzero answer means handled. For WM_NOTIFY, for instance, the sender gets what the
    // procedure stored in DWLP_MSGRESULT, not its TRUE.
    if (answer != 0) return answersDirectly(message) ? answer : GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
  }
  return defaultDialogMessage(dialog, message, wParam, lParam);
}

void dispatch(HWND dialog, const MSG& msg) {
  if (!IsDialogMessageA(dialog, &msg)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// The modal loop: every message of the thread is dispatched; each time the queue runs dry
// after a message, the owner hears WM_ENTERIDLE and the test's handler has its turn.
void runLoop(HWND dialog, ModalRun* run) {
  // Starts true so that the handler gets a turn even if no message was ever queued.
  bool idle = true;
  while (!run->ended && IsWindow(dialog)) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The quit is meant for the outer loops too, so it is posted again before this loop leaves;
      // otherwise they would keep running.
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      dispatch(dialog, msg);
      idle = true;
      continue;
    }
    // One turn for each time the queue runs dry. Clearing the flag first makes the next empty pass
    // wait in GetMessageA instead of calling the handler again; the continue lets messages posted
    // by the owner or handler be taken first.
    if (idle) {
      idle = false;
      if (IsWindow(run->owner))
        SendMessageA(run->owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog));
      // The owner may have ended or destroyed the dialog while handling WM_ENTERIDLE.
      if (!run->ended && IsWindow(dialog)) dialogIdle(dialog);
      continue;
    }
    // GetMessageA returns zero for WM_QUIT, which is passed on here as in the branch above.
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    dispatch(dialog, msg);
    idle = true;
  }
}

// The owner and its controls repaint where the hidden dialog uncovered them.
void uncoverOwner(HWND owner) {
  if (!IsWindow(owner) || !isShown(owner)) return;
  InvalidateRect(owner, nullptr, TRUE);
  for (HWND child : childrenOf(owner))
    if (isShown(child)) InvalidateRect(child, nullptr, TRUE);
}

void enableOwner(ModalRun* run) {
  // Only an owner that this run disabled is enabled, so one that was disabled beforehand stays so.
  // Clearing the flag makes the second call, from DialogBoxParamA after EndDialog, do nothing.
  if (run->ownerDisabled && IsWindow(run->owner)) EnableWindow(run->owner, TRUE);
  run->ownerDisabled = false;
}

// Makes the dialog window and its controls; null when a control's class is not registered
// (the dialog and what was made of it are destroyed again).
HWND createDialog(HINSTANCE instance, int number, const DialogTemplate& form, HWND owner, DLGPROC proc) {
  // Owned by hand until state.reset below hands it to the window; a failed CreateWindowExA must
  // therefore delete it.
  DialogData* data = new DialogData;
  data->proc = proc;
  data->templateId = number;
  // A negative height asks for a character height rather than a cell height: 8 points at 96 DPI
  // are 768 / 72, rounded to 11, so -11.
  LOGFONTA logFont;
  std::memset(&logFont, 0, sizeof logFont);
  // The template's points at the screen's DPI: dialog units grow with it.
  logFont.lfHeight = -mulDiv(form.fontPoints, static_cast<int>(standin::screenDpi()), 72);
  logFont.lfWeight = FW_NORMAL;
  // Copies at most LF_FACESIZE - 1 characters; the memset above leaves the last byte as the
  // terminator.
  std::strncpy(logFont.lfFaceName, form.fontFace.c_str(), LF_FACESIZE - 1);
  HDC screen = GetDC(nullptr);
  // A template without a point size makes no font of its own: a stock object is measured instead,
  // and WM_SETFONT is not sent.
  if (form.fontPoints != 0) {
    data->font = CreateFontIndirectA(&logFont);
    SelectObject(screen, data->font);
  } else {
    SelectObject(screen, GetStockObject(-1));
  }
  TEXTMETRICA metrics;
  GetTextMetricsA(screen, &metrics);
  ReleaseDC(nullptr, screen);
  data->baseX = metrics.tmAveCharWidth;
  data->baseY = metrics.tmHeight;

  RECT pixels = toPixels(*data, form.units);
  int x = pixels.left, y = pixels.top;
  // The template's position is an offset from the owner's window corner, unless DS_ABSALIGN or a
  // missing owner makes it a screen position.
  if (IsWindow(owner) && !(form.style & DS_ABSALIGN)) {
    RECT ownerRect;
    GetWindowRect(owner, &ownerRect);
    x += ownerRect.left;
    y += ownerRect.top;
  }
  int width = pixels.right - pixels.left, height = pixels.bottom - pixels.top;
  // The template gives the client size, so the frame and caption are added around it: 200 by 100
  // with a frame of 4 and a caption of 19 becomes 208 by 127.
  if (form.style & WS_CAPTION) {
    width += 2 * GetSystemMetrics(SM_CXFRAME);
    height += 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
  }
  // WS_VISIBLE is held back; DialogBoxParamA shows the dialog once WM_INITDIALOG has filled it in.
  HWND dialog = CreateWindowExA(0, kDialogClass, form.caption.c_str(), form.style & ~WS_VISIBLE, x, y,
                                width, height, owner, nullptr, instance, nullptr);
  if (dialog == nullptr) {
    delete data;
    return nullptr;
  }
  dialog->state.reset(data);
  SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  if (data->font != nullptr) SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(data->font), 0);
  for (const ControlTemplate& control : form.controls) {
    // The dialog procedure is already attached, and messages sent while controls are made can
    // reach it. If it destroyed the dialog, data is gone too.
    if (!IsWindow(dialog)) return nullptr;
    RECT at = toPixels(*data, control.units);
    if (control.className == "Static" && (control.style & 0x1F) == SS_ICON)
      at = RECT{at.left, at.top, at.left + 32, at.top + 32};  // an icon control takes its icon's size
    // As Windows' dialog manager does, a bordered control gets a sunken client edge instead.
    DWORD style = control.style, exStyle = 0;
    if (style & WS_BORDER) {
      style &= ~WS_BORDER;
      exStyle |= WS_EX_CLIENTEDGE;
    }
    HWND made = CreateWindowExA(exStyle, control.className.c_str(), control.text.c_str(), style, at.left,
                                at.top, at.right - at.left, at.bottom - at.top, dialog,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance, nullptr);
    if (made == nullptr) {
      DestroyWindow(dialog);
      return nullptr;
    }
    // Both vectors must grow together, since dialogControls reads them at the same index.
    data->controls.push_back(made);
    data->units.push_back(control.units);
    if (data->font != nullptr) SendMessageA(made, WM_SETFONT, reinterpret_cast<WPARAM>(data->font), 0);
  }
  return IsWindow(dialog) ? dialog : nullptr;
}

// The first control a user could tab to: visible, enabled, with WS_TABSTOP.
HWND firstTabStop(HWND dialog) {
  // Tests each control's own flags: the dialog is still hidden at this point, so IsWindowVisible
  // would be false for its controls.
  for (HWND child : childrenOf(dialog))
    if ((child->style & WS_TABSTOP) && child->visible && !(child->style & WS_DISABLED)) return child;
  return nullptr;
}

void dispatchQueued() {
  // The bound stops the drain when handlers keep posting new messages. WM_QUIT ends it early and
  // is posted again for the loop it is meant for.
  for (int count = 0; count < 100000; ++count) {
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return;
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace

DialogData::~DialogData() {
  // WM_SETFONT passes the handle without ownership, so the font is deleted here and not by the
  // controls.
  if (font != nullptr) DeleteObject(font);
}

DialogData* dialogData(HWND window) {
  // Windows of other classes may keep another type in state; the cast gives null for them, so this
  // also serves as the test for being a dialog.
  return IsWindow(window) ? dynamic_cast<DialogData*>(window->state.get()) : nullptr;
}

std::vector<HWND>& dialogStack() {
  static std::vector<HWND> open;
  return open;
}

void addSystemClasses(const std::function<void(const char*, WNDPROC, int, bool)>& add) {
  // There must be room for the three pointer-sized slots DWLP_MSGRESULT, DWLP_DLGPROC and
  // DWLP_USER: 24 bytes with 8-byte pointers.
  add(kDialogClass, dialogWindowProc, DLGWINDOWEXTRA > 3 * sizeof(LONG_PTR) ? DLGWINDOWEXTRA : 3 * sizeof(LONG_PTR),
      false);
  addControlClasses(add);
}

// Waiting messages are dispatched while the owner is disabled and before the answer is worked out,
// so their handlers see the owner as it is under a modal box. Either step may destroy the owner,
// hence the second IsWindow test, and an owner already disabled stays disabled.
void modalMoment(HWND owner, bool disableOwner, const std::function<void()>& answer) {
  bool disabled = false;
  if (disableOwner && IsWindow(owner) && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    disabled = true;
  }
  dispatchQueued();
  answer();
  if (disabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  uncoverOwner(owner);  // the box or menu that covered it is gone
}

bool menuTracking() { return menuIsTracked; }
void setMenuTracking(bool tracking) { menuIsTracked = tracking; }

}  // namespace standin

using standin::DialogData;
using standin::dialogData;

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM parameter) {
  // Only numbered templates are supported, not named ones; -1 reports that no dialog was started.
  if (proc == nullptr || templateName == nullptr || !IS_INTRESOURCE(templateName)) return -1;
  if (owner != nullptr && !IsWindow(owner)) return -1;
  int number = static_cast<int>(reinterpret_cast<UINT_PTR>(templateName));
  standin::DialogTemplate form;
  if (!standin::readDialogTemplate(number, &form)) return -1;
  HWND dialog = standin::createDialog(instance, number, form, owner, proc);
  if (dialog == nullptr) return -1;
  standin::ModalRun run;
  run.owner = owner;
  // The run and the stack entry must be in place before WM_INITDIALOG, because the dialog
  // procedure may call EndDialog there, which fails without a run.
  dialogData(dialog)->run = &run;
  standin::dialogStack().push_back(dialog);
  HWND focus = standin::firstTabStop(dialog);
  HWND focusBefore = GetFocus();
  // Nonzero: the focus goes to the control WM_INITDIALOG proposed.
  if (SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), parameter) != 0 && IsWindow(focus))
    SetFocus(focus);
  // A dialog ended during WM_INITDIALOG is not shown, and its owner is not disabled.
  if (!run.ended && IsWindow(dialog)) {
    if (IsWindow(owner) && IsWindowEnabled(owner)) {
      EnableWindow(owner, FALSE);
      run.ownerDisabled = true;
    }
    ShowWindow(dialog, 1);
    standin::runLoop(dialog, &run);
  }
  std::vector<HWND>& open = standin::dialogStack();
  for (auto it = open.begin(); it != open.end(); ++it) {
    if (*it == dialog) {
      open.erase(it);
      break;
    }
  }
  // Needed when the loop stopped through WM_QUIT or the dialog's destruction, where EndDialog has
  // not enabled the owner.
  standin::enableOwner(&run);
  if (IsWindow(dialog)) {
    // run lives on this stack frame. With the pointer cleared, an EndDialog call made during
    // destruction returns FALSE.
    dialogData(dialog)->run = nullptr;
    DestroyWindow(dialog);
  }
  // The focus goes back where it was before the dialog took it.
  if (GetFocus() == nullptr && IsWindow(focusBefore)) SetFocus(focusBefore);
  else if (GetFocus() == nullptr && IsWindow(owner)) SetFocus(owner);
  return run.result;
}

// Ends the dialog's loop after the message being handled; the owner is enabled at once.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogData* data = dialogData(dialog);
  if (data == nullptr || data->run == nullptr) return FALSE;
  // Only marks the run. The window lives on until DialogBoxParamA destroys it, so the dialog
  // procedure can still read its controls after this call.
  data->run->ended = true;
  data->run->result = result;
  // Comes before the focus moves, since Windows gives no focus to a disabled window.
  standin::enableOwner(data->run);
  // The owner becomes active again and takes the focus from the dialog's controls.
  HWND focus = GetFocus();
  while (focus != nullptr && focus != dialog && standin::isChild(focus)) focus = focus->parent;
  if (focus == dialog) SetFocus(IsWindow(data->run->owner) ? data->run->owner : nullptr);
  // Noted before hiding: a dialog ended in WM_INITDIALOG covered nothing, so its owner needs no
  // repaint.
  bool shown = IsWindowVisible(dialog) != FALSE;
  ShowWindow(dialog, SW_HIDE);
  if (shown) standin::uncoverOwner(data->run->owner);
  return TRUE;
}

BOOL IsDialogMessageA(HWND dialog, const MSG* msg) {
  // Just Enter and Escape are handled below; other keys, Tab among them, return FALSE and are
  // dispatched normally.
  if (msg == nullptr || msg->message != WM_KEYDOWN || !IsWindow(dialog)) return FALSE;
  HWND target = msg->hwnd;
  while (target != nullptr && target != dialog && standin::isChild(target)) target = target->parent;
  if (target != dialog) return FALSE;
  if (msg->wParam == VK_RETURN) {
    // A push button with the focus is the default one while it has it.
    HWND focus = GetFocus();
    bool pushFocused = focus != nullptr && focus->parent == dialog && focus->className == "Button" &&
                       (standin::buttonType(focus) == BS_PUSHBUTTON || standin::buttonType(focus) == BS_DEFPUSHBUTTON);
    HWND button = pushFocused ? focus : standin::defaultButton(dialog);
    // With the focus in an edit and a default button of id 5, the dialog gets WM_COMMAND for 5.
    // With no default button the id is IDOK, and a control with that id, if there is one, decides
    // whether the command may go out.
    int id = button != nullptr ? button->id : IDOK;
    if (button == nullptr) button = GetDlgItem(dialog, IDOK);
    if (button == nullptr || IsWindowEnabled(button))
      SendMessageA(dialog, WM_COMMAND, MAKELONG(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return TRUE;
  }
  if (msg->wParam == VK_ESCAPE) {
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    // A disabled Cancel button swallows the key: TRUE is returned but no command is sent.
    if (cancel == nullptr || IsWindowEnabled(cancel))
      SendMessageA(dialog, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
    return TRUE;
  }
  return FALSE;
}

HWND GetDlgItem(HWND dialog, int id) {
  if (!IsWindow(dialog)) return nullptr;
  // Searches direct children only; of several with the same id, the first wins.
  for (HWND child : standin::childrenOf(dialog))
    if (child->id == id) return child;
  return nullptr;
}

int GetDlgCtrlID(HWND control) {
  return IsWindow(control) && standin::isChild(control) ? control->id : 0;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  // A missing control gives 0, the same as a control that answers 0.
  return control != nullptr ? SendMessageA(control, message, wParam, lParam) : 0;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr ? SendMessageW(control, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr ? SetWindowTextA(control, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size) {
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) {
    // Leaves an empty string, so that a caller who ignores the result does not read old buffer
    // contents.
    if (text != nullptr && size > 0) text[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(control, text, size));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return FALSE;
  SendMessageA(control, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  // A missing control reads as BST_UNCHECKED, which is 0.
  return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  if (!IsWindow(dialog)) return FALSE;
  // Goes by id, not by the group style: for 10 to 12 with 11 chosen, 10 and 12 are cleared and 11
  // is checked. A checkId outside the range clears them all.
  for (HWND child : standin::childrenOf(dialog))
    if (child->id >= firstId && child->id <= lastId)
      SendMessageA(child, BM_SETCHECK, child->id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  DialogData* data = dialogData(dialog);
  if (data == nullptr || rect == nullptr) return FALSE;
  *rect = standin::toPixels(*data, *rect);
  return TRUE;
}

HWND GetActiveWindow(void) {
  std::vector<HWND>& open = standin::dialogStack();
  // Innermost first. A dialog that EndDialog has hidden stays listed until its loop returns, so
  // the visibility test passes over it to the one outside.
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    if (IsWindow(*it) && IsWindowVisible(*it)) return *it;
  return GetForegroundWindow();
}
