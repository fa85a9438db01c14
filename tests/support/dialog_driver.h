// Drives the program's modal dialogs in a test as a user would, on both builds: a queue of
// steps, each run on the innermost open dialog when that dialog waits for the user, and the
// message boxes and open-file dialogs that come up on the way answered from queues of their
// own. The stand-in runs the steps from its dialog loop's idle handler; on Windows a thread
// timer, dispatched by the dialog's own modal loop, finds the dialog and sends it the
// messages a user's keys and clicks would.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/winapi.h"

namespace dialogdriver {

// A step: true when done; false to be run again at the dialog's next idle (waiting for
// something to happen while the dialog stays open). A step may open a nested dialog (a click
// on Advanced); the following steps then run on that one until it closes.
typedef std::function<bool(HWND dialog)> Step;
Step act(std::function<void(HWND dialog)> action);

// From now on the steps run in order. A dialog still open when no step is left is cancelled,
// as Escape would, and counted in leftOpen().
void play(std::vector<Step> steps);
// Ends driving: steps, answers and records are cleared.
void stop();
int leftOpen();
// Steps not run yet.
size_t stepsLeft();

// What the user sees of a dialog and its controls.
std::string caption(HWND dialog);
bool hasControl(HWND dialog, int id);
std::string text(HWND dialog, int id);
bool isChecked(HWND dialog, int id);
bool isEnabled(HWND dialog, int id);
// Actions; false where a user could not do it (no such control, disabled).
bool type(HWND dialog, int id, const std::string& text);
bool click(HWND dialog, int id);
bool selectRow(HWND dialog, int id, int row);
// Drags the right-hand divider of column to make the column width pixels wide.
bool dragHeaderDivider(HWND dialog, int id, int column, int width);

// A message box as it was shown.
struct Box {
  std::string text;
  std::string caption;
  HWND owner;
  UINT icon;     // MB_ICONERROR, MB_ICONQUESTION, MB_ICONINFORMATION or 0
  UINT buttons;  // MB_OK or MB_YESNO
};
std::vector<Box>& boxes();
// Every message box from now on goes to handler, whose result answers it (null: boxes are
// left to the queue below).
void setBoxHandler(std::function<int(const Box&)> handler);
// Answers for the next message boxes, in order (IDOK, IDYES, IDNO); once they are used up,
// a box with OK is answered OK and one with Yes and No is answered No.
void answerBoxes(std::vector<int> answers);

// The open-file dialogs, answered in order: a path chooses that file (which must exist), an
// empty text cancels, a folder (ending in a separator) is browsed to and then the dialog is
// cancelled; without an answer the dialog is cancelled. startedFrom() has the
// file name each one opened with.
void answerOpenFiles(std::vector<std::string> choices);
std::vector<std::string>& startedFrom();

}  // namespace dialogdriver
