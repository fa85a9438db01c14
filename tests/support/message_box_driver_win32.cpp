// Message boxes on Windows: a thread timer, dispatched by the box's own message loop, finds
// the box by its caption, reads its text and presses OK.
#include <windows.h>

#include "tests/support/message_box_driver.h"

namespace {

std::function<void(const std::string&)> gSeen;
std::function<void()> gWhileOpen;
UINT_PTR gTimer = 0;

void CALLBACK answer(HWND, UINT, UINT_PTR, DWORD) {
  HWND box = FindWindowA("#32770", "Tarnwell");
  if (box == nullptr) return;
  char text[2048] = "";
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
  KillTimer(nullptr, gTimer);
  if (gSeen) gSeen(text);
  if (gWhileOpen) gWhileOpen();
  SendMessageA(box, WM_COMMAND, IDOK, 0);
  gTimer = SetTimer(nullptr, 0, 50, answer);
}

}  // namespace

void answerMessageBoxes(std::function<void(const std::string& text)> seen,
                        std::function<void()> whileOpen) {
  gSeen = std::move(seen);
  gWhileOpen = std::move(whileOpen);
  if (gTimer == 0) gTimer = SetTimer(nullptr, 0, 50, answer);
}

void stopAnsweringMessageBoxes() {
  if (gTimer != 0) KillTimer(nullptr, gTimer);
  gTimer = 0;
  gSeen = nullptr;
  gWhileOpen = nullptr;
}
