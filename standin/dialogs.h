// Inside the stand-in: what the dialog manager keeps of each dialog it runs, for the
// driver that tests use.
#pragma once

#include <functional>
#include <vector>

#include "standin/resources.h"
#include "standin/window_state.h"

namespace standin {

// What DialogBoxParamA's loop waits on; lives on that call's stack.
struct ModalRun {
  bool ended = false;
  INT_PTR result = 0;
  HWND owner = nullptr;
  bool ownerDisabled = false;
};

struct DialogData : zStandinWindowState {
  DLGPROC proc = nullptr;
  int templateId = 0;
  ModalRun* run = nullptr;
  HFONT font = nullptr;  // the template's font, deleted with the dialog
  int baseX = 0;         // dialog base units in pixels
  int baseY = 0;
  std::vector<HWND> controls;  // in template order
  std::vector<RECT> units;
  // What the dialog procedure answered to WM_CTLCOLORDLG at the last paint.
  HBRUSH brush = nullptr;
  COLORREF backColour = 0;
  ~DialogData() override;
};

// The dialog's data, or null for a window that is not a dialog.
DialogData* dialogData(HWND window);
// The modal dialogs open now, innermost last.
std::vector<HWND>& dialogStack();
// Called at each idle of a dialog's loop: the test's handler, or Escape without one.
void dialogIdle(HWND dialog);

}  // namespace standin
