// The test driver of the stand-in's dialogs: what an open dialog shows, and the user's
// actions on it, each refused where a user could not act.
#include "standin/dialog_driver.h"

#include "standin/controls.h"
#include "standin/dialogs.h"

namespace standin {

namespace {

// Reads open modal dialogs and acts on them for a test. The modal loop calls dialogIdle, which
// passes the dialog to the stored handler or, without one, cancels it. From the handler a test
// calls the user actions, which check through takesInput or usableControl that the dialog and
// control accept input, then send messages or call the control code directly. The reading
// functions take their values from DialogData and the control windows without that check.
std::function<void(HWND)>& dialogHandler() {
  static std::function<void(HWND)> handler;
  return handler;
}

// A dialog stays on the stack until its modal loop has returned, so a handle destroyed in the
// meantime can still be listed; IsWindow sorts that out.
bool isOpen(HWND dialog) {
  for (HWND open : dialogStack())
    if (open == dialog) return IsWindow(dialog) != FALSE;
  return false;
}

// A dialog that takes the user's input now: open, shown, enabled, no popup menu tracked.
bool takesInput(HWND dialog) {
  // While a dialog opened from this one runs, this one is disabled as its owner, so input aimed at
  // the outer dialog is refused.
  return isOpen(dialog) && IsWindowVisible(dialog) && IsWindowEnabled(dialog) && !menuTracking();
}

// The control a user could act on: present, of the class asked for, shown and enabled.
HWND usableControl(HWND dialog, int id, const char* className) {
  if (!takesInput(dialog)) return nullptr;
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr || !IsWindowVisible(control) || !IsWindowEnabled(control)) return nullptr;
  // A null className accepts any class; userSelectRow relies on this and checks its two classes
  // itself.
  if (className != nullptr && control->className != className) return nullptr;
  return control;
}

ControlState stateOf(HWND control, const RECT& units) {
  ControlData* data = controlData(control);
  ControlState state;
  state.id = control->id;
  state.className = control->className;
  state.style = control->style;
  state.units = units;
  state.pixels = control->rect;
  state.text = utf8Text(shownText(control));
  state.enabled = IsWindowEnabled(control) != FALSE;
  state.visible = control->visible;
  state.check = control->className == "Button" ? static_cast<int>(SendMessageA(control, BM_GETCHECK, 0, 0)) : 0;
  state.font = data->font;
  state.brush = data->brush;
  state.backColour = data->backColour;
  state.exStyle = control->exStyle;
  return state;
}

}  // namespace

void setDialogHandler(std::function<void(HWND dialog)> handler) { dialogHandler() = std::move(handler); }

void dialogIdle(HWND dialog) {
  std::function<void(HWND)> handler = dialogHandler();  // a copy: the handler may replace itself
  if (handler) {
    handler(dialog);
    return;
  }
  userPressEscape(dialog);
  // A dialog that ignores Escape is still cancelled, so that a test without a handler ends.
  DialogData* data = dialogData(dialog);
  // Looked up after Escape, whose command may have ended or destroyed the dialog. Testing ended
  // keeps the result the dialog procedure gave from being replaced by 0.
  if (data != nullptr && data->run != nullptr && !data->run->ended) EndDialog(dialog, 0);
}

int dialogTemplateId(HWND dialog) {
  DialogData* data = dialogData(dialog);
  return data != nullptr ? data->templateId : 0;
}

std::vector<HWND> openDialogs() { return dialogStack(); }

std::string dialogCaption(HWND dialog) { return dialogData(dialog) != nullptr ? utf8Text(dialog->title) : ""; }

HBRUSH dialogBrush(HWND dialog) {
  DialogData* data = dialogData(dialog);
  return data != nullptr ? data->brush : nullptr;
}

COLORREF dialogBackColour(HWND dialog) {
  DialogData* data = dialogData(dialog);
  return data != nullptr ? data->backColour : 0;
}

std::vector<ControlState> dialogControls(HWND dialog) {
  std::vector<ControlState> states;
  DialogData* data = dialogData(dialog);
  if (data == nullptr) return states;
  // controls and units are paired by index. Destroyed controls are skipped here, not erased, so
  // the pairing holds.
  for (size_t i = 0; i < data->controls.size(); ++i)
    if (IsWindow(data->controls[i])) states.push_back(stateOf(data->controls[i], data->units[i]));
  return states;
}

ControlState dialogControl(HWND dialog, int id) {
  DialogData* data = dialogData(dialog);
  if (data != nullptr)
    for (size_t i = 0; i < data->controls.size(); ++i)
      if (IsWindow(data->controls[i]) && data->controls[i]->id == id) return stateOf(data->controls[i], data->units[i]);
  // Zeroes every field first, so only the id of -1 tells a missing control from an empty one.
  ControlState none = ControlState();
  none.id = -1;
  return none;
}

bool userType(HWND dialog, int id, const std::string& text) {
  HWND edit = usableControl(dialog, id, "Edit");
  if (edit == nullptr) return false;
  SetFocus(edit);  // the user clicks into the field first
  return typeInto(edit, text);
}

bool userClick(HWND dialog, int id) {
  HWND button = usableControl(dialog, id, "Button");
  // A group box is also of class "Button", so the class check alone would let it through.
  if (button == nullptr || buttonType(button) == BS_GROUPBOX) return false;
  SendMessageA(button, WM_LBUTTONDOWN, 0x0001, 0);
  SendMessageA(button, WM_LBUTTONUP, 0, 0);
  return true;
}

bool userSelectRow(HWND dialog, int id, int row) {
  HWND list = usableControl(dialog, id, nullptr);
  if (list == nullptr || (list->className != "ListBox" && list->className != "ComboBox")) return false;
  return clickRow(list, row);
}

bool userDragHeaderDivider(HWND dialog, int id, int column, int width) {
  HWND header = usableControl(dialog, id, WC_HEADERA);
  return header != nullptr && dragHeaderDivider(header, column, width);
}

bool userPressEnter(HWND dialog) {
  if (!takesInput(dialog)) return false;
  // The key is addressed to the dialog itself; IsDialogMessageA picks the button from the current
  // focus, not from this handle. The result is true even when a disabled button swallowed the key.
  MSG key = {dialog, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  return IsDialogMessageA(dialog, &key) != FALSE;
}

bool userPressEscape(HWND dialog) {
  if (!takesInput(dialog)) return false;
  MSG key = {dialog, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
  return IsDialogMessageA(dialog, &key) != FALSE;
}

bool userCloseCaption(HWND dialog) {
  // Without WS_SYSMENU the caption has no close button to click.
  if (!takesInput(dialog) || !(dialog->style & WS_SYSMENU)) return false;
  SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  return true;
}

std::vector<std::vector<PaintedCell>> listRowCells(HWND dialog, int id) {
  HWND list = GetDlgItem(dialog, id);
  // Looking is not an action, so a disabled or hidden list still answers.
  if (list == nullptr || list->className != "ListBox") return {};
  return controlData(list)->rowCells;
}

}  // namespace standin
